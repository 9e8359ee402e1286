// Every engine family on its bundled example with Chinese trait titles, the
// data once in UTF-8 (as the GUI's profiled copy holds it) and once in GBK (a
// code-page-936 file run from the console): a Chinese run writes reports that
// decode wholly in the program's encoding and name the traits in it; an
// English run writes UTF-8 reports naming them in UTF-8.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/chain_command.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

using enum TextEncoding;

// A family takes its titles from the front of this list, so it can have at most three traits
// unless the list grows.
const std::vector<std::string> kTitles{"产量", "株高", "千粒重"};  // UTF-8 in this source

// Selects the argument structure that command() fills for the programs of a family.
enum class Chain { Aas, Qtl, Trial, TrialR };

// One program run. The analysed ending takes the place of the data file's extension and matters to
// the Aas chain only.
struct Step {
  const char* program;
  const char* analysed = ".pfd";  // the agronomy chains: the data the engine analyses
  const char* input = "";         // standard input
};

// A report to check after the last step. The encoding given here applies to Chinese runs; English
// runs are held to UTF-8.
struct Report {
  const char* ending;       // replaces the data file's extension
  TextEncoding chinese;     // the encoding of the program's Chinese texts
  std::vector<std::string> names;  // UTF-8; none: every trait title
};

// The steps run in order within one folder, and a step starts only after the one before it has
// ended with exit code 0.
struct Family {
  const char* name;
  const char* example;
  int designColumns;  // the titles before the traits
  int traits;
  Chain chain;
  std::vector<Step> steps;
  std::vector<Report> reports;
};

// Encodings are stated per report because one run can mix them: the conditional family expects
// .COS in UTF-8 but .VAR in GBK. Names are spelled out where a report joins two titles, such as
// 株高|产量; an empty list stands for the plain titles.
const Family kFamilies[] = {
    {"variance, covariance and heterosis, MINQUE(1)", "diallel.txt", 5, 3, Chain::Aas,
     {{"cropgen_ad"}, {"vcomp1C"}, {"hetero1C"}, {"covcomp1C"}},
     {{".VAR", Gbk, {}}, {".PRE", Gbk, {}}, {".COV", Gbk, {}}}},
    {"variance, covariance and heterosis, MINQUE(0/1)", "seed_diploid.txt", 5, 3, Chain::Aas,
     {{"seedgen_diploid"}, {"vcomp0C"}, {"hetero0C"}, {"covcomp0C"}},
     {{".VAR", Utf8, {}}, {".PRE", Utf8, {}}, {".COV", Utf8, {}}}},
    {"conditional", "diallel.txt", 5, 3, Chain::Aas,
     {{"cropgen_ad"}, {"condit1", ".COS"}, {"vcomp1C", ".COS"}},
     {{".COS", Utf8, {"株高|产量", "千粒重|株高"}}, {".VAR", Gbk, {"株高|产量", "千粒重|株高"}}}},
    {"contribution", "diallel.txt", 5, 3, Chain::Aas,
     {{"cropgen_ad"}, {"condit1F", ".COF"}, {"contrib1C", ".COF"}},
     {{"C.VAR", Utf8, {"千粒重|产量", "千粒重|株高"}}}},
    {"QTL", "qtl_lines.txt", 3, 2, Chain::Qtl, {{"qtl"}, {"locusgxe"}}, {{".Pre", Gbk, {}}}},
    {"regional trial", "trial_test.txt", 4, 2, Chain::Trial,
     {{"trialgen_test"}, {"trial_multi"}, {"trial_weighted", ".pfd", "0.5\n0.5\n"}},
     {{".VAR", Gbk, {}}, {".COV", Utf8, {}}}},
    {"regional trial, random model", "trial_test.txt", 4, 2, Chain::TrialR,
     {{"trialgen_rtest"}, {"trialr_varcomp1C"}, {"trialr_covcomp1C"}},
     {{".VRR", Utf8, {}}, {".CRR", Utf8, {}}}},
};

// Expects UTF-8 input and converts only for GBK. A title that GBK cannot hold shows up as a test
// failure here.
std::string inEncoding(const std::string& utf8, TextEncoding encoding) {
  std::string out = utf8;
  if (encoding == Gbk) {
    EXPECT_TRUE(convertStrict(utf8, "UTF-8", "GBK", out)) << utf8;
  }
  return out;
}

// The UTF-16 result is thrown away; what counts is whether the strict conversion gets through all
// the bytes.
bool decodes(const std::string& bytes, TextEncoding encoding) {
  std::string utf16;
  return convertStrict(bytes, encoding == Gbk ? "GBK" : "UTF-8", "UTF-16LE", utf16);
}

// The example with its trait titles replaced by Chinese ones in `encoding`.
std::string exampleWithChineseTitles(const Family& family, TextEncoding encoding) {
  std::ifstream in(std::string(MARL_SOURCE_DIR) + "/examples/" + family.example, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string rest = text.str();
  const std::string titleLine = rest.substr(0, rest.find('\n'));
  // Erases the titles but not the line feed after them, so the rebuilt title line joins the
  // untouched records correctly.
  rest.erase(0, titleLine.size());
  std::istringstream tokens(titleLine);
  std::vector<std::string> titles;
  for (std::string token; tokens >> token;) titles.push_back(token);
  // Trait titles follow the design columns: with 5 design columns and 3 traits, indexes 5, 6 and 7
  // are replaced.
  for (int t = 0; t < family.traits; ++t)
    titles[static_cast<std::size_t>(family.designColumns + t)] = inEncoding(kTitles[static_cast<std::size_t>(t)], encoding);
  std::string line;
  for (const std::string& title : titles) line += (line.empty() ? "" : " ") + title;
  return line + rest;
}

std::vector<std::string> command(const Family& family, const Step& step, const std::string& data, const char* language) {
  const std::string program = test::modelExecProgram(step.program);
  switch (family.chain) {
    case Chain::Aas: {
      AasChainArguments a = test::agronomyArguments(data, 4);
      a.language = language;
      // Drops the four characters of ".pfd" before adding the step's ending: d.pfd becomes d.COS
      // for condit1.
      a.analysedPath = data.substr(0, data.size() - 4) + step.analysed;
      return test::chainCommand(program, a);
    }
    case Chain::Qtl: {
      QtlChainArguments a;
      a.language = language;
      a.dataPath = data;
      a.environmentEffect = a.blockEffect = a.conditionStep = 1;
      return test::chainCommand(program, a);
    }
    case Chain::Trial: {
      TrialChainArguments a;
      a.language = language;
      a.dataPath = data;
      a.ckTransformation = 1;
      return test::chainCommand(program, a);
    }
    case Chain::TrialR: break;
  }
  // Only Chain::TrialR gets here, since the other cases return from within the switch.
  TrialRChainArguments a;
  a.language = language;
  a.dataPath = data;
  a.jackknifeNumber = 12;
  a.prediction = 1;
  return test::chainCommand(program, a);
}

class ReportEncoding : public ::testing::TestWithParam<Family> {};

TEST_P(ReportEncoding, ChineseRunsInTheProgramsEncodingEnglishRunsInUtf8) {
  const Family& family = GetParam();
  // Four runs for each family: both data encodings, each with a Chinese and an English run.
  for (const TextEncoding dataEncoding : {Utf8, Gbk})
    for (const char* language : {"C", "E"}) {
      const bool chinese = *language == 'C';
      SCOPED_TRACE(std::string(chinese ? "Chinese run" : "English run") + " on " +
                   (dataEncoding == Gbk ? "GBK" : "UTF-8") + " data");
      // A new folder for each combination, so that a report left by an earlier run cannot satisfy
      // the checks.
      test::TempDir dir;
      const std::string exec = dir.file("exec");
      std::filesystem::create_directory(exec);
      const std::string data = dir.file("d.pfd");
      test::writeFile(data, exampleWithChineseTitles(family, dataEncoding));
      for (const Step& step : family.steps) {
        const test::ProcessResult r = test::runProcess(command(family, step, data, language),
                                                       {.workingDirectory = exec, .input = step.input, .timeoutSeconds = 240});
        // Fatal, because later steps and the reports rest on this one; it also ends the
        // combinations still to come for the family.
        ASSERT_EQ(r.exitCode, 0) << step.program << "\n" << r.out << r.err;
      }
      for (const Report& report : family.reports) {
        const std::string bytes = test::readFile(dir.file(std::string("d") + report.ending));
        // The expected encoding follows from the language and the report, not from the encoding of
        // the data.
        const TextEncoding encoding = chinese ? report.chinese : Utf8;
        EXPECT_TRUE(decodes(bytes, encoding)) << report.ending << " is not wholly " << (encoding == Gbk ? "GBK" : "UTF-8");
        std::vector<std::string> names = report.names;
        if (names.empty()) names.assign(kTitles.begin(), kTitles.begin() + family.traits);
        for (const std::string& name : names) {
          EXPECT_NE(bytes.find(inEncoding(name, encoding)), std::string::npos) << report.ending << " names no " << name;
          // Finding the GBK name is not enough: the same title could also have been copied into
          // the report unconverted from UTF-8 data.
          if (encoding == Gbk) {
            EXPECT_EQ(bytes.find(name), std::string::npos) << report.ending << " holds UTF-8 " << name;
          }
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, ReportEncoding, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           // Test names may not hold blanks or punctuation, so only letters and
                           // digits are kept. The results still have to differ: the two MINQUE
                           // families end in MINQUE1 and MINQUE01.
                           std::string name;
                           // The cast matters because isalnum is undefined for negative values,
                           // which a plain char can hold.
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace marl
