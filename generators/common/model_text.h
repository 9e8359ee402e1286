#pragma once
// The text model file (".MAT") that every engine of a chain reads: every
// number followed by a comma, term names each followed by a blank,
// coefficients written "%g". The pieces below are shared by the dialects;
// each dialect puts them together with its own names line and level tables.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generators/common/incidence.h"

namespace marl::gen {

// Model file text under construction.
class ModelText {
 public:
  void number(long value);                 // "%ld,"
  void numbers(std::initializer_list<long> values);
  void coefficient(float value);           // "%g,"
  void append(std::string_view text) { text_ += text; }
  void endLine() { text_ += '\n'; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// What the shared lines say about the data and the model.
struct ModelSummary {
  int designColumnCount = 0;
  int traitCount = 0;
  long recordCount = 0;
  int environmentCount = 0;
  int modelCode = 0;
  std::vector<int> recordEnvironment;  // environment of record r at [r - 1]
  std::vector<int> fixedEffectValues;  // per environment
  std::vector<int> blockCounts;        // per environment
};

// Lines 1 and 2: the data's column counts and the eight model counts.
void appendCountLines(ModelText& out, const ModelSummary& summary, const TermList& terms);

// The names of the random terms, then `labels`, then "Error", each followed by
// a blank.
void appendTermNames(ModelText& out, const TermList& terms, std::span<const std::string_view> labels = {});

// From the per-environment lines to the last incidence line: fixed-effect
// values and block counts, level counts and priors, record counts by
// environment, record counts by column, the record list by environment and
// the incidence of every kept column.
void appendModelBody(ModelText& out, const ModelSummary& summary, const TermList& terms, const Incidence& incidence);

}  // namespace marl::gen
