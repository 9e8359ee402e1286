// The run of an engine on the lifecycle every console program follows
// (run_lifecycle.h): the frame's steps, in order, around the row's analysis.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine_core/gpu_probe.h"
#include "engines/common/engine_frame.h"
#include "engines/common/singular_value_log.h"
#include "engines/common/trait_file.h"
#include "engines/common/trial_fixed_model.h"
#include "run_support/folder_lock.h"
#include "run_support/replaced_file.h"
#include "run_support/run_lifecycle.h"
#include "run_support/run_paths.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

std::unique_ptr<JackknifeSamples> makeSamples(EngineRun& run, const EngineAnalysis& analysis) {
  switch (run.entry.jackknife) {
    case JackknifeKind::Block: return std::make_unique<BlockSamples>(run, analysis.covariancePairs());
    case JackknifeKind::None: return std::make_unique<FullDataSamples>(run, analysis.covariancePairs());
    case JackknifeKind::Cell: break;
  }
  return std::make_unique<CellSamples>(run, analysis.covariancePairs(), analysis.foldedCovariances());
}

// The chain's tokens, by the form of the program's command line, as the
// agronomy chain's (the analysed data the data file itself where the form
// has no other).
AasChainArguments parseArguments(EngineRun& run, int argc, char** argv) {
  const EngineRow& row = run.row;
  if (run.entry.form == ChainForm::Aas)
    return parseAasChainArguments(argc, argv, row.arguments.required, row.arguments.countError);
  AasChainArguments args;
  if (run.entry.form == ChainForm::Trial) {
    run.trial = parseTrialChainArguments(argc, argv, row.arguments.required, row.arguments.countError);
    if (run.trial.contrastCount < 0)
      throw RunError(formatText("The number of contrasts is %d. Quit Analysis! \n", run.trial.contrastCount));
    args.language = run.trial.language;
    args.dataPath = run.trial.dataPath;
    args.analysedPath = run.trial.dataPath;
    return args;
  }
  if (run.entry.form == ChainForm::TrialR) {
    const TrialRChainArguments trial =
        parseTrialRChainArguments(argc, argv, row.arguments.required, row.arguments.countError);
    args.language = trial.language;
    args.dataPath = trial.dataPath;
    args.analysedPath = trial.dataPath;
    args.groupSize = trial.jackknifeNumber;
    args.prediction = trial.prediction;
    return args;
  }
  const QtlChainArguments qtl = parseQtlChainArguments(argc, argv, row.arguments.required, row.arguments.countError);
  args.language = qtl.language;
  args.dataPath = qtl.dataPath;
  args.analysedPath = qtl.dataPath;
  args.conditionStep = qtl.conditionStep;
  return args;
}

// What the engines of a family read as their data: the analysed file itself,
// or the file beside it with this extension (the QTL table), and the reader
// that checks it against the model.
struct DataSource {
  const char* extension = nullptr;
  DataTable (*read)(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts) = readModelData;
};

DataSource dataSourceOf(ProgramFamily family) {
  if (family == ProgramFamily::Qtl) return {".QTL", readQtlTable};
  if (family == ProgramFamily::TrialRandom) return {nullptr, readTrialData};
  if (family == ProgramFamily::TrialFixed) return {nullptr, readTrialTitles};
  return {};
}

// The model file in the form the samples are built from: the fixed-model
// regional trials write a dialect of their own.
ModelFile readModelOf(ProgramFamily family, const std::string& text, const std::string& path) {
  if (family == ProgramFamily::TrialFixed) return incidenceForm(parseTrialFixedModel(text, path));
  return parseModelFile(text, path);
}

// Reads and checks every input; the samples are planned (and their count
// checked) once the model is known.
std::unique_ptr<JackknifeSamples> readCheckedInputs(EngineRun& run, EngineAnalysis& analysis,
                                                    std::string& modelDigest) {
  run.modelText = run.files.model.readRest();
  modelDigest = contentDigest(run.modelText);
  run.model = readModelOf(run.entry.family, run.modelText, run.files.model.path());
  run.files.model.close();
  analysis.readModel(run);
  std::unique_ptr<JackknifeSamples> samples = makeSamples(run, analysis);
  run.sampleCount = samples->count();
  run.data = dataSourceOf(run.entry.family).read(run.files.data, run.model, run.row.files.dataFit);
  analysis.readData(run);
  return samples;
}

// The trait file rebuilt from the checked data, under its temporary name.
ReplacedFile rewriteTraitFile(const EngineRun& run) {
  ReplacedFile trait(replaceExtension(run.dataPath(), ".DAT"));
  CheckedFile file(trait.temporaryPath(), "wb", run.row.files.openFailures.trait);
  writeTraitColumnFile(file, run.data);
  file.close();
  return trait;
}

// The run's outputs replace the earlier ones, all checks passed.
// The fingerprint of this run's chain files: what they are computed from.
ChainFingerprint runFingerprint(const EngineRun& run, const EngineAnalysis& analysis, const std::string& modelDigest,
                                const std::string& traitDigest) {
  const char* jackknife = run.entry.jackknife == JackknifeKind::Cell    ? "cell"
                          : run.entry.jackknife == JackknifeKind::Block ? "block"
                                                                        : "none";
  return {.family = std::string(familyName(run.entry.family)),
          .model = modelDigest,
          .data = fileDigest(run.files.data.path()),
          .traits = traitDigest,
          .jackknife = jackknife,
          .groupSize = run.entry.jackknife == JackknifeKind::Cell ? run.args.groupSize : 0,
          .samples = run.sampleCount,
          .traitCount = run.data.traitCount,
          .components = static_cast<int>(analysis.covariancePairs().size()) + run.model.randomTermCount + 1};
}

// No file the run reads or writes is one the run writes as well, scratch
// files of the working folder included; checked before anything is written.
void requireSeparateFiles(const EngineRow& row, const EngineRun& run, const std::string& dataPath) {
  if (!hasStemAndExtension(dataPath)) return;  // refused as it is opened
  // The data named on the command line, and the file read (the QTL table beside it).
  std::vector<std::string> inputs{run.dataPath(), dataPath, replaceExtension(dataPath, ".MAT")};
  std::vector<std::string> outputs;
  if (row.files.rewritesTraitFile)
    outputs.push_back(replaceExtension(run.dataPath(), ".DAT"));
  else
    inputs.push_back(replaceExtension(dataPath, ".DAT"));
  if (row.files.singularValueLog) outputs.push_back(run.args.summaryPath);
  for (const char* extension : {row.files.reportExtension, row.files.manyFixedLevelsReportExtension})
    if (extension) outputs.push_back(replaceExtension(run.dataPath(), extension));
  for (const std::string& name : chainFileNames()) outputs.push_back(name);
  requireOutputsApart(inputs, outputs);
}

void createScratchFiles(EngineRun& run) {
  const EngineScratch& scratch = run.row.scratch;
  int number = 2;
  for (const ChainFile* file : scratch.created) {
    const std::string failure = scratch.createFailure ? formatText(scratch.createFailure, number) : kMatrixFileFailure;
    ScratchFile(run.chain.claim(*file), ScratchFile::Mode::Create, failure, scratch.failureStream).close();
    if (scratch.createdLine) {
      std::fprintf(stderr, scratch.createdLine, number);
      std::fflush(stderr);
    }
    ++number;
  }
}

void removeScratch(EngineRun& run) {
  for (const ChainFile* file : run.row.scratch.removedAtEnd) run.chain.remove(*file);
}

// One run of an engine: the frame's steps.
class EngineSteps : public ProgramRun {
 public:
  EngineSteps(const EngineRow& row, const RegisteredProgram& entry) : row_(row), run_(row, entry) {}

  // The engines that read what another engine prepared invert nothing, and
  // report no device.
  void start(int, char**) override {
    if (!row_.scratch.readsPrepared) gpuStartupProtocol();
    std::fflush(stdout);
  }

  void readArguments(int argc, char** argv) override {
    run_.args = parseArguments(run_, argc, argv);
    setChinese(run_.args.chinese());
  }

  void readInputs() override {
    lockWorkingFolder();
    analysis_ = row_.makeAnalysis(row_);
    analysis_->greet();
    const std::string& analysed = run_.dataPath();
    // A data path without a stem and an extension names no file beside it.
    const char* dataExtension = dataSourceOf(run_.entry.family).extension;
    const std::string dataPath =
        dataExtension && hasStemAndExtension(analysed) ? replaceExtension(analysed, dataExtension) : analysed;
    requireSeparateFiles(row_, run_, dataPath);
    if (row_.files.singularValueLog) openSingularValueLog(run_.args.summaryPath);
    run_.files = openChainFiles(dataPath, !row_.files.rewritesTraitFile, row_.files.openFailures);
    samples_ = readCheckedInputs(run_, *analysis_, modelDigest_);
  }

  // The user's files are written under temporary names and replace the
  // earlier ones only when the run has ended well.
  void openOutputs() override {
    if (row_.files.rewritesTraitFile) outputs_.push_back(rewriteTraitFile(run_));
    const std::string traitDigest =
        fileDigest(row_.files.rewritesTraitFile ? outputs_.back().temporaryPath() : run_.files.trait.path());
    run_.chain = ChainFolder(runFingerprint(run_, *analysis_, modelDigest_, traitDigest), std::string(run_.entry.name),
                             run_.dataPath());
    samples_->openPrepared();
    createScratchFiles(run_);
    analysis_->openWorkFiles(run_);
  }

  void openReport() override {
    const bool manyFixedLevels = row_.files.manyFixedLevelsReportExtension && run_.model.environmentCount > 1;
    run_.reportPath = replaceExtension(
        run_.dataPath(), manyFixedLevels ? row_.files.manyFixedLevelsReportExtension : row_.files.reportExtension);
    outputs_.emplace_back(run_.reportPath);
    report_ = CheckedFile(outputs_.back().temporaryPath(), "w",
                          formatText(row_.files.reportOpenFailure, run_.reportPath.c_str()));
    run_.start = std::time(nullptr);
    analysis_->writeHead(run_, report_);
  }

  void work() override {
    analysis_->estimate(run_, *samples_);
    samples_.reset();
    analysis_->writeSections(run_, report_);
    if (*row_.texts.timeLine.english) {
      const double hours = std::difftime(std::time(nullptr), run_.start) / 3600.0;
      const std::string timeLine = formatText(row_.texts.timeLine.text().c_str(), hours);
      report_.write(timeLine);
      if (row_.texts.timeLineOnConsole)
        std::fputs((row_.texts.consoleTimeLine ? formatText(row_.texts.consoleTimeLine, hours) : timeLine).c_str(),
                   stderr);
    }
  }

  void closeFiles() override {
    report_.close();
    run_.files.trait.close();
    analysis_->closeWorkFiles();
  }

  std::vector<ReplacedFile*> outputs() override {
    std::vector<ReplacedFile*> outputs;
    for (ReplacedFile& output : outputs_) outputs.push_back(&output);
    return outputs;
  }

  void complete() override { printAnalysisCompleted(run_.reportPath, analysis_->closeHint()); }

  void cleanUp() override {
    removeScratch(run_);
    run_.chain.recordClaimed();
  }

 private:
  const EngineRow& row_;
  EngineRun run_;
  std::unique_ptr<EngineAnalysis> analysis_;
  std::unique_ptr<JackknifeSamples> samples_;
  std::string modelDigest_;
  std::vector<ReplacedFile> outputs_;
  CheckedFile report_;
};

}  // namespace

const std::string& EngineRun::dataPath() const {
  const bool conditional = entry.role == ChainRole::ConditionStep || entry.role == ChainRole::ConditionFinal;
  return conditional ? args.dataPath : args.analysedPath;
}

int EngineProgram::run(const RegisteredProgram& entry, int argc, char** argv) const {
  EngineSteps steps(row_, entry);
  return runLifecycle(entry, row_.profile, steps, argc, argv);
}

}  // namespace marl
