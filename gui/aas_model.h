#pragma once
// The model of the agronomy, animal and seed methods: a generator, then the
// conditional, variance or contribution, heterosis and covariance engines
// (or the seed-agronomy covariance engine alone), each when its option is set.

#include "method_table.h"
#include "model.h"

namespace marl {

// The eleven tokens every program of the chain gets.
ProgramArguments AasArguments(const AasParameters& record);

// Step numbers: each names the step that follows the program just ended.
enum AasStep : int {
  kAasAfterGenerator = 4,
  kAasAfterCondition = 0,
  kAasAfterVariance = 5,
  kAasAfterHeterosis = 3,
  kAasAfterCovariance = 2,
  kAasAfterSeedAgronomy = 1,
};

ChainAction AasChainAfter(const AasParameters& record, const AasEngines& engines, int step);

class AasModel : public Model {
 public:
  // `kind` is the Method menu identifier less 129.
  explicit AasModel(int kind);

  void SetParameters(std::unique_ptr<Parameters> record) override;
  void Start() override;

  int GetKind() const { return kind; }

 protected:
  void BuildArguments() override;
  void OnStepDone(int step) override;
  void WriteReportExtra(wxTextOutputStream&) override {}

 private:
  const AasParameters* aasParameters = nullptr;
  const int kind;
  const MethodRow* method;  // none for a kind without a menu item
};

}  // namespace marl
