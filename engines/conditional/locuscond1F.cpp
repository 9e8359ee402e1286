// locuscond1F: conditional traits of QTL data on the final trait: the last
// trait of the QTL table is conditioned on every other trait, otherwise as
// locuscond1. Greets the user with what its data must hold; a file that does
// not open ends the run without a further line. Writes the conditional data
// file (".COF", the table's own design titles, blanks, lines ending in " ;").

#include <cstdio>

#include "engines/conditional/conditional_analysis.h"
#include "run_support/text_format.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.factorErrorTraces = SumWidth::Float},
};


void printBanner() {
  const char* english[] = {
      "\n  Marlstone, 2026",
      "\n  Marlstone: mixed linear models for breeding experiments",
      "\n  locuscond1F: conditional traits of QTL data on the final trait\n",
      "\n  This program will read your data file for making several matrices.",
      "\n  Data file should include design columns followed by trait columns.",
      "\n  The first line in each column is composed of characters without space in it.",
      "\n  Columns are separated by spaces with first column in ascendant order.\n",
      "\n  Maximal number of trait columns is 100.\n",
  };
  const char* chineseLines[] = {
      "\n  Marlstone, 2026",
      "\n  Marlstone: 育种试验的混合线性模型分析",
      "\n  locuscond1F: QTL 数据对最终性状的条件分析\n",
      "\n  本软件需要读入您的数据文件.\n  文件应该包括五列试验设计代号以及所分析的性状数据列.",
      "\n  试验设计代号的前五列是:(1)环境, (2)母本, (3)父本, (4)世代, (5)重复.",
      "\n  每一列的第一行是描述性的文字, 可由中文或英文字母组成. 但不能夹带空格.",
      "\n  所有的列与列之间都以空格隔开. 性状的列数不受限制.\n\n\n",
  };
  if (chinese())
    for (const char* line : chineseLines) std::fputs(programText(line).c_str(), stderr);
  else
    for (const char* line : english) std::fputs(line, stderr);
  std::fflush(stderr);
}

}  // namespace

const ConditionalProgram kLocuscond1FAnalysis = qtlConditionalProgram(
    Pairing::OnLastTrait, kLocuscond1FFile, "Estimation %d for %s|%s\n",
    "Total size = %d, Fixed effect = %d, Random factor = %d\n", printBanner);

const EngineRow kLocuscond1F = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COF",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kLocuscond1FAnalysis); },
    .requiredArguments = 5,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = {.data = "", .model = "", .trait = ""},
});

namespace programs {
const ConsoleProgram& locuscond1F() {
  static const EngineProgram program(kLocuscond1F);
  return program;
}
}  // namespace programs

}  // namespace marl
