#pragma once
// Binary files of fixed-length float records: the estimate file of the cell
// or block jackknife (d + 1 floats, element 0 a placeholder, then the
// estimates of one trait on one sample) and the prediction records (J + T + 1
// floats, element 0 and the last T elements 0.0).

#include "engines/common/checked_file.h"
#include "run_support/arrays.h"

namespace marl {

class FloatRecordFile {
 public:
  FloatRecordFile() = default;
  // `recordLength` floats per record, the record's elements 0..recordLength - 1.
  FloatRecordFile(CheckedFile file, int recordLength);

  int recordLength() const { return length_; }
  const std::string& path() const { return file_.path(); }
  // Appends elements 0..recordLength - 1 of `record` (a vector from 0).
  void append(const FloatVector1& record);
  // Writes elements 0..recordLength - 1 of `record` as record `index`
  // (counted from 0); records before it that were never written read as 0.
  void write(long long index, const FloatVector1& record);
  // Reads record `index` (counted from 0) into elements 0.. of `record`; a
  // value that is not a finite number ends the run naming the file.
  void read(long long index, FloatVector1& record);
  long long recordCount();
  void close() { file_.close(); }

 private:
  CheckedFile file_;
  int length_ = 0;
};

// Record index of trait t (1-based) on sample s (0 the full data).
// Cell-jackknife files are sample-major, block-jackknife files trait-major.
inline long long cellRecordIndex(int sample, int trait, int traitCount) {
  return static_cast<long long>(sample) * traitCount + (trait - 1);
}
inline long long blockRecordIndex(int sample, int trait, int sampleCount) {
  return static_cast<long long>(trait - 1) * (sampleCount + 1) + sample;
}

}  // namespace marl
