#pragma once
// What a parameter dialog chose for one run, carried to the method's model.
// The dialog fills its family's fields; the main frame fills the base.
// Defaults are the values of an untouched dialog.

#include <wx/string.h>

#include <vector>

namespace marl {

class DataFileName;

struct Parameters {
  virtual ~Parameters() = default;

  const DataFileName* dataFileName = nullptr;  // the main frame's; never owned
  wxString workFolder;                         // "ModelExec" beside the program
  int language = 1;                            // report language: 1 English, 0 Chinese
  unsigned discardedCount = 0;                 // from the profiler
  unsigned recordCount = 0;
};

// Agronomy, animal and seed methods.
struct AasParameters : Parameters {
  bool blockEffect = false;
  int condition = 0;  // 0 No, 1 Yes, 2 Contribution
  int conditionStep = 1;
  int conditionType = 0;  // 0 Step, 1 Final
  bool correlationWithAgronomy = false;
  bool covariance = true;
  bool seedMaternalCov = false;
  bool heterosis = false;
  bool variance = true;
  int jackknifeKind = 1;  // 0 Block, 1 Cell
  int jackknifeNumber = 1;
  int seedTraits = 0;
  int predictionMethod = 0;  // 0 AUP, 1 LUP
};

// QTL data.
struct QTLParameters : Parameters {
  int conditionStep = 1;
  bool blockEffect = false;
  bool environmentEffect = false;
  bool conditionFinal = false;
  bool conditionStepOn = false;
  bool geVar = false;
};

// One row per contrast; entry v - 1 holds the coefficient (-1, 0 or 1) of
// variety number v.
using ContrastMatrix = std::vector<std::vector<int>>;

// Regional-trial Test and Treat methods. The containers' sizes are the truth:
// the contrast count is the number of rows, the weight count the number of
// weights.
struct RegTrialParameters : Parameters {
  ContrastMatrix multiContrasts;   // "Multiple Traits" page
  ContrastMatrix singleContrasts;  // "Singular Trait" page
  bool ckTransformation = false;
  bool multipleTraits = false;
  bool singularTrait = false;
  int varietyCount = 0;  // the largest variety number: the length of every row
  int kind = 1;          // 1 Test, 2 Treat
  std::vector<float> weights;  // one per trait, in trait order

  int contrastCount() const { return static_cast<int>(singleContrasts.size()); }
  int weightCount() const { return static_cast<int>(weights.size()); }
};

// Regional-trial random models.
struct RegTrialR_Parameters : Parameters {
  int genotype = 1;  // 0 Random, 1 Fixed
  bool covariance = false;
  bool variance = false;
  int jackknifeNumber = 1;
  int kind = 1;              // 1 TestR, 2 TreatR
  int predictionMethod = 1;  // 0 AUP, 1 LUP
};

}  // namespace marl
