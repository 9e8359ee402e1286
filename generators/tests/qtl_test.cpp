// qtl run as a process. The expected tables and model files were worked out
// by hand from the definitions of the QTL model: the G level of a record is
// its line, the GE level (environment - 1) * largest line + line, the En level
// its environment and the Bk level the blocks of the environments before its
// own plus its block; empty columns are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::ProcessOptions;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

struct QtlRun {
  marl::test::ProcessResult result;
  std::string table;  // data.QTL
  std::string model;  // data.MAT
};

// qtl language data.pfd environment-flag block-flag 1, in dir.
QtlRun runQtl(const TempDir& dir, const std::string& dataText, const std::string& environmentFlag,
              const std::string& blockFlag, const std::string& input = "", const std::string& language = "E") {
  const GeneratorRun run = runGenerator("qtl", dir, dataText, {environmentFlag, blockFlag, "1"}, input, language);
  EXPECT_FALSE(fileExists(dir.file("data.DAT"))) << "qtl writes no trait file";
  const std::string table = fileExists(dir.file("data.QTL")) ? readFile(dir.file("data.QTL")) : "";
  return {run.result, table, run.model};
}

std::string completion(const TempDir& dir) {
  return "\n Analysis Is Completed.\n Results Are Stored In File " + dir.file("data.MAT") +
         ".\n\n Please Press Alt+F4 to Close This Screen.\n";
}

// The records of the example with environment and block columns, without the block column.
std::string withoutBlockColumn(const std::string& dataText) {
  std::string out;
  size_t start = 0;
  while (start < dataText.size()) {
    const size_t end = dataText.find('\n', start);
    const std::string line = dataText.substr(start, end - start);
    const size_t first = line.find(' '), second = line.find(' ', first + 1);
    out += line.substr(0, first) + line.substr(second) + "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

TEST(Qtl, TheExampleWithEnvironmentAndBlockColumns) {
  // Two environments of two blocks, lines 1-3 in each; one record with a
  // missing trait is left out.
  TempDir dir;
  const QtlRun run = runQtl(dir, fixture("qtl_env_block.txt"), "1", "1");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.table, fixture("qtl_env_block.QTL"));
  EXPECT_EQ(run.model, fixture("qtl_env_block.MAT"));
  EXPECT_EQ(run.result.err, completion(dir));
  EXPECT_EQ(run.result.out, "");
}

TEST(Qtl, ModelFiles) {
  struct ModelCase {
    const char* name;
    std::string data;
    const char* environmentFlag;
    const char* blockFlag;
    std::string table;  // empty: not checked
    std::string model;
  };
  const ModelCase cases[] = {
      {"line numbers with gaps: the empty G columns are dropped; a title cob stays cob",
       "Line cob End\n2 1.5 ;\n5 2.5 ;\n9 3.5 ;\n5 4 ;\n", "0", "0",
       "Line\tcob\tEnd\t\n2\t1.5\t ;\n5\t2.5\t ;\n9\t3.5\t ;\n5\t4\t ;\n",
       "1,1,\n4,1,1,3,3,2,1,0,\n1,1,\n3,0,0,\n4,4,\n1,2,1,\n1,2,3,4,\n1,1,\n2,1,4,1,\n3,1,\n2,5,9,\n9\n"},
      {"every environment a single block: Bk has no level",
       "Env Blk Line Y End\n1 1 1 1.0 ;\n1 1 2 2.0 ;\n2 1 1 3.0 ;\n2 1 2 4.0 ;\n", "1", "1",
       "Env\tBlk\tLine\tY\tEnd\t\n1\t1\t1\t1\t ;\n1\t1\t2\t2\t ;\n2\t1\t1\t3\t ;\n2\t1\t2\t4\t ;\n",
       "3,1,\n4,1,4,8,4,5,2,1,\n1,1,\n2,0,4,0,2,0,0,0,0,\n4,4,\n2,2,1,1,1,1,2,2,\n1,2,3,4,\n1,1,3,1,\n2,1,4,1,\n1,1,\n"
       "2,1,\n3,1,\n4,1,\n1,1,2,1,\n3,1,4,1,\n1,2,\n4\n1,1,2,1,1,2,2,2,\n"},
      {"the example without its block column: G and En, two entries a record",
       withoutBlockColumn(fixture("qtl_env_block.txt")), "1", "0", "",
       "2,2,\n12,1,2,5,3,3,2,0,\n1,1,\n3,0,2,0,0,\n12,12,\n4,4,4,6,6,\n1,2,3,4,5,6,7,8,9,10,11,12,\n1,1,4,1,7,1,10,1,\n"
       "2,1,5,1,8,1,11,1,\n3,1,6,1,9,1,12,1,\n1,1,2,1,3,1,4,1,5,1,6,1,\n7,1,8,1,9,1,10,1,11,1,12,1,\n1,2,3,\n6\n"
       "1,1,2,1,3,1,1,2,2,2,3,2,\n"},
      // Environment 2 (blocks up to 1) has only records with a missing trait;
      // environment 3 still starts after the 3 + 1 blocks before it, apart
      // from the blocks of environment 1.
      {"an environment whose records were all left out",
       "Env Blk Line Y End\n1 1 1 1.0 ;\n1 2 2 2.0 ;\n1 3 1 2.5 ;\n2 1 1 . ;\n2 1 2 . ;\n3 1 1 3.0 ;\n3 2 2 4.0 ;\n",
       "1", "1", "",
       "3,1,\n5,1,4,13,5,5,3,1,\n3,3,\n2,0,4,0,2,0,5,0,0,\n5,5,\n3,2,2,1,1,1,3,2,1,1,1,1,1,\n1,2,3,4,5,\n1,1,3,1,4,1,\n"
       "2,1,5,1,\n1,1,3,1,\n2,1,\n4,1,\n5,1,\n1,1,2,1,3,1,\n4,1,5,1,\n1,1,\n2,1,\n3,1,\n4,1,\n5,1,\n1,2,\n6\n"
       "1,1,2,1,1,3,2,3,\n"},
      // Environment numbers have no bound but the size of the data; the
      // empty environments 1 to 11 are dropped from En.
      {"environment 12 alone", "Env Line Y End\n12 2 2.0 ;\n12 1 1.0 ;\n", "1", "0", "",
       "2,1,\n2,1,2,3,2,3,12,0,\n1,1,\n2,0,1,0,0,\n2,2,\n1,1,2,\n1,2,\n2,1,\n1,1,\n1,1,2,1,\n1,2,\n24\n"
       "1,12,2,12,\n"},
      // A left-out record still counts for the largest line (7 here).
      {"a block column without an environment column",
       "Blk Line Y End\n1 1 1.0 ;\n1 2 2.0 ;\n2 1 3.0 ;\n1 7 . ;\n", "0", "1",
       "Blk\tLine\tY\tEnd\t\n1\t1\t1\t ;\n1\t2\t2\t ;\n2\t1\t3\t ;\n",
       "2,1,\n3,1,2,4,2,3,1,1,\n2,2,\n2,0,2,0,0,\n3,3,\n2,1,2,1,\n1,2,3,\n1,1,3,1,\n2,1,\n1,1,2,1,\n3,1,\n1,2,\n7\n"},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const QtlRun run = runQtl(dir, c.data, c.environmentFlag, c.blockFlag);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    if (!c.table.empty()) {
      EXPECT_EQ(run.table, c.table);
    }
    EXPECT_EQ(run.model, c.model);
  }
}

TEST(Qtl, ChineseCompletion) {
  TempDir dir;
  const QtlRun run = runQtl(dir, fixture("qtl_env_block.txt"), "1", "1", "", "C");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.model, fixture("qtl_env_block.MAT"));
  EXPECT_EQ(run.result.err, "\n 电脑运算已完毕. \n 分析结果储存在文件" + dir.file("data.MAT") +
                                "中.\n\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n");
}

TEST(Qtl, RefusedRuns) {
  const std::string titles = "Env Blk Line Y End\n";
  const std::string noFile = "\nExit this program and input correct file name again.\n\n";
  const std::string beyond = " levels, far more than 1 records can use (at most 1000000); check the number.\n";
  struct ErrorCase {
    const char* name;
    std::string data;  // empty: no data file
    std::vector<std::string> flags;
    std::string input;
    std::string err;
  };
  const ErrorCase cases[] = {
      {"three arguments", titles + "1 1 1 2.0 ;\n", {"1"}, "", "Input arguments error.\n"},
      {"a block flag of 2", titles + "1 1 1 2.0 ;\n", {"1", "2"}, "", "Input arguments error.\n"},
      {"an environment flag of -1", titles + "1 1 1 2.0 ;\n", {"-1", "1"}, "", "Input arguments error.\n"},
      {"no data file, end of input", "", {"1", "1"}, "", noFile},
      {"no data file, answered n", "", {"1", "1"}, "n\n", noFile},
      {"a word for a line", titles + "1 1 x 2.0 ;\n", {"1", "1"}, "",
       "Record 1, column 3 (Line): \"x\" is not a whole number (line 2 of the data file DIR/data.pfd).\n"},
      {"line 0", titles + "1 1 0 2.0 ;\n", {"1", "1"}, "", "Record 1, column 3 (Line): 0 is below 1 (line 2 of the data file DIR/data.pfd).\n"},
      {"environment 0", titles + "0 1 1 2.0 ;\n", {"1", "1"}, "", "Record 1, column 1 (Env): 0 is below 1 (line 2 of the data file DIR/data.pfd).\n"},
      {"a word for a trait", titles + "1 1 1 n/a ;\n", {"1", "1"}, "",
       "Record 1, column 4 (Y): \"n/a\" is not a number (line 2 of the data file DIR/data.pfd).\n"},
      {"a partial last record", titles + "1 1 1 2.0 ;\n1 1 2 3.0\n", {"1", "1"}, "",
       "Line 3 of the data file DIR/data.pfd holds 4 values, but its title line names 5 columns (a record is one "
       "line).\n"},
      {"every record lacks a trait", titles + "1 1 1 . ;\n1 1 2 . ;\n", {"1", "1"}, "",
       "Every record of the data file lacks a trait value (\".\"); no record is left for the model.\n"},
      {"no closing column", "Env Blk Line\n1 1 1\n", {"1", "1"}, "",
       "The title line holds 3 titles; the data need at least 4: the design columns and the closing column.\n"},
      {"a mistyped line number", titles + "1 1 2000000 2.0 ;\n", {"1", "1"}, "",
       "Record 1, column 3 (Line): 2000000 gives the term G 2000000" + beyond},
      {"a mistyped environment", "Env Line Y End\n3000000 1 2.0 ;\n", {"1", "0"}, "",
       "Record 1, column 1 (Env): 3000000 gives the term En 3000000" + beyond},
      {"a mistyped block", titles + "1 3000000 1 2.0 ;\n", {"1", "1"}, "",
       "Record 1, column 2 (Blk): 3000000 gives the term Bk 3000000" + beyond},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("data.MAT"), "earlier model");
    writeFile(dir.file("data.QTL"), "earlier table");
    const GeneratorRun run = runGenerator("qtl", dir, c.data, c.flags, c.input);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_EQ(inDir(run.result.err, dir), c.err);
    // A refused number never reaches an allocation: memory follows the records.
    EXPECT_LT(run.result.peakResidentKb, 256 * 1024);
    EXPECT_EQ(readFile(dir.file("data.MAT")), "earlier model");
    EXPECT_EQ(readFile(dir.file("data.QTL")), "earlier table");
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.QTL"));
    EXPECT_EQ(fileExists(dir.file("data.pfd")), !c.data.empty());
  }

  // Four arguments after the program name are enough.
  TempDir dir;
  writeFile(dir.file("data.pfd"), fixture("qtl_env_block.txt"));
  ProcessOptions inDir;
  inDir.workingDirectory = dir.path();
  const auto r = runProcess({modelExecProgram("qtl"), "E", dir.file("data.pfd"), "1", "1"}, inDir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("data.MAT")), fixture("qtl_env_block.MAT"));
}

TEST(Qtl, AMissingDataFileIsMadeFromTheDesignTemplateWithoutAQuestion) {
  // One environment, females 1-2, male 3, one generation and one block; the
  // template's five columns are then read as environment, block, line, one
  // trait and the closing column.
  TempDir dir;
  const QtlRun run = runQtl(dir, "", "1", "1", "y\n1\n1,2\n3,3\n1\n1\n");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(readFile(dir.file("data.pfd")),
            "Year  Female  Male  Cross  Block\n1  1  1  0  1\n1  2  2  0  1\n1  3  3  0  1\n1  1  3  1  1\n"
            "1  2  3  1  1\n");
  EXPECT_EQ(run.table, "Year\tFemale\tMale\tCross\tBlock\t\n1\t1\t1\t0\t ;\n1\t2\t2\t0\t ;\n1\t3\t3\t0\t ;\n"
                       "1\t1\t3\t1\t ;\n1\t2\t3\t1\t ;\n");
  EXPECT_EQ(run.result.err, completion(dir)) << "no question is asked";
  EXPECT_TRUE(endsWith(run.result.out, "\n Input Number of Generations. \n Input Number for Blocks. "));
}

TEST(Qtl, TheQtlEngineReadsTheTableAndTheModel) {
  TempDir dir;
  const QtlRun run = runQtl(dir, fixture("qtl_env_block.txt"), "1", "1");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  ProcessOptions inDir;
  inDir.workingDirectory = dir.path();
  const auto engine = runProcess({modelExecProgram("locusgxe"), "E", dir.file("data.pfd"), "1", "1", "1"}, inDir);
  EXPECT_EQ(engine.exitCode, 0) << engine.err;
  const std::string report = readFile(dir.file("data.Pre"));
  EXPECT_EQ(report.rfind("Traits\tV(G)\t V(G)/Vp\tV(GE)\t V(GE)/Vp\tV(En)\t V(En)/Vp\tV(Bk)\t V(Bk)/Vp\tV(Er)\t V(Er)/Vp\tVp\n"
                         "Height\t",
                         0),
            0u)
      << report;
  // The labels of the line-by-environment levels come from the model's pairs.
  EXPECT_NE(report.find("\nG3*E2\t"), std::string::npos) << report;
}
