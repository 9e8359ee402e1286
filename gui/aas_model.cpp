/*
 * Turns the parameter record into the one argument list of the chain and chooses the next program
 * whenever one ends. Start launches the generator; after that OnStepDone asks AasChainAfter, whose
 * answer carries both the engine to run and the step number to come back with, until it answers
 * with the summary.
 */
#include "aas_model.h"

#include "data_file_name.h"

namespace marl {

ProgramArguments AasArguments(const AasParameters& record) {
  wxASSERT_MSG(record.dataFileName, "the main frame sets the data file before the model gets the record");
  const DataFileName& data = *record.dataFileName;
  const wxString folder = data.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  // For a data file wheat.txt in /d/ the stem is /d/wheat. With condition 1 and condition type 1
  // the chain gets /d/wheat.pfd as data, /d/wheat.COF as analysed data and /d/latent.marl as
  // summary.
  const wxString stem = folder + data.GetName();
  // The data the engines after the conditional step analyse.
  const wxString analysed = record.condition == 0 ? ".pfd" : record.conditionType == 0 ? ".COS" : ".COF";

  AasChainArguments chain;
  chain.language = ChainLanguage(record);
  chain.dataPath = (stem + ".pfd").utf8_string();
  chain.blockEffect = record.blockEffect ? 1 : 0;
  chain.cellJackknife = record.jackknifeKind != 0 ? 1 : 0;
  chain.groupSize = static_cast<int>(record.jackknifeNumber);
  chain.prediction = record.predictionMethod != 0 ? 1 : 0;
  chain.seedTraits = record.seedTraits;
  chain.seedMaternalCov = record.seedMaternalCov ? 1 : 0;
  chain.conditionStep = record.conditionStep;
  chain.analysedPath = (stem + analysed).utf8_string();
  chain.summaryPath = (folder + "latent.marl").utf8_string();
  return ProgramArguments(formatChainArguments(chain));
}

ChainAction AasChainAfter(const AasParameters& record, const AasEngines& engines, int step) {
  const int jackknife = record.jackknifeKind != 0 ? 1 : 0;  // the cell jackknife, else the block one
  const auto run = ChainAction::Run;
  const ChainAction summary = ChainAction::Summary();
  // A step whose option is off goes straight on to the test of the next one.
  switch (step) {
    // The step numbers do not follow the running order; the order of the cases does, and the
    // fallthroughs depend on it.
    case kAasAfterGenerator:
      // Correlation comes first and ends the chain after its one engine, whatever other options
      // the record has set.
      if (record.correlationWithAgronomy) return run(engines.seedAgronomy, kAasAfterSeedAgronomy);
      if (record.condition != 0) return run(engines.condition[record.conditionType != 0 ? 1 : 0], kAasAfterCondition);
      [[fallthrough]];
    case kAasAfterCondition:
      if (record.variance) {
        // The contribution engine replaces the variance engine only under the cell jackknife;
        // condition 2 with the block jackknife still runs variance[0].
        const bool contribution = record.condition == 2 && jackknife == 1;
        return run(contribution ? engines.contribution : engines.variance[jackknife], kAasAfterVariance);
      }
      [[fallthrough]];
    case kAasAfterVariance:
      if (record.heterosis) return run(engines.heterosis[jackknife], kAasAfterHeterosis);
      [[fallthrough]];
    case kAasAfterHeterosis:
      if (record.covariance) return run(engines.covariance[jackknife], kAasAfterCovariance);
      return summary;
    case kAasAfterCovariance:
    case kAasAfterSeedAgronomy:
      return summary;
    default:
      // An unknown step gets a default action, not the summary.
      return ChainAction{};
  }
}

AasModel::AasModel(int kind) : kind(kind), method(FindAasMethod(kind)) {}

void AasModel::SetParameters(std::unique_ptr<Parameters> record) {
  // Taken before the move, which leaves the record pointer empty. It does not own the record and
  // is null for a record of another family, which the later methods test for.
  aasParameters = dynamic_cast<const AasParameters*>(record.get());
  Model::SetParameters(std::move(record));
}

void AasModel::BuildArguments() {
  arguments = aasParameters ? AasArguments(*aasParameters) : ProgramArguments();
}

void AasModel::Start() {
  MarkRunning();
  // A kind without a menu item has no generator: "Can not execute".
  Execute(method ? method->generator : "", kAasAfterGenerator);
}

void AasModel::OnStepDone(int step) {
  // Without a record of this family there is no option to test.
  Follow(aasParameters && method ? AasChainAfter(*aasParameters, *method->engines, step) : ChainAction::Summary());
}

}  // namespace marl
