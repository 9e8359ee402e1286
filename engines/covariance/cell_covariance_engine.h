#pragma once
// The covariance engines over cell means, covcomp0C (MINQUE(0/1), seed model
// files) and covcomp1C (MINQUE(1)): for every pair of traits the covariance
// components by MINQUE, combined with both traits' variance components that
// the chain's variance engine left in "MATKVX.var", jackknifed over groups of
// consecutive records, and written as the covariance report (".COV").

namespace marl {

// What differs between the two programs.
struct CellCovarianceProgram {
  const char* name;
  bool seedModel;            // covariance components (argument 8), model code 2 read as 0,
                             // trait values from the data file instead of the trait file
  const char* fullRows;      // UQRow file of the full data
  const char* sampleRows;    // UQRow file of the jackknife samples
  const char* emptyScratch;  // created and left empty (nullptr: none)
  const char* crossFile;     // raw cross estimates: pair r on sample s at record r + s P
  bool deleteCrossFile;
  const char* jackLine;            // "Jac %d / %d..." on standard error
  bool announceFiles;              // confirms the estimate and cross files on standard error
  bool announceJackknifeEnd;       // "\n\nJackknifing Is Finished.\n\n"
  const char* pairLineBefore;      // "Cor %d & %d..." before a pair's section (nullptr: none)
  const char* pairLineAfter;       // ... or after it
  bool productTest;                // leaves out pairs whose cross products sum to about 0
};

extern const CellCovarianceProgram kCovcomp0C;
extern const CellCovarianceProgram kCovcomp1C;

// The whole run; returns the exit status.
int runCellCovarianceEngine(const CellCovarianceProgram& program, int argc, char** argv);

}  // namespace marl
