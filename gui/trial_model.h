#pragma once
// The model of the regional-trial methods Test and Treat: the trial
// generator, then the per-trait contrast engine when "Singular Trait" is
// chosen and the weighted composite-trait engine after it when "Multiple
// Traits" is chosen too. The engines read the contrasts and weights the user
// entered from their standard input.

#include <string>

#include "model.h"

namespace marl {

// The four tokens every program of the chain gets.
ProgramArguments RegTrialArguments(const RegTrialParameters& record);

// What `trial_multi` reads: every contrast's coefficient of varieties 1 to
// `varietyCount`, one integer a line, each line ending in CR LF.
std::string ContrastMatrixInput(const ContrastMatrix& contrasts, int varietyCount);
// What `trial_weighted` reads: each trait's weight ("%f"), then the
// contrasts of the composite trait as ContrastMatrixInput writes them.
std::string TraitWeightInput(const std::vector<float>& weights, const ContrastMatrix& contrasts, int varietyCount);

// Step numbers: each names the step that follows the program just ended.
enum RegTrialStep : int {
  kTrialAfterGenerator = 0,
  kTrialAfterMulti = 2,
  kTrialAfterWeighted = 1,
};

// The generator of a kind: 1 Test, anything else Treat.
const char* RegTrialGenerator(int kind);

// What the chain does after `step`; the input is what the started engine reads.
struct TrialChainAction {
  ChainAction action;
  std::string input;
};
TrialChainAction RegTrialChainAfter(const RegTrialParameters& record, int step);

class RegTrialModel : public Model {
 public:
  void SetParameters(std::unique_ptr<Parameters> record) override;
  void Start() override;

 protected:
  void BuildArguments() override;
  void OnStepDone(int step) override;
  void WriteReportExtra(wxTextOutputStream&) override {}

 private:
  const RegTrialParameters* regTrialParameters = nullptr;
};

}  // namespace marl
