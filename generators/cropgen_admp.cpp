// cropgen_admp: the agronomy additive, dominance, maternal and paternal (ADMP) model generator.
#include <cstdio>

#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"
#include "run_support/fatal.h"
#include "run_support/program_profile.h"

namespace {

using namespace marl::gen;

// Supplies its own introduction text and a four-term model in which M and P are weighted
// separately. additiveDominanceMaternalPaternal() joins those weights to the shared
// additive-dominance rows and stores printBanner as a callback, so building the program object
// prints nothing.
constexpr marl::ProgramProfile kProfile{.fatal = &marl::kFlushedTrailer};

constexpr int A = 0;
constexpr int D = 1;
constexpr int M = 2;
constexpr int P = 3;

// The heading is the same in both languages and only the usage text follows chinese(), so the
// language has to be set before the call. fputs adds no line break, so the strings carry their
// own.
void printBanner() {
  const char* header[] = {"\n\n  Marlstone 2024", "\n  Marlstone project: mixed linear models for breeding experiments",
                          "\n  cropgen_admp: the agronomy ADMP model generator\n"};
  for (const char* line : header) std::fputs(line, stderr);
  if (marl::chinese()) {
    const char* usage[] = {
        "\n  本程序读取您的数据文件, 生成分析所需的各个矩阵.",
        "\n  数据文件包括六个设计列, 其后为性状列; 六个设计列依次为: (1)环境, (2)母本, (3)父本, (4)世代, (5)重复, (6)性别.",
        "\n  每列第一行为标题, 标题中不能有空格.",
        "\n  各列之间用空格分开, 第一列按升序排列; 性状列的数目不限.\n",
    };
    for (const char* line : usage) std::fputs(line, stderr);
  } else {
    // The third and fourth literals have no comma between them and form one array element, which
    // keeps the column list on one printed line.
    const char* usage[] = {
        "\n  This program will read your data file for making several matrices.",
        "\n  Data file should include six design columns followed by trait columns.",
        "\n  The first six columns are: \n  (1)Environment, (2)Maternal, (3)Paternal, (4)Generation, (5)Replication, "
        "and (6)Sex.",
        "\n  The first line in each column is composed of characters without space in it.",
        "\n  Columns are separated by spaces with first column in ascendant order.\n",
        "\n  Maximal number of trait columns is 100.\n",
        "  Example for data is: \n",
        "  Env. Female Male Generation Block Sex Traait_1  Trait_2\n",
        "   1    1      1      0         1   1    14.53    21.280\n",
        "   1    1      1      0         1   2    16.34    24.812\n",
        "  \n",
        "   2    7      8      1         1   1    12.67       37.100\n",
        "   2    7      8      1         1   2    14.48       38.705\n\n",
    };
    for (const char* line : usage) std::fputs(line, stderr);
  }
  std::fflush(stderr);
}

CropProgram additiveDominanceMaternalPaternal() {
  const std::vector<CodeRow> parental = {
      {{0, 1}, {{M, Slot::I, 1}, {P, Slot::J, 1}}},
      {{2}, {{M, Slot::IJ, 1}, {P, Slot::IJ, 1}}},
      {{3}, {{M, Slot::IJ, 1}, {P, Slot::I, 1}}},
      {{4}, {{M, Slot::IJ, 1}, {P, Slot::J, 1}}},
      {{5}, {{M, Slot::I, 1}, {P, Slot::IJ, 1}}},
      {{6}, {{M, Slot::J, 1}, {P, Slot::IJ, 1}}},
  };
  // P shares the level set kind of M but keeps its own index and weights. kProfile names no text
  // encoding here, so the completion encoding is set separately.
  return {
      .profile = &kProfile,
      .modelCode = 6,
      .terms = {{"A", "AE", LevelSet::Parents},
                {"D", "DE", LevelSet::PairLevels},
                {"M", "ME", LevelSet::Maternal},
                {"P", "PE", LevelSet::Maternal}},
      .codeTable = joinCodeTables({additiveDominanceRows(A, D), parental}),
      .pairTerm = D,
      .additiveTerm = A,
      .errorPriorPrompt = " Var <ml> =  ",
      .completionChinese = {"\n 电脑运算已完毕. \n ", CropProgram::kCloseChinese},
      .completionEncoding = marl::TextEncoding::Gbk,
      .writeTemplate = writeAnimalTemplate,
      .printBanner = printBanner,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& cropgen_admp() {
  static const gen::CropGenerator program(additiveDominanceMaternalPaternal());
  return program;
}
}  // namespace marl::programs
