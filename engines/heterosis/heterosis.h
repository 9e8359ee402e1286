#pragma once
// Heterosis of the MINQUE(0/1) seed models (hetero0C, hetero0R): which
// predicted effects make up each heterosis group, the crosses of the model,
// the five heterosis arrays of a cross (G, Hm, reciprocal Hm, Hf, reciprocal
// Hf) from predicted effects, and the genetic advance and heritability of
// each genetic term.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/common/covariance_components.h"
#include "engines/common/engine_frame.h"
#include "engines/common/model_file.h"
#include "run_support/arrays.h"

namespace marl {

struct Minque01Model;
struct VarianceProgram;
struct EngineRun;
class VarianceMethod;

// The model facts the heterosis rules depend on.
struct HeterosisShape {
  int randomTerms = 0;     // R
  int geneticTerms = 0;    // g = R - T8
  int environments = 1;    // E
  int modelCode = 0;       // MC, 0 or 1
  bool fullCovariance = false;  // FC
  int triploidGroup = 0;   // TF: 0, or the parental group of triploid form

  // Gn: the general genetic terms.
  int generalTerms() const { return environments == 1 ? geneticTerms : geneticTerms / 2; }
  // F: the heterosis groups; columns 1..F - 1 are the parental groups.
  int groups() const { return generalTerms() / 2; }
  int gColumns() const { return groups() + modelCode + 1; }  // G and Hm: 0..F + MC
  int hfColumns() const { return groups() + 2; }             // Hf: 0..F + 1
  int cellsPerCross() const { return 3 * gColumns() + 2 * hfColumns(); }
};

// TF: 1 when the coefficients of record 1 over the levels of term 1 sum to at
// least 3, then 2 when those over term 3 do.
int heterosisTriploidGroup(const ModelFile& model);
HeterosisShape heterosisShape(const ModelFile& model);

// The terms of each heterosis group (0: none).
struct HeterosisTerms {
  struct Group {
    int additive = 0, dominance = 0;
    bool triploid = false;
  };
  std::vector<Group> parental;  // groups 1..F - 1 at index h - 1
  int maternalAdditive = 0, maternalDominance = 0;
  int cytoplasm = 0;            // with MC = 1
};
HeterosisTerms generalHeterosisTerms(const HeterosisShape& shape);
HeterosisTerms interactionHeterosisTerms(const HeterosisShape& shape);

// The predicted effects one cross draws on: a parent's own value of a term,
// and the cross's own value of a term.
struct CrossEffects {
  std::function<float(int term, int parent)> parent;
  std::function<float(int term)> cross;
};

// The five arrays of one cross with parents a and b, f the scale (1 / mean).
struct CrossHeterosis {
  std::vector<float> g, hm, hmReciprocal;  // 0..F + MC
  std::vector<float> hf, hfReciprocal;     // 0..F + 1
  // Every cell in the accumulator order: G, Hm, reciprocal Hm, Hf, reciprocal Hf.
  std::vector<float> cells() const;
};
CrossHeterosis crossHeterosis(const HeterosisShape& shape, const HeterosisTerms& terms, const CrossEffects& effects,
                              int a, int b, float f);

// A cross of the model: parents a, b and its level m of the term that
// numbers the entries. Interaction entries also carry their environment
// and, per parent, the level of its own entry in that environment.
struct HeterosisCross {
  int a = 0, b = 0, level = 0;
  int environment = 0;
  int ownLevelA = 0, ownLevelB = 0;
};
struct HeterosisCrosses {
  std::vector<HeterosisCross> general;      // the crosses of term 2, in level order
  int entryTerm = 0;                        // with E > 1: the term R / 2 + 2 of the interaction entries
  std::vector<HeterosisCross> interaction;  // its crosses, environment by environment
};
// The crosses from the model's pair tables; tables that do not fit the
// terms (parents outside term 1, own entries missing or out of place, an
// environment beyond E) throw RunError naming the model file.
HeterosisCrosses heterosisCrosses(const ModelFile& model, const HeterosisShape& shape);

// The effects of a cross from predicted effects of all columns (1..J): a
// general cross reads level a of each term for parent a; an interaction
// entry reads, for parent a in environment e, level (e - 1) L(1) + a of a
// term with L(1) levels per environment, else the level of a's own entry.
CrossEffects generalCrossEffects(const ModelFile& model, const FloatVector1& effects, const HeterosisCross& cross);
CrossEffects interactionCrossEffects(const ModelFile& model, const FloatVector1& effects, const HeterosisCross& cross);

// Genetic advance (at 5 % selection, in percent of the mean) or heritability
// of each genetic term j = 1..g (element j) from component values v (1..d)
// and the phenotypic variance P > 0, f the scale (1 / mean): the
// heritability (v(j - 1) + v(j)) / P where L(j + 1) < L(j) or j = g, else
// the advance v(j) / sqrt(P) 206 f; each covariance component adds to both
// its terms, the first in advance form, the next in heritability form, and
// so on alternately.
FloatVector1 advanceAndHeritability(const Minque01Model& model, const FloatVector1& v, float P, float f);

// The report lines in which hetero0C and hetero0R differ.
struct HeterosisTexts {
  const char* title;             // printf: trait number, title, user
  const char* componentHeading;
  const char* predictorHeading;
};

// The component coefficients of the heterosis engines: the triploid test
// falls back on term 3, and model code 1 weighs term 4 by the level counts.
inline constexpr SeedComponentRules kHeterosisComponentRules{.triploidFromTerm3 = true, .term4FollowsLevels = true};
inline constexpr const char* kHeterosisReportOpenFailure = "Can't Open *.PRE File. Quit Analysis! \n";
// The scratch files of the block heterosis engines: the block estimates written
// anew, the row and block files of the chain taken when they fit the model
// (and, where named, the witness file was there when the run began).
inline EngineScratch heterosisBlockScratch(const ChainFile* reuseWitness = nullptr) {
  return {.created = {&chain::kBlockEstimates},
          .fullRows = &chain::kBlockFullRows,
          .sampleRows = &chain::kBlockSampleRows,
          .fullBlocks = &chain::kBlockFullBlocks,
          .sampleBlocks = &chain::kBlockSampleBlocks,
          .reusesLeftMaterial = true,
          .reusedLine = "\n File oppened for %d ( write )  file \n",
          .missingLine = "\n File can't be oppened for read file %d  \n",
          .reuseWitness = reuseWitness};
}

// MINQUE(0/1) with the heterosis of every cross.
std::unique_ptr<VarianceMethod> makeHeterosisMethod(const VarianceProgram& program, const EngineRun& run);

}  // namespace marl
