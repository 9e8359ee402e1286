#pragma once
// The seed models: their generation-code table and the frame settings they
// share.
//
// A seed's trait takes its expected gene doses from the seed's own diploid
// embryo (two doses of each gene), its triploid endosperm (three, two of them
// from the mother), the cytoplasm of its mother and the genotype of the mother
// plant. One table holds the doses of generation codes 0 to 12 in seven
// columns; each seed model takes the columns it has, under its own term
// names, and the codes up to its last one.

#include <array>
#include <string_view>
#include <vector>

#include "generators/common/crop_generator.h"

namespace marl::gen {

// Main term (0-based) that takes each column of the table; -1: a column the
// model does not have.
struct SeedColumns {
  int embryoAdditive = -1;
  int embryoDominance = -1;
  int endospermAdditive = -1;
  int endospermDominance = -1;
  int cytoplasm = -1;
  int maternalAdditive = -1;
  int maternalDominance = -1;
};

// The rows of codes 0 to `lastCode` with the loads of the model's columns.
std::vector<CodeRow> seedCodeRows(const SeedColumns& columns, int lastCode);

// The seed generators' wording of a short command line, and their Chinese
// completion line.
inline constexpr std::string_view kSeedArgumentError = "Input arguments error.\n";
inline constexpr std::string_view kSeedCompletedChinese = "\n 电脑运算已完毕. \n ";

// A seed model whose pair tables are checked against a second pair term:
// what it has of its own. Every such model needs six arguments, asks for the
// priors under a line that counts the variances, prints no term lines and
// creates a missing data file from the design template.
struct CheckedSeedModel {
  const ProgramProfile* profile = nullptr;
  int modelCode = 0;
  std::vector<MainTerm> terms;
  SeedColumns columns;
  int lastCode = 12;
  std::array<std::string_view, 4> covarianceLabels;
  int pairTerm = 1;  // the pair term the tables list
  int checkTerm = 0;
  std::string_view errorPriorPrompt = " Var <Error> =  ";
  std::vector<std::string_view> completionEnglish = {CropProgram::kCompletedEnglish, CropProgram::kCloseEnglish};
  std::vector<std::string_view> completionChinese = {kSeedCompletedChinese, CropProgram::kCloseChinese};
};

CropProgram checkedSeedProgram(const CheckedSeedModel& model);

// Labels of the covariances between the seed's and the mother plant's effects.
inline constexpr std::array<std::string_view, 4> kMaternalCovarianceLabels = {"A.Am", "D.Dm", "AE.AmE", "DE.DmE"};

// Whose additive and dominance doses a model's A and D terms take.
enum class SeedDoses { Embryo, Endosperm };

// The model of A and D doses, the cytoplasm (C) and the maternal genotype
// (Am, Dm), over the codes up to `lastCode`.
CheckedSeedModel cytoplasmMaternalModel(const ProgramProfile& profile, SeedDoses doses, int lastCode);

}  // namespace marl::gen
