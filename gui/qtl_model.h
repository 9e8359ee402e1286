#pragma once
// The model of the QTL Data method: the QTL generator, then the QTL-by-
// environment engine, the by-step and the final-trait conditional engines,
// each when its option is set.

#include "model.h"

namespace marl {

// The five tokens every program of the chain gets.
ProgramArguments QTLArguments(const QTLParameters& record);

// Step numbers: each names the step that follows the program just ended.
enum QtlStep : int {
  kQtlAfterGenerator = 2,
  kQtlAfterGeVar = 3,
  kQtlAfterConditionStep = 1,
  kQtlAfterConditionFinal = 0,
};

// The generator's name as the chain starts it; its file is "qtl".
inline constexpr const char* kQtlGenerator = "QTL";

ChainAction QtlChainAfter(const QTLParameters& record, int step);

class QTLModel : public Model {
 public:
  void SetParameters(std::unique_ptr<Parameters> record) override;
  void Start() override;

 protected:
  void BuildArguments() override;
  void OnStepDone(int step) override;
  void WriteReportExtra(wxTextOutputStream&) override {}

 private:
  const QTLParameters* qtlParameters = nullptr;
};

}  // namespace marl
