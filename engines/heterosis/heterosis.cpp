/*
 * Turns predicted genetic effects into heterosis figures for each cross, and variance components
 * into genetic advance and heritability. The model file yields a shape of counts and flags, from
 * which two functions derive the term numbers of the general and the interaction effects. The pair
 * tables are checked and give the crosses with their levels. A cross and an effects vector then
 * become two lookups, by parent and by cross, through which crossHeterosis does the same
 * arithmetic for both kinds of effects. The lookups keep references to the model and the effects,
 * so both must outlive them.
 */
#include "engines/heterosis/heterosis.h"

#include <algorithm>
#include <cmath>

#include "engines/variance/minque01_report.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Sum of the coefficients of record 1 over the levels of term t.
double recordOneSum(const ModelFile& m, int t) {
  double sum = 0;
  for (int c = m.firstColumn(t); c < m.firstColumn(t) + m.levels(t); ++c) {
    const ColumnIncidence& column = m.columns[static_cast<std::size_t>(c - 1)];
    // Just the head of a column's record list is examined, so record 1 counts where it comes
    // first.
    if (!column.records.empty() && column.records.front() == 1) sum += column.coefficients.front();
  }
  return sum;
}

[[noreturn]] void tableFault(const ModelFile& m, const std::string& problem) {
  throw RunError(formatText("The pair tables of the model file %s do not fit its terms: %s. Quit Analysis! \n",
                            m.path.c_str(), problem.c_str()));
}

// Effect of level `level` of term t, 0 outside the term.
float levelEffect(const ModelFile& m, const FloatVector1& effects, int t, int level) {
  if (t < 1 || t > m.randomTermCount || level < 1 || level > m.levels(t)) return 0.0f;
  // Levels count from 1: in a term whose first column is 11, level 3 is effects[13].
  return effects[m.firstColumn(t) + level - 1];
}

}  // namespace

// Returns 0 when neither sum reaches 3. Term 3 is tested last, so group 2 wins if both do. Record
// 1 coefficients 2 + 1 qualify, 1 + 1 do not.
int heterosisTriploidGroup(const ModelFile& m) {
  int flag = 0;
  if (m.randomTermCount >= 1 && recordOneSum(m, 1) >= 3.0) flag = 1;
  if (m.randomTermCount >= 3 && recordOneSum(m, 3) >= 3.0) flag = 2;
  return flag;
}

HeterosisShape heterosisShape(const ModelFile& m) {
  HeterosisShape shape;
  shape.randomTerms = m.randomTermCount;
  shape.geneticTerms = m.randomTermCount - m.trailingTermCount;
  shape.environments = m.environmentCount;
  // The code serves below as an offset in term and column numbers, so 2 must become 0 or it would
  // shift them.
  shape.modelCode = m.modelCode == 2 ? 0 : m.modelCode;
  shape.fullCovariance = shape.geneticTerms >= (m.environmentCount == 1 ? 6 : 12);
  shape.triploidGroup = heterosisTriploidGroup(m);
  return shape;
}

// Term numbers are counted back from the last general term. With Gn = 7, model code 1 and full
// covariance, a triploid group gets terms 3 and 4, cytoplasm 5 and maternal 6 and 7; other groups
// keep 1 and 2.
HeterosisTerms generalHeterosisTerms(const HeterosisShape& s) {
  HeterosisTerms terms;
  const int Gn = s.generalTerms();
  for (int h = 1; h <= s.groups() - 1; ++h) {
    const bool triploid = h == s.triploidGroup;
    if (triploid && s.fullCovariance)
      terms.parental.push_back({Gn - s.modelCode - 3, Gn - s.modelCode - 2, true});
    else
      terms.parental.push_back({1, 2, triploid});
  }
  terms.maternalAdditive = Gn - 1;
  terms.maternalDominance = Gn;
  terms.cytoplasm = s.modelCode == 1 ? Gn - 2 : 0;
  return terms;
}

// The same layout counted back from the last genetic term. With g = 14, model code 1 and full
// covariance, the groups get terms 8 and 9, or 10 and 11 if triploid, then cytoplasm 12 and
// maternal 13 and 14.
HeterosisTerms interactionHeterosisTerms(const HeterosisShape& s) {
  HeterosisTerms terms;
  const int g = s.geneticTerms;
  const int d = g - s.modelCode;
  for (int h = 1; h <= s.groups() - 1; ++h) {
    const bool triploid = h == s.triploidGroup;
    if (!s.fullCovariance)
      terms.parental.push_back({s.randomTerms / 2 + 1, s.randomTerms / 2 + 2, triploid});
    else if (triploid)
      terms.parental.push_back({d - 3, d - 2, true});
    else
      terms.parental.push_back({d - 5, d - 4, false});
  }
  terms.maternalAdditive = g - 1;
  terms.maternalDominance = g;
  terms.cytoplasm = s.modelCode == 1 ? g - 2 : 0;
  return terms;
}

// Array lengths depend on the shape alone, so a cell keeps its index across all crosses of a
// model.
std::vector<float> CrossHeterosis::cells() const {
  std::vector<float> all;
  for (const std::vector<float>* array : {&g, &hm, &hmReciprocal, &hf, &hfReciprocal})
    all.insert(all.end(), array->begin(), array->end());
  return all;
}

// Column 0 holds totals and 1 to F - 1 the parental groups. In g and hm, column F is cytoplasm
// when MC is 1 and F + MC is maternal; in hf, F is maternal and F + 1 the number of generations.
// Sums run in double and are narrowed when stored.
CrossHeterosis crossHeterosis(const HeterosisShape& shape, const HeterosisTerms& terms, const CrossEffects& x, int a,
                              int b, float f) {
  const int F = shape.groups();
  const int MC = shape.modelCode;
  CrossHeterosis out;
  // Zero filling matters: the generation column stays 0 when its logarithm is not taken, and in
  // hfReciprocal it is not written at all.
  out.g.assign(static_cast<std::size_t>(shape.gColumns()), 0.0f);
  out.hm = out.hmReciprocal = out.g;
  out.hf.assign(static_cast<std::size_t>(shape.hfColumns()), 0.0f);
  out.hfReciprocal = out.hf;
  const auto at = [](std::vector<float>& array, int column) -> float& { return array[static_cast<std::size_t>(column)]; };

  double sumG = 0, sumHm = 0, sumDelta = 0;
  for (int h = 1; h <= F - 1; ++h) {
    const HeterosisTerms::Group& group = terms.parental[static_cast<std::size_t>(h - 1)];
    const double Aa = x.parent(group.additive, a), Ab = x.parent(group.additive, b);
    const double Da = x.parent(group.dominance, a), Db = x.parent(group.dominance, b);
    const double Dm = x.cross(group.dominance);
    double hm = 0, delta = 0, g = 0;
    if (group.triploid) {
      hm = (Dm - (Da + Db) / 2) * f;
      delta = 1.5 * ((Aa - Ab) + (Da - Db)) * f;
      g = 1.5 * Aa + 1.5 * Ab + Dm + Da + Db;
    } else {
      // With Aa = 2, Ab = 1, Da = 1, Db = 0, Dm = 3 and f = 1, hm is 1.25, delta 1.5 and g 4.75.
      hm = (Dm - (Da + Db) / 2) * f / 2;
      delta = ((Aa - Ab) + (Da - Db) / 2) * f;
      g = Aa + Ab + (Da + Db) / 4 + Dm / 2;
    }
    at(out.g, h) = static_cast<float>(g);
    at(out.hm, h) = at(out.hmReciprocal, h) = static_cast<float>(hm);
    // delta is half the scaled difference between the parents, so subtracting it moves the
    // reference from the parental mean to parent a, and adding it to parent b. The figures above
    // give -0.25 and 2.75.
    at(out.hf, h) = static_cast<float>(hm - delta);
    at(out.hfReciprocal, h) = static_cast<float>(hm + delta);
    sumG += g;
    sumHm += hm;
    sumDelta += delta;
  }

  // Maternal group.
  const double Ama = x.parent(terms.maternalAdditive, a), Amb = x.parent(terms.maternalAdditive, b);
  const double Dma = x.parent(terms.maternalDominance, a), Dmb = x.parent(terms.maternalDominance, b);
  const double Dmm = x.cross(terms.maternalDominance);
  const double gm = Ama + Amb + Dmm;
  const double hmm = (Dmm - (Dma + Dmb) / 2) * f;
  const double deltaM = ((Dma - Dmb) / 2 + (Ama - Amb)) * f;
  at(out.g, F + MC) = static_cast<float>(gm);
  at(out.hm, F + MC) = at(out.hmReciprocal, F + MC) = static_cast<float>(hmm);
  at(out.hf, F) = static_cast<float>(hmm - deltaM);
  at(out.hfReciprocal, F) = static_cast<float>(hmm + deltaM);
  sumG += gm;

  // Cytoplasm.
  double hc = 0;
  // The cross carries the cytoplasm of parent a, so reversing it flips the sign of hc. Against
  // parent a itself the cytoplasm cancels, which is why hf has no column for it.
  if (MC == 1) {
    const double cya = x.parent(terms.cytoplasm, a);
    hc = (cya - x.parent(terms.cytoplasm, b)) * f / 2;
    at(out.g, F) = static_cast<float>(cya);
    at(out.hm, F) = static_cast<float>(hc);
    at(out.hmReciprocal, F) = static_cast<float>(0.0 - hc);  // no "-0" for a zero
    sumG += cya;
  }

  // Totals.
  const double x0 = sumHm + hmm;
  // The generation count below solves x0 / 2^(n - 2) = z + 0.05, as 1.442695 is about 1 / ln 2: x0
  // = 0.4 and z = 0.05 give log2(4) + 2 = 4. Its guard keeps the divisor and the logarithm's
  // argument positive.
  const double z = sumDelta + deltaM;
  at(out.g, 0) = static_cast<float>(sumG);
  at(out.hm, 0) = static_cast<float>(x0 + hc);
  at(out.hmReciprocal, 0) = static_cast<float>(x0 - hc);
  at(out.hf, 0) = static_cast<float>(x0 - z);
  at(out.hfReciprocal, 0) = static_cast<float>(x0 + z);

  // Number of generations.
  if (x0 > 0 && z > -0.05) at(out.hf, F + 1) = static_cast<float>(std::log(x0 / (z + 0.05)) * 1.442695 + 2);
  return out;
}

HeterosisCrosses heterosisCrosses(const ModelFile& m, const HeterosisShape& shape) {
  HeterosisCrosses crosses;
  const PairLevelTables tables = pairLevelTables(m);
  const int parents = m.levels(1);
  const int entries = m.levels(2);
  const auto checkParents = [&](int a, int b, int level) {
    if (a < 1 || a > parents || b < 1 || b > parents)
      tableFault(m, formatText("entry %d names parents %d and %d of %d", level, a, b, parents));
  };
  if (static_cast<int>(tables.pairs.size()) < entries)
    tableFault(m, formatText("%d pairs for the %d levels of term 2", static_cast<int>(tables.pairs.size()), entries));
  for (int level = 1; level <= entries; ++level) {
    const auto& [a, b] = tables.pairs[static_cast<std::size_t>(level - 1)];
    checkParents(a, b, level);
    // Levels 1 to parents must be (1,1), (2,2) and so on, and later levels true crosses, because
    // generalCrossEffects uses a parent's number directly as its level.
    if ((level <= parents) != (a == b) || (level <= parents && a != level))
      tableFault(m, formatText("term 2 must list the %d parents' own entries first, in parent order", parents));
    if (a != b) crosses.general.push_back({a, b, level});
  }
  // With a single environment, interaction stays empty and entryTerm keeps its default.
  if (shape.environments < 2) return crosses;

  crosses.entryTerm = shape.randomTerms / 2 + 2;
  const int levels = m.levels(crosses.entryTerm);
  // The environment pair table belongs to the first term with the most levels.
  if (levels != *std::max_element(m.levelCounts.begin(), m.levelCounts.end()))
    tableFault(m, formatText("the interaction entries of term %d are not those of the term with the most levels", crosses.entryTerm));
  if (static_cast<int>(tables.envPairs.size()) < levels)
    tableFault(m, formatText("%d environment pairs for the %d levels of term %d", static_cast<int>(tables.envPairs.size()),
                             levels, crosses.entryTerm));
  // The environment of an entry is the number of runs of own entries so far.
  int environment = 0;
  // With two parents and rows (1,1), (2,2), (1,2) repeated, level 4 opens environment 2 and the
  // cross at level 6 gets own levels 4 and 5. The table's own e serves just the error text.
  bool inOwnRun = false;
  std::vector<int> ownLevel(static_cast<std::size_t>(parents) + 1, 0);
  for (int level = 1; level <= levels; ++level) {
    const auto& [a, b, e] = tables.envPairs[static_cast<std::size_t>(level - 1)];
    checkParents(a, b, level);
    if (a == b) {
      if (!inOwnRun) {
        ++environment;
        // Without this reset, a parent missing from the new environment would silently take its
        // level from the previous one.
        std::fill(ownLevel.begin(), ownLevel.end(), 0);
      }
      inOwnRun = true;
      ownLevel[static_cast<std::size_t>(a)] = level;
      continue;
    }
    inOwnRun = false;
    const int ownA = ownLevel[static_cast<std::size_t>(a)], ownB = ownLevel[static_cast<std::size_t>(b)];
    if (environment < 1 || environment > shape.environments || ownA == 0 || ownB == 0)
      tableFault(m, formatText("the cross %d * %d of environment %d comes without both parents' own entries", a, b, e));
    crosses.interaction.push_back({a, b, level, environment, ownA, ownB});
  }
  return crosses;
}

CrossEffects generalCrossEffects(const ModelFile& m, const FloatVector1& effects, const HeterosisCross& cross) {
  return {[&m, &effects](int t, int parent) { return levelEffect(m, effects, t, parent); },
          [&m, &effects, level = cross.level](int t) { return levelEffect(m, effects, t, level); }};
}

CrossEffects interactionCrossEffects(const ModelFile& m, const FloatVector1& effects, const HeterosisCross& cross) {
  return {[&m, &effects, cross](int t, int parent) {
            const int parents = m.levels(1);
            // Terms with one level per parent and environment are indexed directly: with 5
            // parents, parent 3 in environment 2 is level 8. Other terms use the own-entry levels,
            // where a parent other than a is taken as b.
            if (m.levels(t) == parents * m.environmentCount)
              return levelEffect(m, effects, t, (cross.environment - 1) * parents + parent);
            return levelEffect(m, effects, t, parent == cross.a ? cross.ownLevelA : cross.ownLevelB);
          },
          [&m, &effects, level = cross.level](int t) { return levelEffect(m, effects, t, level); }};
}

// P must be positive, since it is a divisor and its square root is too.
FloatVector1 advanceAndHeritability(const Minque01Model& model, const FloatVector1& v, float P, float f) {
  const int g = model.geneticTerms();
  const VarianceModel& terms = model.variance;
  FloatVector1 b = floatVector(1, std::max(1, g));
  const float sigma = std::sqrt(P);
  const auto advance = [&](float value) { return value / sigma * 206.0f * f; };
  for (int j = 1; j <= g; ++j) {
    // The last term of a run of equal level counts gets a ratio that includes the term before it;
    // the others get an advance. With v = 4, 5 and P = 25, L falling after term 2, b[1] is 4 / 5 *
    // 206 * f and b[2] is 9 / 25.
    if (terms.L(j + 1) < terms.L(j) || j == g)
      b[j] = ((j > 1 ? v[j - 1] : 0.0f) + v[j]) / P;
    else
      b[j] = advance(v[j]);
  }
  // Covariances alternate between the two forms in pair order, starting with the advance, and add
  // to both terms of their pair. The form flips even when a term lies outside 1 to g, so pair
  // order must be kept.
  bool advanceForm = true;
  for (int i = model.T() + 1; i < model.d(); ++i) {
    const CovariancePair& pair = model.pairOf(i);
    const float share = advanceForm ? advance(v[i]) : v[i] / P;
    for (const int k : {pair.termA, pair.termB})
      if (k >= 1 && k <= g) b[k] += share;
    advanceForm = !advanceForm;
  }
  return b;
}

}  // namespace marl
