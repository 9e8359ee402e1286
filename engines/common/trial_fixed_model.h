#pragma once
// The model file of the fixed regional-trial generators (trialgen_test,
// trialgen_treat) as the fixed-model trial engines read it: every number of
// the file as one stream of comma-ended values, then the component names on
// the last line.
//
// The stream: traits, fixed factors D (1 Test, 3 Treat), years Y, locations
// L; records n, fixed levels F, random terms K, random levels M, the largest
// level count, components C = K + 1, model code, trailing terms; F fixed
// values; Y block counts; the D level counts of the fixed factors (varieties
// first); per term its levels and prior; the error prior; the record counts
// of the F fixed and M random levels; their record lists (fixed first); the
// variety of each record.

#include <string>
#include <vector>

#include "engines/common/model_file.h"

namespace marl {

struct TrialFixedModel {
  std::string path;
  int traitCount = 0;
  int fixedFactorCount = 0;  // 1: varieties; 3: varieties, treatments, their cells
  int yearCount = 0;
  int locationCount = 0;
  int recordCount = 0;       // n
  int fixedLevelCount = 0;   // F
  int randomTermCount = 0;   // K
  int randomLevelCount = 0;  // M
  int maxLevelCount = 0;
  int componentCount = 0;    // C = K + 1
  int modelCode = 0;
  int trailingTermCount = 0;
  std::vector<int> factorLevels;                // levels of each fixed factor
  std::vector<int> termLevels;                  // per random term
  std::vector<std::vector<int>> fixedRecords;   // per fixed level, records 1..n
  std::vector<std::vector<int>> randomRecords;  // per random level
  std::vector<int> varietyOfRecord;             // index r - 1
  std::vector<std::string> names;               // per component, as written

  int varietyCount() const { return factorLevels.front(); }
  // First fixed level (1-based) of factor f = 1..D.
  int firstLevelOfFactor(int f) const;
  // First random level (1-based) of term k = 1..K.
  int firstLevelOfTerm(int k) const;
  // The term whose levels are the environments: year x location (term 3)
  // when both vary, else term 1.
  int environmentTerm() const { return yearCount > 1 && locationCount > 1 ? 3 : 1; }
  // Name of component k = 1..C ("V<k>" when the file lacks it).
  std::string componentName(int k) const;
};

// Reads the file's text; a value that is missing, not a whole number, or
// inconsistent with the counts throws RunError naming the file.
TrialFixedModel parseTrialFixedModel(const std::string& text, const std::string& path);

// The model as the engine frame builds its samples from it: the fixed
// levels as the fixed effects (each with its record list), every random
// level a column whose entries are 1, the design columns of the data (4
// Test, 5 Treat) and the traits.
ModelFile incidenceForm(const TrialFixedModel& model);

}  // namespace marl
