#pragma once
// The agronomy, seed and animal generators: one frame, each program a model
// table.
//
// A record (environment k, female i, male j, generation code c, block b and,
// in animal data, sex s) loads the levels of the model's main terms that the
// row of c in the code table names, each with its coefficient; with two or
// more environments the same coefficients go to the environment-interaction
// copy of each main term at level (k - 1) * levels + level. The frame reads
// the data, writes the trait file, numbers the pairs, builds the term list
// (main terms, their "E" copies, "Blk", "Error"), asks the priors when the
// data have no traits, fills and compacts the incidence and writes the model
// file in the agronomy dialect (the animal models without the environment
// parent tables) or, for the seed models, in the seed dialect.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "generators/common/generator_text.h"
#include "generators/common/run_files.h"
#include "platform/text_encoding.h"
#include "run_support/console_program.h"
#include "run_support/program_profile.h"

namespace marl::gen {

// Level count of a main term.
enum class LevelSet {
  Parents,     // p: level k = parent k
  PairLevels,  // L = p + pairs: parents, then the pairs
  Maternal,    // m = p while every generation code is below 2, else L
  SexParents,  // 2p: parent k at level k in records of sex 1, at p + k in the others
};

// Which level of a term a record loads: its female's (i, or (i, i) in a pair
// term), its male's (j, (j, j)), or its pair's (i x j, level p + pair number).
enum class Slot { I, J, IJ };

// The records a load applies to, by the sex column of animal data: 1 is the
// first sex, any other value the other.
enum class Sex { Any, First, Other };

struct Load {
  int term;  // main term, 0-based
  Slot slot;
  float coefficient;
  Sex sex = Sex::Any;
};

struct CodeRow {
  std::vector<int> codes;  // generation codes sharing the row
  std::vector<Load> loads; // in table order: a later load of the same level wins
};

struct MainTerm {
  std::string_view name;
  std::string_view environmentName;
  LevelSet levels;
};

// The seed dialect of the model file: the names line lists the four
// covariance labels between the terms and "Error" (T + 5 names, while the
// component count stays T + 1), and there is no environment parent table.
struct SeedDialect {
  std::array<std::string_view, 4> covarianceLabels;
  // Main pair term that checks the listed pairs: a pair kept in the pair
  // term whose level of this term is empty gets a warning on standard error
  // (" F1(i*j) need to be deleted"). -1: no check, and the listed pairs are
  // echoed on standard output as in the agronomy dialect.
  int checkTerm = -1;
};

struct CropProgram {
  const ProgramProfile* profile = nullptr;  // the program's run profile
  int modelCode = 0;
  std::vector<MainTerm> terms;
  std::vector<CodeRow> codeTable;
  // Main terms the level tables list: the pair term's kept levels in the
  // pair table and, by environment, in the environment pair table; the
  // additive term's kept environment levels in the environment parent table.
  // pairTerm -1: no pair numbering; the tables list every parent, kept or not.
  int pairTerm = 1;
  int additiveTerm = 0;
  bool environmentParentTables = true;
  bool sexColumn = false;      // a sixth design column: the sex of the record
  // The block term is asked on standard input; at end of input argument 3
  // answers. Else argument 3 decides.
  bool blockQuestion = false;
  int requiredArguments = 3;   // after the program name
  std::string_view argumentError = "Input argument error on {program}\n";
  std::optional<SeedDialect> seedDialect;  // unset: the agronomy dialect
  // Every environment counts the largest block of all records (else its own).
  bool uniformBlockCounts = false;
  bool randomTermLines = true;  // "Random Term = %d\n" when the data have traits
  bool varianceCountLine = false;  // "Input Value for %d  Variances. \n" before the priors
  bool blankLinesAfterIncidence = false;
  bool flushAfterDropping = false;
  std::string_view errorPriorPrompt = " Var <Error> =  ";
  // "{file}" stands for the path of the trait file.
  std::vector<std::string_view> completionEnglish = {kCompletedEnglish, kCloseEnglish};
  std::vector<std::string_view> completionChinese = {kCompletedChinese, kCloseChinese};  // UTF-8
  std::optional<TextEncoding> completionEncoding;  // unset: the program's encoding
  TemplateWriter writeTemplate;                     // create dialogue; empty: answered "no"
  void (*printBanner)() = nullptr;                  // before anything else

  static constexpr std::string_view kCompletedEnglish = "\n Analysis Is Completed.\n ";
  static constexpr std::string_view kCompletedChinese = "\n 电脑运算已完毕. ";
  static constexpr std::string_view kCloseEnglish = kCloseScreenEnglish;
  static constexpr std::string_view kCloseChinese = kCloseScreenChinese;
};

// Additive (A) and dominance (D) rows of generation codes 0 to 6, shared by
// the models built on them; `additive` and `dominance` are their term indices.
std::vector<CodeRow> additiveDominanceRows(int additive, int dominance);

// Maternal genotype (M) rows of generation codes 0 to 6: M(i) for codes 0, 1
// and 5, the pair level for 2 to 4, M(j) for 6; `maternal` is the term index.
std::vector<CodeRow> maternalGenotypeRows(int maternal);

// Joins partial tables code by code: the row of a code of the first table
// holds the loads of that code in every table, table by table.
std::vector<CodeRow> joinCodeTables(const std::vector<std::vector<CodeRow>>& tables);

// A generator program of these families: its model table.
class CropGenerator : public ConsoleProgram {
 public:
  explicit CropGenerator(CropProgram program) : ConsoleProgram(*program.profile), program_(std::move(program)) {}
  int run(const RegisteredProgram& entry, int argc, char** argv) const override;

 private:
  CropProgram program_;
};

}  // namespace marl::gen
