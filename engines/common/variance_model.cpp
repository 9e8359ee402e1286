/*
 * Derives from a model file the flags and the coefficient of each variance component. Dose, sex
 * linkage and interaction are settled first, because the coefficients are then set in steps where
 * a later step overrides an earlier one.
 */
#include "engines/common/variance_model.h"

namespace marl {

VarianceModel deriveVarianceModel(const ModelFile& model, const Minque1Rules& rules) {
  VarianceModel v;
  v.randomTermCount = model.randomTermCount;
  v.K = model.componentCount;
  v.J = model.columnCount;
  v.trailingTermCount = model.trailingTermCount;
  v.modelCode = model.modelCode;
  v.levelCounts = model.levelCounts;
  const int E = model.environmentCount;
  const int T = v.randomTermCount;
  const int K = v.K;
  auto L = [&](int k) { return model.levels(k); };

  v.hasInteraction = E != 1 || T >= rules.interactionTerms;

  double recordOneDose = 0;
  // Only the first entry of each column is looked at, so record 1 counts where it heads the
  // column's list.
  for (int c = model.firstColumn(1); c < model.firstColumn(1) + L(1); ++c) {
    const ColumnIncidence& column = model.columns[static_cast<std::size_t>(c - 1)];
    if (!column.records.empty() && column.records.front() == 1) recordOneDose += column.coefficients.front();
  }
  v.term1Dose = recordOneDose >= 3.0;
  v.sexLinked = v.modelCode == 6 && L(3) == 2 * L(1);

  int m = 2 * L(1);
  if (v.modelCode == 5 && !v.sexLinked) {
    m = 0;
    for (int c = model.firstColumn(3); c < model.firstColumn(3) + L(3); ++c)
      for (const float coefficient : model.columns[static_cast<std::size_t>(c - 1)].coefficients)
        if (coefficient > 1.0f) ++m;
  }

  v.coefficient = floatVector(1, K);
  v.coefficient.fill(1.0f);
  // Indexes outside 1..K are ignored, so models with few terms can pass through the same steps.
  auto set = [&](int i, float value) {
    if (i >= 1 && i <= K) v.coefficient[i] = value;
  };
  set(1, 2.0f);
  set(K, 1.0f);
  if (v.term1Dose) {
    set(1, 4.5f);
    set(2, 3.0f);
  }
  // Term 3 as a third main term (AA, M): only in models that have three main
  // terms, not when D and AE have equal level counts by coincidence.
  const int mainTerms = E == 1 ? T - v.trailingTermCount : (T - v.trailingTermCount) / 2;
  const bool term3Main = rules.term3ByModelCode5 ? v.modelCode == 5 : v.modelCode != 6;
  if (L(2) == L(3) && term3Main && mainTerms >= 3) {
    set(3, 4.0f);
    v.joinTerm3 = rules.term3ByModelCode5 || m > 1;
  }
  // With 6 random terms the interaction terms start at 4, and they repeat the coefficients of
  // terms 1 to 3.
  if (v.hasInteraction) {
    const int h = v.interactionStart();
    set(h, 2.0f);
    if (v.term1Dose) {
      set(h, 4.5f);
      set(h + 1, 3.0f);
    }
    if (v.joinTerm3) set(h + 2, 4.0f);
  }
  // Comes last so that it overrides what the interaction step may have set for the same term; the
  // report skips components with coefficient 0.
  if (v.trailingTermCount == 1) set(T, 0.0f);
  return v;
}

}  // namespace marl
