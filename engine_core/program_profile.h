#pragma once
// Per-program behaviour of the shared routines.
//
// The console programs share one implementation of every routine; where they
// differ (trailer lines of the fatal exit, the encoding of their Chinese texts,
// small-value thresholds, sum widths), the difference is a field of the
// program's row in this table. A program selects its row once, first thing
// in main, with selectProgram().

#include <string>
#include <string_view>

#include "text_encoding.h"

namespace marl {

// Trailer lines of quitWithMessage.
enum class FatalVariant {
  Standard,        // the three lines
  DoubleBlank,     // "Win32 or  UNIX" (two blanks)
  UnixOnly,        // second line "...Analyze the Data in UNIX System."
  TrialMulti,      // own line order and Chinese lines
  Table,           // standard lines, standard error flushed after each
  MessageOnly,     // message line only, no trailer
};

// Accumulator width of a sum.
enum class SumWidth { Float, Double };

// How dropped singular values are reported by svdPinv.
enum class SvdReport {
  None,
  EigenvalueFlushed,    // "Eigenvalue Value is Negative (%g) for %d.\n" on stderr, flushed
  EigenvalueUnflushed,  // the same message, not flushed
  Log,                  // "%d: %f\t" to the singular value log when w <= 0
};

// Form of the fixed-effect incidence used by the Q projection.
enum class FixedForm { List, Grouped };

// MINQUE coefficient-matrix builder.
enum class MinqueBuilder { None, Matrix, Var };

struct SvdRule {
  double threshold = 1e-8;
  bool inclusive = false;  // keep when w >= threshold (else w > threshold)
  SvdReport report = SvdReport::None;
  bool keeps(float w) const {
    const double v = static_cast<double>(w);
    return inclusive ? v >= threshold : v > threshold;
  }
};

struct ProgramProfile {
  std::string_view name;
  FatalVariant fatal = FatalVariant::Standard;
  TextEncoding fatalEncoding = TextEncoding::Utf8;  // Chinese trailer lines of quitWithMessage
  TextEncoding textEncoding = TextEncoding::Utf8;   // the program's other Chinese texts
  SvdRule svd;
  // CPU inverse of V: a level is skipped when |prior| <= skipThreshold.
  double inverseSkipThreshold = 1e-8;
  SumWidth inverseSums = SumWidth::Double;
  // Q projection.
  FixedForm fixedForm = FixedForm::Grouped;
  SumWidth projectionSums = SumWidth::Double;
  // MINQUE coefficient matrix and its traces.
  MinqueBuilder builder = MinqueBuilder::None;
  bool incidenceTraces = false;  // factor traces take every coefficient as 1
  SumWidth uqRowSums = SumWidth::Double;
  SumWidth factorTraceSums = SumWidth::Double;
  SumWidth factorErrorTraceSums = SumWidth::Double;
  SumWidth covTraceSums = SumWidth::Double;
  SumWidth errorErrorTraceSums = SumWidth::Double;
  // Quadratic forms.
  SumWidth factorQuadSums = SumWidth::Double;
  SumWidth errorQuadMemSums = SumWidth::Double;
  SumWidth factorCrossQuadSums = SumWidth::Double;
  SumWidth covQuadSums = SumWidth::Double;
  SumWidth errorQuadSums = SumWidth::Double;
  SumWidth errorCrossQuadSums = SumWidth::Double;
  SumWidth errorCrossQuadMemSums = SumWidth::Double;
  // prepareMinque sets every prior to 1 before the inverse.
  bool resetPriors = false;
  // prepareMinqueSample prints "Mat Done! \n" before the pseudo-inverse.
  bool matDone = false;
};

// The row of a program; nullptr when the name is unknown.
const ProgramProfile* findProgramProfile(std::string_view name);

// Selects the current program's row (unknown names end the process: a
// programming error) and, from the report-language argument, the language.
void selectProgram(std::string_view name);
const ProgramProfile& currentProgram();

// Language of messages and reports: argument 1 starting with 'C' or 'c'.
bool isChineseArgument(const char* arg);
void setChinese(bool chinese);
bool chinese();

// Text in the encoding of the current program's Chinese texts.
std::string programText(std::string_view utf8);
// The English or Chinese form by the current language, encoded for output.
std::string localized(std::string_view english, std::string_view chineseUtf8);

}  // namespace marl
