#include "aas_model.h"

#include "data_file_name.h"

namespace marl {

char AasEngineDigit(int kind) { return kind == 12 || (kind >= 14 && kind <= 19) ? '0' : '1'; }

wxString AasGenerator(int kind) {
  switch (kind) {
    case 1: return "cropgen_a";
    case 2: return "cropgen_ad";
    case 3: return "cropgen_adaa";
    case 4: return "cropgen_adm";
    case 5: return "cropgen_admp";
    case 6: return "cropgen_amc";
    case 9: return "herdgen_sex";
    case 10: return "herdgen_sexm";
    case 13: return "seedgen_adm3n";
    case 14: return "seedgen_goge";
    case 15: return "seedgen_diploid";
    case 16: return "seedgen_emb3n";
    case 17: return "seedgen_gogegm";
    case 18: return "seedgen_gogecgm";
    default: return wxString();
  }
}

ProgramArguments AasArguments(const AasParameters& record) {
  wxASSERT_MSG(record.dataFileName, "the main frame sets the data file before the model gets the record");
  const DataFileName& data = *record.dataFileName;
  const wxString folder = data.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  const wxString stem = folder + data.GetName();
  // The data the engines after the conditional step analyse.
  const wxString analysed = record.condition == 0 ? ".pfd" : record.conditionType == 0 ? ".COS" : ".COF";

  ProgramArguments arguments;
  arguments.AddText(record.language != 0 ? "E" : "C");
  arguments.AddPath(stem + ".pfd");
  arguments.AddFlag(record.blockEffect);
  arguments.AddFlag(record.jackknifeKind != 0);
  arguments.AddNumber(record.jackknifeNumber);
  arguments.AddFlag(record.predictionMethod != 0);
  arguments.AddNumber(record.seedTraits);
  arguments.AddFlag(record.seedMaternalCov);
  arguments.AddNumber(record.conditionStep);
  arguments.AddPath(stem + analysed);
  arguments.AddPath(folder + "latent.marl");
  return arguments;
}

ChainAction AasChainAfter(const AasParameters& record, char engineDigit, int step) {
  const wxString digit(engineDigit);
  const wxString jackknife = record.jackknifeKind != 0 ? "C" : "R";
  const auto run = [](const wxString& program, int nextStep) {
    return ChainAction{ChainAction::Kind::Run, program, nextStep};
  };
  const ChainAction summary{ChainAction::Kind::Summary, wxString(), 0};
  // A step whose option is off goes straight on to the test of the next one.
  switch (step) {
    case kAasAfterGenerator:
      if (record.correlationWithAgronomy) return run("seedagrocov", kAasAfterSeedAgronomy);
      if (record.condition != 0)
        return run("condit" + digit + (record.conditionType != 0 ? "F" : ""), kAasAfterCondition);
      [[fallthrough]];
    case kAasAfterCondition:
      if (record.variance) {
        const bool contribution = record.condition == 2 && record.jackknifeKind != 0;
        return run((contribution ? "contrib" : "vcomp") + digit + jackknife, kAasAfterVariance);
      }
      [[fallthrough]];
    case kAasAfterVariance:
      if (record.heterosis) return run("hetero" + digit + jackknife, kAasAfterHeterosis);
      [[fallthrough]];
    case kAasAfterHeterosis:
      if (record.covariance) return run("covcomp" + digit + jackknife, kAasAfterCovariance);
      return summary;
    case kAasAfterCovariance:
    case kAasAfterSeedAgronomy:
      return summary;
    default:
      return ChainAction{};
  }
}

AasModel::AasModel(int kind) : kind(kind), engineDigit(AasEngineDigit(kind)) {}

void AasModel::SetParameters(std::unique_ptr<Parameters> record) {
  aasParameters = dynamic_cast<const AasParameters*>(record.get());
  Model::SetParameters(std::move(record));
}

void AasModel::BuildArguments() {
  arguments = aasParameters ? AasArguments(*aasParameters) : ProgramArguments();
}

void AasModel::Start() {
  MarkRunning();
  Execute(AasGenerator(kind), kAasAfterGenerator);
}

void AasModel::OnStepDone(int step) {
  // Without a record of this family there is no option to test.
  const ChainAction action =
      aasParameters ? AasChainAfter(*aasParameters, engineDigit, step) : ChainAction{ChainAction::Kind::Summary, {}, 0};
  switch (action.kind) {
    case ChainAction::Kind::Run:
      Execute(action.program, action.nextStep);
      break;
    case ChainAction::Kind::Summary:
      WriteReportHeader();
      break;
    case ChainAction::Kind::Nothing:
      break;
  }
}

}  // namespace marl
