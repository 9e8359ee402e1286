/*
 * Maps a program's name to its row of behaviour switches and holds two process-wide choices, the
 * selected row and the report language. selectProgram stores a pointer into the constant table,
 * currentProgram hands out that row or a default one, and the text functions take their encoding
 * from it. Both choices are plain globals without a lock, so they have to be set before other
 * threads start to read them. The designated initializers of a row must follow the order in which
 * ProgramProfile declares its fields, or the table does not compile.
 */
#include "program_profile.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace marl {
namespace {

// One row per console program. Fields left out keep the defaults of
// ProgramProfile; thresholds and sum widths are part of each program's results.
const ProgramProfile kProfiles[] = {
    {.name = "hetero0R", .fatal = FatalVariant::DoubleBlank, .svd = {.threshold = 1e-8}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Matrix},
    {.name = "vcomp0R", .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Matrix},
    {.name = "vcomp0C", .svd = {.threshold = 1e-6, .report = SvdReport::Log}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Matrix, .resetPriors = true},
    {.name = "covcomp0C", .fatal = FatalVariant::UnixOnly, .svd = {.threshold = 1e-6}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Matrix, .resetPriors = true},
    {.name = "covcomp0R", .fatal = FatalVariant::UnixOnly, .svd = {.threshold = 1e-6}},
    {.name = "covcomp1R", .svd = {.threshold = 1e-6}},
    {.name = "hetero0C", .svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Matrix, .resetPriors = true},
    {.name = "seedagrocov", .fatalEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueUnflushed}},
    {.name = "locusgxe", .fatalEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-8}, .inverseSums = SumWidth::Float, .builder = MinqueBuilder::Var, .errorErrorTraceSums = SumWidth::Float},
    {.name = "hetero1R", .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var, .matDone = true},
    {.name = "hetero1C", .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var},
    {.name = "covcomp1C", .textEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-10}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var},
    {.name = "locuscond1F", .svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var, .factorErrorTraceSums = SumWidth::Float},
    {.name = "locuscond1", .svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var},
    {.name = "contrib0C", .svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .projectionSums = SumWidth::Float, .builder = MinqueBuilder::Var, .uqRowSums = SumWidth::Float, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorQuadSums = SumWidth::Float, .errorQuadMemSums = SumWidth::Float},
    {.name = "contrib1C", .svd = {.threshold = 1e-8, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .projectionSums = SumWidth::Float, .builder = MinqueBuilder::Var, .uqRowSums = SumWidth::Float, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorQuadSums = SumWidth::Float, .errorQuadMemSums = SumWidth::Float},
    {.name = "vcomp1R", .fatalEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .projectionSums = SumWidth::Float, .builder = MinqueBuilder::Var, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorQuadSums = SumWidth::Float},
    {.name = "vcomp1C", .textEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-6, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .projectionSums = SumWidth::Float, .builder = MinqueBuilder::Var, .uqRowSums = SumWidth::Float, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorQuadSums = SumWidth::Float, .errorQuadMemSums = SumWidth::Float},
    {.name = "condit0", .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .builder = MinqueBuilder::Matrix, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .factorCrossQuadSums = SumWidth::Float},
    {.name = "condit0F", .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .builder = MinqueBuilder::Matrix, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .factorCrossQuadSums = SumWidth::Float},
    {.name = "condit1", .svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .builder = MinqueBuilder::Var, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorCrossQuadSums = SumWidth::Float, .errorCrossQuadSums = SumWidth::Float},
    {.name = "condit1F", .svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .builder = MinqueBuilder::Var, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorCrossQuadSums = SumWidth::Float, .errorCrossQuadSums = SumWidth::Float},
    {.name = "trialr_varcomp1C", .svd = {.threshold = 1e-6}, .inverseSkipThreshold = 1e-10, .inverseSums = SumWidth::Float, .fixedForm = FixedForm::List, .factorQuadSums = SumWidth::Float, .errorQuadMemSums = SumWidth::Float},
    {.name = "trialr_covcomp1C", .svd = {.threshold = 1e-6}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Var, .incidenceTraces = true},
    {.name = "trial_weighted", .fatal = FatalVariant::UnixOnly, .svd = {.threshold = 1e-6}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Var, .incidenceTraces = true, .factorTraceSums = SumWidth::Float, .factorErrorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float, .factorCrossQuadSums = SumWidth::Float, .errorCrossQuadSums = SumWidth::Float},
    {.name = "trial_multi", .fatal = FatalVariant::TrialMulti, .fatalEncoding = TextEncoding::Gbk, .svd = {.threshold = 1e-6}, .fixedForm = FixedForm::List, .builder = MinqueBuilder::Var, .incidenceTraces = true, .factorTraceSums = SumWidth::Float, .covTraceSums = SumWidth::Float, .errorErrorTraceSums = SumWidth::Float},
    {.name = "cropgen_a", .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "cropgen_ad", .fatal = FatalVariant::Table, .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "cropgen_adaa", .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "cropgen_adm", .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "cropgen_admp", .fatal = FatalVariant::Table},
    {.name = "cropgen_amc"},
    {.name = "herdgen_sex"},
    {.name = "herdgen_sexm"},
    {.name = "seedgen_adm3n"},
    {.name = "seedgen_goge", .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "seedgen_diploid"},
    {.name = "seedgen_emb3n"},
    {.name = "seedgen_gogegm"},
    {.name = "seedgen_gogecgm", .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "seedgen_triploid"},
    {.name = "trialgen_test", .fatal = FatalVariant::UnixOnly, .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "trialgen_treat", .fatal = FatalVariant::MessageOnly, .fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk},
    {.name = "trialgen_rtest", .fatal = FatalVariant::UnixOnly},
    {.name = "trialgen_rtreat", .fatal = FatalVariant::MessageOnly},
    {.name = "qtl"},
    {.name = "tessel_util_x64"},
    {.name = "core_probe"},
};

// Points into kProfiles, which lives as long as the process, so nothing owns or frees it. Null
// means that no row is selected, a state currentProgram handles.
const ProgramProfile* gCurrent = nullptr;
// Kept apart from the row: selectProgram does not touch it, so reports stay English until
// setChinese(true) is called, whichever program is selected.
bool gChinese = false;

}  // namespace

// A linear scan with an exact, case-sensitive comparison. Lengths count too, so "condit1" does not
// find the "condit1F" row. The first match wins: a second row with the same name would never be
// reached.
const ProgramProfile* findProgramProfile(std::string_view name) {
  // The loop variable has to be a reference, because its address is returned. With a copy per
  // iteration the pointer would dangle as soon as the function returns.
  for (const ProgramProfile& p : kProfiles)
    if (p.name == name) return &p;
  return nullptr;
}

// Replaces any earlier selection, and returns only when the name has a row. Code that runs after
// it can therefore rely on currentProgram giving a table row and not the defaults.
void selectProgram(std::string_view name) {
  gCurrent = findProgramProfile(name);
  if (!gCurrent) {
    // A string_view need not end in a null character, so the length is passed as the precision of
    // %.*s, which takes an int; a plain %s could read past the name.
    std::fprintf(stderr, "internal error: no profile for program %.*s\n", static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
}

// The result is looked up on each call. A reference taken before selectProgram keeps pointing at
// the unnamed defaults and does not follow the later selection, so callers should ask again and
// not hold on to it.
const ProgramProfile& currentProgram() {
  // Static, so that the returned reference outlives the call; it is built once, on the first call.
  // Apart from the empty name it has the member defaults: UTF-8 texts, double sums, no MINQUE
  // builder, and a singular value threshold of 1e-8 that is exclusive, so a value equal to it is
  // dropped.
  static const ProgramProfile kUnnamed{.name = ""};
  return gCurrent ? *gCurrent : kUnnamed;
}

// Only the first character counts: "C", "cn" and "Chinese" give true, "E" gives false. A null
// pointer is ruled out before the string is read, and an empty string gives false because its
// first character is the terminator.
bool isChineseArgument(const char* arg) { return arg && (arg[0] == 'C' || arg[0] == 'c'); }
void setChinese(bool value) { gChinese = value; }
bool chinese() { return gChinese; }

// Uses textEncoding, not fatalEncoding, and the two can differ within a row: for vcomp1R this
// gives UTF-8 although its fatal trailer is set to GBK, and for covcomp1C it is the other way
// round. Before a program is selected the text is encoded as UTF-8.
std::string programText(std::string_view utf8) { return encodeText(utf8, currentProgram().textEncoding); }

// Only the Chinese form goes through the program's encoding; the English bytes are copied as they
// are. With covcomp1C selected, the Chinese form comes out in GBK. The result is a string of its
// own, so the views passed in need to live only for the call.
std::string localized(std::string_view english, std::string_view chineseUtf8) {
  return gChinese ? programText(chineseUtf8) : std::string(english);
}

}  // namespace marl
