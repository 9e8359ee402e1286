#pragma once
// Heterosis of the MINQUE(1) diallel models (hetero1C, hetero1R): the
// component weights, the additive-by-additive (AA) flag, the nine heterosis
// items of a cross from predicted effects, and the method family that adds
// them to the MINQUE(1) estimates of the variance engines.

#include <array>
#include <memory>

#include "engines/common/model_file.h"
#include "engines/common/variance_model.h"

namespace marl {

struct VarianceProgram;
struct EngineRun;
class VarianceMethod;

// The facts of a diallel model the heterosis rules depend on.
struct DiallelShape {
  bool triploid = false;     // record 1 carries at least 3.0 in term 1
  bool interaction = false;  // GE: E != 1 or R > 6
  bool aa = false;           // AA: L(3) = L(2), model code not 6, at least three main terms
  int items() const { return aa ? 9 : 7; }
};
DiallelShape diallelShape(const ModelFile& model);

// The MINQUE(1) variance model with the heterosis weights w(1..V): 2 for
// term 1 (4.5 and 3 for terms 1 and 2 of a triploid model), 4 for the AA
// term, the same from term R / 2 + 1 on with GE, 0 for a trailing last term.
VarianceModel diallelVarianceModel(const ModelFile& model, const DiallelShape& shape);

inline constexpr int kDiallelItems = 9;
// "Pre(F1) " .. "2Delta(AA) ": the items in the report's order.
extern const std::array<const char*, kDiallelItems> kDiallelItemLabels;

// The effects of a cross of parents i and j: their own (ii, jj) and the
// cross's (ij) additive, dominance and AA effects.
struct DiallelEffects {
  double ai = 0, aj = 0;
  double dii = 0, djj = 0, dij = 0;
  double aaii = 0, aajj = 0, aaij = 0;
};

// Pre(F1), Pre(F2), Hpm(F1), Hpm(F2), Hpb(F1), Hpb(F2), Generation n,
// 0.5 Omiga(AA), 2Delta(AA) of a cross; mean is added to the predicted F1
// and F2 (0 within environments), w scales the relative items (1 / mean).
std::array<double, kDiallelItems> diallelItems(const DiallelEffects& effects, double mean, double w);

// The question for the trait count of a model file that declares none.
inline constexpr const char* kDiallelTraitCountPrompt = "\n\n Input Iteration Number for Simulation = ";

// MINQUE(1) with the heterosis of every cross over and within environments.
std::unique_ptr<VarianceMethod> makeDiallelHeterosisMethod(const VarianceProgram& program, const EngineRun& run);

}  // namespace marl
