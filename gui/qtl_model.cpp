#include "qtl_model.h"

#include "data_file_name.h"
#include "method_table.h"

namespace marl {

ProgramArguments QTLArguments(const QTLParameters& record) {
  wxASSERT_MSG(record.dataFileName, "the main frame sets the data file before the model gets the record");
  const DataFileName& data = *record.dataFileName;
  QtlChainArguments chain;
  chain.language = ChainLanguage(record);
  chain.dataPath = data.GetProfiledPath().utf8_string();
  chain.environmentEffect = record.environmentEffect ? 1 : 0;
  chain.blockEffect = record.blockEffect ? 1 : 0;
  // The spin's value even with "Condition Step" off: the other programs ignore it.
  chain.conditionStep = record.conditionStep;
  return ProgramArguments(formatChainArguments(chain));
}

namespace {

// The label of the QTL Data item in the program registry.
constexpr const char* kQtlItem = "QTL Data";

}  // namespace

ChainAction QtlChainAfter(const QTLParameters& record, int step) {
  // A step whose option is off goes straight on to the test of the next one.
  switch (step) {
    case kQtlAfterGenerator:
      if (record.geVar) return ChainAction::Run(ChainProgramName(kQtlItem, ChainRole::Variance), kQtlAfterGeVar);
      [[fallthrough]];
    case kQtlAfterGeVar:
      if (record.conditionStepOn)
        return ChainAction::Run(ChainProgramName(kQtlItem, ChainRole::ConditionStep), kQtlAfterConditionStep);
      [[fallthrough]];
    case kQtlAfterConditionStep:
      if (record.conditionFinal)
        return ChainAction::Run(ChainProgramName(kQtlItem, ChainRole::ConditionFinal), kQtlAfterConditionFinal);
      return ChainAction::Summary();
    case kQtlAfterConditionFinal:
      return ChainAction::Summary();
    default:
      return ChainAction{};
  }
}

void QTLModel::SetParameters(std::unique_ptr<Parameters> record) {
  qtlParameters = dynamic_cast<const QTLParameters*>(record.get());
  Model::SetParameters(std::move(record));
}

void QTLModel::BuildArguments() { arguments = qtlParameters ? QTLArguments(*qtlParameters) : ProgramArguments(); }

void QTLModel::Start() {
  MarkRunning();
  Execute(kQtlGenerator, kQtlAfterGenerator);
}

void QTLModel::OnStepDone(int step) {
  Follow(qtlParameters ? QtlChainAfter(*qtlParameters, step) : ChainAction::Summary());
}

}  // namespace marl
