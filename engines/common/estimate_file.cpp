/*
 * Stores float records of one fixed length and finds them by byte position: with 5 floats of 4
 * bytes, record 3 starts at byte 60. Both ways of writing flush at once.
 */
#include "engines/common/estimate_file.h"

#include <cassert>
#include <cmath>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

FloatRecordFile::FloatRecordFile(CheckedFile file, int recordLength) : file_(std::move(file)), length_(recordLength) {}

void FloatRecordFile::append(const FloatVector1& record) {
  // The file is written from element 0 for length_ floats, so a vector with another lower bound or
  // fewer elements would break the layout.
  assert(record.lo() == 0 && record.size() >= length_);
  file_.seekEnd();
  file_.writeFloats(record.begin(), static_cast<std::size_t>(length_));
  file_.flush();
}

void FloatRecordFile::write(long long index, const FloatVector1& record) {
  assert(record.lo() == 0 && record.size() >= length_);
  file_.seek(static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(length_) * sizeof(float));
  file_.writeFloats(record.begin(), static_cast<std::size_t>(length_));
  file_.flush();
}

void FloatRecordFile::read(long long index, FloatVector1& record) {
  assert(record.lo() == 0 && record.size() >= length_);
  file_.seek(index * length_ * static_cast<long long>(sizeof(float)));
  file_.readFloats(record.begin(), static_cast<std::size_t>(length_));
  // The check runs after the copy, so record has already been overwritten when this throws.
  for (int i = 0; i < length_; ++i)
    if (!std::isfinite(record[i]))
      throw RunError(formatText("%s holds a value that is not a number (record %lld). Quit Analysis! \n",
                                file_.path().c_str(), index + 1));
}

// Integer division leaves out an incomplete record at the end.
long long FloatRecordFile::recordCount() { return file_.size() / (length_ * static_cast<long long>(sizeof(float))); }

}  // namespace marl
