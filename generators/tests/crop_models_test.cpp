// The agronomy generators other than cropgen_ad, run as processes. Every
// expected model file in fixtures/ was worked out by hand from the model's
// coefficient table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator_test_support.h"

using marl::test::fileExists;
using marl::test::readFile;
using marl::test::TempDir;

using namespace marl::gen::test;

namespace {

const std::vector<std::string> kOptions{"1", "1", "4", "0"};
const std::string kBannerUsage = "\n  This program will read your data file for making several matrices.";

struct ModelCase {
  const char* program;
  const char* data;
  const char* expected;
  std::string completion;  // standard error after the open line
};

}  // namespace

TEST(CropModels, WriteTheirModelFiles) {
  const std::string adaaCompletion = "\n Analysis Is Completed.\n\n Please Press Alt+F4 to Close This Screen.\n";
  // Records: parent 1 (code 0), parent 2 (code 0), cross 1 x 2 as F1 (code 1) and as F2 (code 2).
  const ModelCase cases[] = {
      {"cropgen_a", "codes_0_1_2.txt", "cropgen_a.MAT", kCompletion},
      {"cropgen_a", "genotypes_two_env.txt", "cropgen_a_two_env.MAT", kCompletion},
      {"cropgen_adaa", "codes_0_1_2.txt", "cropgen_adaa.MAT", adaaCompletion},
      {"cropgen_adm", "codes_0_1_2.txt", "cropgen_adm.MAT", kCompletion},
      {"cropgen_adm", "worked_example.txt", "cropgen_adm_codes_0_1.MAT", kCompletion},
      {"cropgen_admp", "codes_0_1_2.txt", "cropgen_admp.MAT", kCompletion},
      {"cropgen_admp", "worked_example.txt", "cropgen_admp_codes_0_1.MAT", kCompletion},
      {"cropgen_amc", "codes_0_1_2.txt", "cropgen_amc.MAT", kCompletion},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.data);
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, kOptions);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
    EXPECT_TRUE(endsWith(run.result.err, kOpened + c.completion)) << run.result.err;
    const bool banner = std::string(c.program) == "cropgen_admp";
    EXPECT_EQ(run.result.err.find(kBannerUsage) != std::string::npos, banner);
    const bool termLines = std::string(c.program) != "cropgen_adaa";
    EXPECT_EQ(run.result.out.find("Random Term = 1\n") != std::string::npos, termLines);
  }
}

TEST(CropModels, DroppingKeepsEveryGenotypeInTheGenotypeTables) {
  TempDir dir;
  const GeneratorRun run = runGenerator("cropgen_a", dir, fixture("genotypes_two_env.txt"), kOptions);
  EXPECT_NE(run.result.out.find(" <1>: 2  to 2 ; <2>: 4  to 3 ;\n\n1,1; 2,2; \n\n"), std::string::npos)
      << run.result.out;
}

TEST(CropModels, GenerationCodesOutsideTheirTables) {
  struct CodeCase {
    const char* program;
    int code;
    bool accepted;
  };
  const CodeCase cases[] = {
      {"cropgen_a", 4, true},      {"cropgen_a", 5, false},     {"cropgen_amc", 2, true},
      {"cropgen_amc", 3, false},   {"cropgen_adaa", 6, true},   {"cropgen_adaa", 30, false},
      {"cropgen_adm", 6, true},    {"cropgen_adm", 30, false},  {"cropgen_admp", 6, true},
      {"cropgen_admp", 40, false}, {"cropgen_ad", 60, true},    {"cropgen_ad", 7, false},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " code " + std::to_string(c.code));
    TempDir dir;
    const std::string data = "Env Female Male Gen Blk Y\n1 1 1 0 1 2.5\n1 2 2 0 1 3.5\n1 1 2 " +
                             std::to_string(c.code) + " 1 3.0\n";
    const GeneratorRun run = runGenerator(c.program, dir, data, {"1", "1", "4", "0"});
    EXPECT_EQ(run.result.exitCode, c.accepted ? 0 : 1);
    EXPECT_EQ(endsWith(run.result.out, "NO SUCH case!"), !c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(endsWith(run.result.err, "No such case. exit program.\n"));
      EXPECT_FALSE(fileExists(dir.file("data.MAT")));
    }
  }
}

TEST(CropModels, FewerThanThreeArguments) {
  for (const char* program : {"cropgen_a", "cropgen_adaa", "cropgen_adm", "cropgen_admp", "cropgen_amc"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    const std::string path = marl::test::modelExecProgram(program);
    const auto r = marl::test::runProcess({path, "E", dir.file("data.pfd")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.err, "Input argument error on " + path + "\n")) << r.err;
    // Three arguments are enough.
    const GeneratorRun run = runGenerator(program, dir, fixture("codes_0_1_2.txt"), {"1"});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  }
}

TEST(CropModels, DesignTemplates) {
  struct TemplateCase {
    const char* name;
    std::string sizes;  // answers after "y"
    int rows;           // rows under the title
    std::string firstRows;
  };
  const TemplateCase cases[] = {
      // 6 female parent rows, 4 male parent rows, 3 x 2 crosses x 2 generations x 2 blocks.
      {"separate parent sets", "1\n1,3\n4,5\n2\n2\n", 6 + 4 + 24,
       "Year  Female  Male  Cross  Block\n1  1  1  0  1\n1  1  1  0  2\n1  2  2  0  1\n"},
      // A diallel: no male parent rows, every ordered pair of different parents.
      {"equal parent sets", "1\n1,4\n1,4\n1\n1\n", 4 + 12,
       "Year  Female  Male  Cross  Block\n1  1  1  0  1\n1  2  2  0  1\n1  3  3  0  1\n1  4  4  0  1\n"
       "1  1  2  1  1\n1  1  3  1  1\n1  1  4  1  1\n1  2  1  1  1\n"},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Fixed effect and priors for whatever terms the template gives; extra answers are not read.
    const GeneratorRun run = runGenerator("cropgen_adm", dir, "", kOptions, "y\n" + c.sizes + "0 1 1 1 1 1 1 1 1 1\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    const std::string file = readFile(dir.file("data.pfd"));
    EXPECT_EQ(file.substr(0, c.firstRows.size()), c.firstRows);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), c.rows + 1);
  }

  // No environment: the title row only, which holds no record.
  TempDir dir;
  const GeneratorRun run = runGenerator("cropgen_adm", dir, "", kOptions, "y\n0\n1,2\n1,2\n1\n1\n");
  EXPECT_EQ(run.result.exitCode, 1);
  EXPECT_EQ(readFile(dir.file("data.pfd")), "Year  Female  Male  Cross  Block\n");
  EXPECT_TRUE(endsWith(run.result.err, "The data file holds no record.\n"));
}

TEST(CropModels, AdmpWritesTheCommaTemplateAndStops) {
  TempDir dir;
  const GeneratorRun run = runGenerator("cropgen_admp", dir, "", kOptions, "y\n1\n1,2\n3,3\n1\n");
  EXPECT_EQ(run.result.exitCode, 1);
  // Female parents 1-2, parents 2-3 again from the last female (the male range
  // ends above it), then the crosses 1 x 3 and 2 x 3.
  EXPECT_EQ(readFile(dir.file("data.pfd")), "1,1,1,0,1\n1,2,2,0,1\n1,2,2,0,1\n1,3,3,0,1\n1,1,3,1,1\n1,2,3,1,1\n");
  EXPECT_TRUE(endsWith(run.result.err, kCreateQuestion + "The new file " + dir.file("data.pfd") +
                                           " holds a design template: complete it with a title row and the trait "
                                           "values, then run the analysis again.\n"))
      << run.result.err;
  EXPECT_EQ(run.result.err.rfind("\n\n  Marlstone", 0), 0u) << "the banner comes first";
  EXPECT_LT(run.result.err.find(kBannerUsage), run.result.err.find(kCreateQuestion));
  EXPECT_NE(run.result.out.find("\n Input First, Last Numbers for Female Parent.   "), std::string::npos);
}

TEST(CropModels, ChineseTextsAndEncodings) {
  // "电脑运算已完毕" in GBK and in UTF-8.
  const std::string gbk = "\xB5\xE7\xC4\xD4\xD4\xCB\xCB\xE3\xD2\xD1\xCD\xEA\xB1\xCF";
  const std::string utf8 = "电脑运算已完毕";
  struct LanguageCase {
    const char* program;
    std::string completed;  // start of the completion lines, or "" when there is none
  };
  const LanguageCase cases[] = {
      {"cropgen_a", "\n " + gbk + ". \n "},   // then the Alt+F4 line, each in GBK
      {"cropgen_adm", "\n " + gbk + ". \n "},
      {"cropgen_admp", "\n " + gbk + ". \n "},
      {"cropgen_amc", "\n " + utf8 + ". \n "},
      {"cropgen_adaa", ""},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, fixture("codes_0_1_2.txt"), kOptions, "", "C");
    EXPECT_EQ(run.result.exitCode, 0);
    const size_t at = run.result.err.find(kOpened) + kOpened.size();
    if (c.completed.empty())
      EXPECT_EQ(run.result.err.substr(at, 2), "\n ");
    else
      EXPECT_EQ(run.result.err.substr(at, c.completed.size()), c.completed);
  }
}
