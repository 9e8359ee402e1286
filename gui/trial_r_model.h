#pragma once
// The model of the regional-trial random-model methods TestR and TreatR: the
// trial generator, then the variance-component engine when "Variance" is
// chosen and the covariance engine after it when "Covariance" is chosen too.

#include "model.h"

namespace marl {

// The five tokens every program of the chain gets.
ProgramArguments RegTrialRArguments(const RegTrialR_Parameters& record);

// Step numbers: each names the step that follows the program just ended.
enum RegTrialRStep : int {
  kTrialRAfterGenerator = 1,
  kTrialRAfterVariance = 2,
  kTrialRAfterCovariance = 0,
};

// The generator of a kind: 1 TestR, anything else TreatR.
const char* RegTrialRGenerator(int kind);
ChainAction RegTrialRChainAfter(const RegTrialR_Parameters& record, int step);

class RegTrialR_Model : public Model {
 public:
  void SetParameters(std::unique_ptr<Parameters> record) override;
  void Start() override;

 protected:
  void BuildArguments() override;
  void OnStepDone(int step) override;
  void WriteReportExtra(wxTextOutputStream&) override {}

 private:
  const RegTrialR_Parameters* regTrialRParameters = nullptr;
};

}  // namespace marl
