#pragma once
// The regional-trial generators: one frame, each program a table.
//
// A record holds variety v, year y, location l, (Treat designs) treatment t
// and block b, then the traits. V, T, Y and L are the largest numbers of the
// data. The random terms are the variety, treatment, year and location
// factors and their interactions; the level of a record in a term is the
// mixed-radix number of its factor levels, the first factor slowest, and the
// "Block" term numbers the blocks of the year-location cells that hold more
// than one block one after another (cell by cell, year slowest); a record of
// a single-block cell has block column b. Which terms a model has follows the
// design case (one year or several, one location or several, blocks or none).
// Every incidence entry is 1. A random column number counts kept columns only
// (columns that no record loads are dropped). Every number in the model file
// is followed by a comma, also the last of a line; each name by one blank.
//
// Fixed dialect (trialgen_test, trialgen_treat), line by line:
//   1  traits, fixed factors (1 Test, 3 Treat), Y, L
//   2  records n, fixed columns F, random terms K, kept random columns M,
//      largest kept level count, components K + 1, model code (1 Test,
//      2 Treat), trailing terms (1 with a "Block" term, else 0)
//   3  the fixed-effect value of each fixed column (0 unless asked), then for
//      each year 1..Y the largest block number of its cells
//   4  the levels of each fixed factor (V; or V, T, V*T), then the kept level
//      count and the prior of each term, then the error prior
//   5  records of each fixed column, then records of each random column (Test:
//      one line; Treat: two lines, fixed then random)
//   6  the records of fixed column 1, 2, ... F in turn, on one line
//   K lines: per term, the records of its kept columns in turn (a term with
//      no kept level gives an empty line)
//   then the variety of each record 1..n, then the term names and "Error".
// Fixed columns: the varieties 1..V; in Treat also the treatments (V + t)
// and the variety-by-treatment cells (V + T + (v - 1) * T + t).
//
// Random dialect (trialgen_rtest, trialgen_rtreat), line by line:
//   1  design columns (4 Test, 5 Treat), traits
//   2  as line 2 above; F = 1 (the mean) with the genotype random; model code
//      the genotype switch (trialgen_rtest) or 2 (trialgen_rtreat)
//   3  the term names and "Error"
//   F lines: the fixed-effect value and the record count of each fixed column
//   then the kept level count and the prior of each term, then the error prior
//   then per fixed column its record count twice, on one line
//   then the record count of each kept random column
//   then the records of fixed column 1, 2, ... F in turn, on one line
//   M lines: per kept random column, each of its records and the entry 1
//   then the design counts V, Y, L (Test) or V, T, Y, L (Treat)
//   then one line per interaction map: the number of factor-level
//   combinations that occur in the records, then each of them in the term's
//   level order, as its factor levels; the k-th entry belongs to the k-th
//   kept column of that interaction's term. Maps by design (written when):
//     Test:  Y x L (Y > 1, L > 1), V x Y (Y > 1), V x L (L > 1),
//            V x Y x L (Y > 1, L > 1, blocks)
//     Treat: V x T (genotype random), Y x L (Y > 1, L > 1),
//            V x Y and T x Y (Y > 1), V x L and T x L (L > 1),
//            V x Y x L, T x Y x L, V x T x Y, V x T x L (Y > 1, L > 1)

#include "generators/common/run_files.h"
#include "run_support/console_program.h"
#include "run_support/program_profile.h"

namespace marl::gen {

enum class TrialDesign {
  Test,   // variety, year, location, block
  Treat,  // variety, year, location, treatment, block
};

enum class TrialDialect { Fixed, Random };

struct TrialProgram {
  const ProgramProfile* profile = nullptr;
  TrialDesign design = TrialDesign::Test;
  TrialDialect dialect = TrialDialect::Fixed;
  // Argument 3, 1: the genotype fixed, 0: random; the fixed programs have no
  // switch and a fixed genotype.
  bool genotypeSwitch = false;
  int modelCode = 1;
  bool modelCodeIsGenotypeSwitch = false;
  int requiredArguments = 2;  // after the program name
  const char* argumentError = "Input argument error.\n";
  RunFileTexts files;
  TemplateWriter writeTemplate;  // create dialogue; empty: see files.missingDataFile
  bool askFixedEffectValues = true;  // when the data have no traits
  const char* errorPriorPrompt = " Var <Error> =  ";
  // Treat with blocks in several years and locations lists the four-way
  // interaction before "Block"; no record loads it, so it keeps 0 levels.
  bool listsFourWayTerm = false;
  // Completion: "Results Are Stored In File" with the trait file's path.
  bool completionNamesTraitFile = false;
};

// A regional-trial generator program: its table.
class TrialGenerator : public ConsoleProgram {
 public:
  explicit TrialGenerator(const TrialProgram& program) : ConsoleProgram(*program.profile), program_(program) {}
  int run(const RegisteredProgram& entry, int argc, char** argv) const override;

 private:
  const TrialProgram& program_;
};

}  // namespace marl::gen
