/*
 * Maps a parameter record to the command line and the program order of a TestR or TreatR run.
 * BuildArguments turns the stored record into one argument set, Start launches the generator, and
 * after each program OnStepDone asks RegTrialRChainAfter what follows. Without a record of the
 * right type the arguments stay empty, TreatR's generator is started and the summary follows it.
 */
#include "trial_r_model.h"

#include "data_file_name.h"
#include "method_table.h"

namespace marl {

// The variance and covariance flags are not passed on: they only decide, in RegTrialRChainAfter,
// which programs run.
ProgramArguments RegTrialRArguments(const RegTrialR_Parameters& record) {
  wxASSERT_MSG(record.dataFileName, "the main frame sets the data file before the model gets the record");
  const DataFileName& data = *record.dataFileName;
  TrialRChainArguments chain;
  chain.language = ChainLanguage(record);
  chain.dataPath = data.GetProfiledPath().utf8_string();
  // Every value but 0 is written as 1: an unselected choice (-1) counts as
  // "Fixed" and "LUP".
  chain.genotypeFixed = record.genotype != 0 ? 1 : 0;
  chain.jackknifeNumber = record.jackknifeNumber;
  chain.prediction = record.predictionMethod != 0 ? 1 : 0;
  return ProgramArguments(formatChainArguments(chain));
}

namespace {

// The label of the TestR (kind 1) or TreatR item.
const char* ItemLabel(int kind) { return kind == 1 ? "TestR" : "TreatR"; }

}  // namespace

const char* RegTrialRGenerator(int kind) { return ChainProgramName(ItemLabel(kind), ChainRole::Generator); }

// With both flags set the steps run 1, 2, 0: generator, variance, covariance, summary. Covariance
// without variance has no effect, because step 1 then goes straight to the summary.
ChainAction RegTrialRChainAfter(const RegTrialR_Parameters& record, int step) {
  switch (step) {
    case kTrialRAfterGenerator:
      return record.variance ? ChainAction::Run(ChainProgramName(ItemLabel(record.kind), ChainRole::Variance), kTrialRAfterVariance)
                             : ChainAction::Summary();
    case kTrialRAfterVariance:
      return record.covariance
                 ? ChainAction::Run(ChainProgramName(ItemLabel(record.kind), ChainRole::Covariance), kTrialRAfterCovariance)
                 : ChainAction::Summary();
    case kTrialRAfterCovariance:
      return ChainAction::Summary();
    default:
      return ChainAction{};
  }
}

void RegTrialR_Model::SetParameters(std::unique_ptr<Parameters> record) {
  // The cast must precede the move, which empties record. The pointer owns nothing and is null for
  // another record type.
  regTrialRParameters = dynamic_cast<const RegTrialR_Parameters*>(record.get());
  Model::SetParameters(std::move(record));
}

void RegTrialR_Model::BuildArguments() {
  arguments = regTrialRParameters ? RegTrialRArguments(*regTrialRParameters) : ProgramArguments();
}

void RegTrialR_Model::Start() {
  MarkRunning();
  Execute(RegTrialRGenerator(regTrialRParameters ? regTrialRParameters->kind : 2), kTrialRAfterGenerator);
}

void RegTrialR_Model::OnStepDone(int step) {
  Follow(regTrialRParameters ? RegTrialRChainAfter(*regTrialRParameters, step) : ChainAction::Summary());
}

}  // namespace marl
