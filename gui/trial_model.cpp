/*
 * Runs the trial programs one after another. Start launches the generator, and whenever a step
 * ends OnStepDone asks RegTrialChainAfter for the next action: another engine with the text it is
 * to read, or the summary. The arguments, the input texts and the choice of the next step are free
 * functions of their parameters, so they work without a model; the model itself only keeps the
 * record and carries the actions out.
 */
#include "trial_model.h"

#include <cstdio>

#include "data_file_name.h"
#include "method_table.h"

namespace marl {
namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

ProgramArguments RegTrialArguments(const RegTrialParameters& record) {
  wxASSERT_MSG(record.dataFileName, "the main frame sets the data file before the model gets the record");
  const DataFileName& data = *record.dataFileName;
  TrialChainArguments chain;
  chain.language = ChainLanguage(record);
  chain.dataPath = data.GetProfiledPath().utf8_string();
  chain.ckTransformation = record.ckTransformation ? 1 : 0;
  chain.contrastCount = record.contrastCount();
  return ProgramArguments(formatChainArguments(chain));
}

std::string ContrastMatrixInput(const ContrastMatrix& contrasts, int varietyCount) {
  std::string text;
  for (const std::vector<int>& row : contrasts)
    for (int v = 1; v <= varietyCount; ++v) {
      // A row shorter than the varieties holds 0 for the rest.
      const std::size_t index = static_cast<std::size_t>(v - 1);
      text += std::to_string(index < row.size() ? row[index] : 0) + kLineEnd;
    }
  return text;
}

std::string TraitWeightInput(const std::vector<float>& weights, const ContrastMatrix& contrasts, int varietyCount) {
  std::string text;
  for (const float weight : weights) {
    // The longest float in "%f" takes 47 characters with its sign, so 64 are enough.
    char number[64];
    std::snprintf(number, sizeof number, "%f", static_cast<double>(weight));
    text += std::string(number) + kLineEnd;
  }
  return text + ContrastMatrixInput(contrasts, varietyCount);
}

namespace {

// The label of the Test (kind 1) or Treat item.
const char* ItemLabel(int kind) { return kind == 1 ? "Test" : "Treat"; }

}  // namespace

const char* RegTrialGenerator(int kind) { return ChainProgramName(ItemLabel(kind), ChainRole::Generator); }

// With both analyses chosen the steps come as 0, 2, 1: the numbers are identifiers, not an order.
// "Multiple Traits" without "Singular Trait" starts no engine, because the first case ends the
// chain.
TrialChainAction RegTrialChainAfter(const RegTrialParameters& record, int step) {
  // Unlike the other chains, "Singular Trait" off ends the run at once.
  switch (step) {
    case kTrialAfterGenerator:
      if (!record.singularTrait) return {ChainAction::Summary(), {}};
      return {ChainAction::Run(ChainProgramName(ItemLabel(record.kind), ChainRole::SingleTrait), kTrialAfterMulti),
              ContrastMatrixInput(record.singleContrasts, record.varietyCount)};
    case kTrialAfterMulti:
      if (!record.multipleTraits) return {ChainAction::Summary(), {}};
      return {ChainAction::Run(ChainProgramName(ItemLabel(record.kind), ChainRole::MultipleTraits), kTrialAfterWeighted),
              TraitWeightInput(record.weights, record.multiContrasts, record.varietyCount)};
    case kTrialAfterWeighted:
      return {ChainAction::Summary(), {}};
    default:
      return {};
  }
}

void RegTrialModel::SetParameters(std::unique_ptr<Parameters> record) {
  // Taken before the move, which leaves `record` empty. The pointer does not own the record, and
  // it is null when the record is of another type.
  regTrialParameters = dynamic_cast<const RegTrialParameters*>(record.get());
  Model::SetParameters(std::move(record));
}

void RegTrialModel::BuildArguments() {
  arguments = regTrialParameters ? RegTrialArguments(*regTrialParameters) : ProgramArguments();
}

void RegTrialModel::Start() {
  MarkRunning();
  // Without a trial record the Treat generator is started, and OnStepDone goes to the summary
  // after it.
  Execute(RegTrialGenerator(regTrialParameters ? regTrialParameters->kind : 2), kTrialAfterGenerator);
}

void RegTrialModel::OnStepDone(int step) {
  if (!regTrialParameters) return Follow(ChainAction::Summary());
  TrialChainAction next = RegTrialChainAfter(*regTrialParameters, step);
  if (next.action.kind == ChainAction::Kind::Run)
    ExecuteWithInput(next.action.program, next.action.nextStep, std::move(next.input));
  else
    Follow(next.action);
}

}  // namespace marl
