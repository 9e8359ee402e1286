/*
 * Works out which covariance components join the random terms of a seed model and what multiplier
 * each component carries. seedModelShape condenses a model file, covcomp0Components builds the
 * pair table and multipliers from that shape, and seedAgronomyComponents folds its result onto the
 * random terms alone. Components are numbered from 1: random terms, then covariance pairs, then
 * the residual at nc. The multiplier writes and the labels depend on that order.
 */
#include "engines/common/covariance_components.h"

#include <string>

#include "engines/common/sample_design.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

float recordOneCoefficientSum(const RandomDesign& design, int term) {
  if (term > design.randomTermCount) return 0.0f;
  float sum = 0.0f;
  const int first = design.termOffset[term] + 1;
  // The record count is tested first, so an empty level's record list is not read.
  for (int l = first; l < first + design.termLevels[term]; ++l)
    if (design.recordCount[l] > 0 && design.records[l][1] == 1) sum += design.coefs[l][1];
  return sum;
}

// Writes multipliers of random terms only: a rule that names a term the model
// lacks (a smaller seed model) has nothing to set.
struct TermMultipliers {
  FloatVector1& w;
  int terms;
  void set(int i, float value) {
    if (i >= 1 && i <= terms) w[i] = value;
  }
  void set(int first, std::initializer_list<float> values) {
    for (float v : values) set(first++, v);
  }
};

}  // namespace

int triploidCase(const RandomDesign& design) {
  if (recordOneCoefficientSum(design, 1) >= 3.0f) return 1;
  if (recordOneCoefficientSum(design, 3) >= 3.0f) return 2;
  return 0;
}

SeedModelShape seedModelShape(const ModelFile& m, const SeedComponentRules& rules) {
  SeedModelShape shape;
  shape.environments = m.environmentCount;
  shape.randomTerms = m.randomTermCount;
  shape.trailingTerms = m.trailingTermCount;
  shape.modelCode = m.modelCode == 2 ? 0 : m.modelCode;
  shape.termLevels = ivector(1, m.randomTermCount);
  for (int t = 1; t <= m.randomTermCount; ++t) shape.termLevels[t] = m.levels(t);
  shape.triploidCase = triploidCase(fullDataSample(m).random);
  if (!rules.triploidFromTerm3 && shape.triploidCase == 2) shape.triploidCase = 0;
  return shape;
}

CovarianceComponents covcomp0Components(const SeedModelShape& model, bool withCovariances,
                                        const SeedComponentRules& rules) {
  const int f3 = model.randomTerms;
  const int k = model.modelCode;
  const bool severalEnvironments = model.environments > 1;
  const int genetic = f3 - model.trailingTerms;
  // With several environments, 14 random terms and 1 trailing term leave 13, at least 12, so the
  // full set applies: q = 12 and nc = 14 + 12 + 1 = 27.
  const bool fullSet = severalEnvironments ? genetic >= 12 : genetic >= 6;
  int q = severalEnvironments ? (fullSet ? 12 : 4) : (fullSet ? 6 : 2);
  if (!withCovariances) q = 0;

  CovarianceComponents c;
  c.randomTerms = f3;
  c.nc = f3 + q + 1;

  // Pair table.
  if (fullSet) {
    // Model code k shifts the later term numbers: {1, k + 5} is {1, 5} for code 0 and {1, 6} for
    // code 1.
    c.pairs = {{1, 3}, {2, 4}, {1, k + 5}, {2, k + 6}, {3, k + 5}, {4, k + 6}};
    if (severalEnvironments) {
      const std::vector<CovariancePair> more = {{k + 7, k + 9},      {k + 8, k + 10},     {k + 7, 2 * k + 11},
                                          {k + 8, 2 * k + 12}, {k + 9, 2 * k + 11}, {k + 10, 2 * k + 12}};
      c.pairs.insert(c.pairs.end(), more.begin(), more.end());
    }
  } else {
    for (int p = 1; p <= (severalEnvironments ? 4 : 2); ++p) {
      // The third and fourth pairs start in the second half of the terms. With f3 = 8 and k = 0
      // the pairs are {1, 3}, {2, 4}, {5, 7} and {6, 8}.
      const int a = p <= 2 ? p : f3 / 2 - 2 + p;
      c.pairs.push_back({a, a + k + 2});
    }
  }
  // Empties the table when covariances are left out; otherwise its size already equals q.
  c.pairs.resize(static_cast<std::size_t>(q));
  for (const CovariancePair& pair : c.pairs) {
    const bool inModel = pair.termA >= 1 && pair.termA <= f3 && pair.termB >= 1 && pair.termB <= f3;
    if (!inModel)
      throw RunError("The model file has no random terms " + std::to_string(pair.termA) + " and " +
                     std::to_string(pair.termB) + " for a covariance component. Quit Analysis! \n");
  }

  // Multipliers.
  c.multiplier = floatVector(1, c.nc);
  FloatVector1& w = c.multiplier;
  for (int i = 1; i <= f3; ++i) w[i] = 1.0f;
  w[c.nc] = 1.0f;
  TermMultipliers terms{w, f3};
  const bool triploid = model.triploidCase != 0;
  const bool fewerLevelsInTerm1 = f3 >= 3 && model.termLevels[1] < model.termLevels[3];
  // In the full set this value is overwritten below, where terms 1 to 4 are all set, so it lasts
  // only in the small set.
  if (k == 1)
    terms.set(4, rules.term4FollowsLevels && fewerLevelsInTerm1 ? 4.0f : 2.0f);
  else
    terms.set(3, 2.0f);
  if (!fullSet) {
    const auto setPairOfMainTerms = [&](int first) {
      if (triploid)
        terms.set(first, {4.5f, 3.0f});
      else
        terms.set(first, {2.0f, fewerLevelsInTerm1 ? 1.0f : 0.375f});
    };
    setPairOfMainTerms(1);
    if (severalEnvironments) {
      const int m = f3 / 2 + 1;
      setPairOfMainTerms(m);
      terms.set(m + k + 2, fewerLevelsInTerm1 ? 4.0f : 2.0f);
    }
  } else {
    terms.set(1, {2.0f, 0.375f, 4.5f, 3.0f});
    if (k == 0)
      terms.set(5, {2.0f, 1.0f});
    else
      terms.set(5, {1.0f, 2.0f, 1.0f});
    if (severalEnvironments) {
      terms.set(7 + k, {2.0f, 0.375f, 4.5f, 3.0f});
      if (k == 0)
        terms.set(11, {2.0f, 1.0f});
      else
        terms.set(12, {1.0f, 2.0f, 1.0f});
    }
  }
  // Has to follow the blocks above, which may have given the last term a multiplier of their own.
  if (model.trailingTerms == 1) terms.set(f3, 0.0f);
  if (q > 0) {
    const int nc = c.nc;
    if (!fullSet) {
      const float first = triploid ? 3.0f : 2.0f;
      const float second = triploid ? 1.0f : 0.5f;
      // Covariance slots lie above f3, where TermMultipliers would ignore them, so they are
      // written directly, counted back from the residual. With q = 2, nc - 2 is f3 + 1, the first
      // pair.
      w[nc - 2] = first;
      w[nc - 1] = second;
      if (severalEnvironments) {
        w[nc - 4] = first;
        w[nc - 3] = second;
      }
    } else {
      const float values[6] = {3.0f, 1.0f, 2.0f, 0.5f, 3.0f, 1.0f};
      for (int i = 0; i < 6; ++i) w[nc - 6 + i] = values[i];
      if (severalEnvironments)
        for (int i = 0; i < 6; ++i) w[nc - 12 + i] = values[i];
    }
  }
  return c;
}

CovarianceComponents seedAgronomyComponents(const SeedModelShape& model) {
  const CovarianceComponents withPairs = covcomp0Components(model, true);
  CovarianceComponents c;
  c.randomTerms = withPairs.randomTerms;
  c.nc = c.randomTerms + 1;
  c.multiplier = floatVector(1, c.nc);
  for (int t = 1; t <= c.randomTerms; ++t) c.multiplier[t] = withPairs.multiplier[t];
  c.multiplier[c.nc] = withPairs.multiplier[withPairs.nc];
  // Later pairs win. In the full set, pair 1 gives term 1 the value 3 and pair 3, which also
  // starts at term 1, replaces it with 2.
  for (int p = 1; p <= static_cast<int>(withPairs.pairs.size()); ++p)
    c.multiplier[withPairs.pairOf(c.randomTerms + p).termA] = withPairs.multiplier[c.randomTerms + p];
  c.foldedPairs = withPairs.pairs;
  return c;
}

std::vector<std::string> covcomp0ComponentNames(const CovarianceComponents& c,
                                                const std::vector<std::string>& namesLine) {
  // Slots count from 1; one beyond the names line gives an empty label.
  const auto nameAt = [&](int slot) {
    return slot >= 1 && slot <= static_cast<int>(namesLine.size()) ? namesLine[static_cast<std::size_t>(slot - 1)]
                                                                    : std::string();
  };
  constexpr int kCovarianceLabels = 4;
  std::vector<std::string> names(static_cast<std::size_t>(c.nc) + 1);
  for (int i = 1; i <= c.randomTerms; ++i) names[static_cast<std::size_t>(i)] = nameAt(i);
  for (int i = c.randomTerms + 1; i < c.nc; ++i) {
    const int p = i - c.randomTerms;
    const CovariancePair& pair = c.pairOf(i);
    // In the full set with k = 0, the fifth pair joins terms 3 and 5 and has no label of its own,
    // so it is named from those two terms.
    names[static_cast<std::size_t>(i)] =
        p <= kCovarianceLabels ? nameAt(i) : nameAt(pair.termA) + "." + nameAt(pair.termB);
  }
  names[static_cast<std::size_t>(c.nc)] = namesLine.empty() ? std::string("Error") : namesLine.back();
  return names;
}

}  // namespace marl
