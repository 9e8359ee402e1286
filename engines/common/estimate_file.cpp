#include "estimate_file.h"

#include <cassert>

namespace marl {

FloatRecordFile::FloatRecordFile(CheckedFile file, int recordLength) : file_(std::move(file)), length_(recordLength) {}

void FloatRecordFile::append(const FloatVector1& record) {
  assert(record.lo() == 0 && record.size() >= length_);
  file_.seekEnd();
  file_.writeFloats(record.begin(), static_cast<std::size_t>(length_));
  file_.flush();
}

void FloatRecordFile::read(long long index, FloatVector1& record) {
  assert(record.lo() == 0 && record.size() >= length_);
  file_.seek(index * length_ * static_cast<long long>(sizeof(float)));
  file_.readFloats(record.begin(), static_cast<std::size_t>(length_));
}

long long FloatRecordFile::recordCount() { return file_.size() / (length_ * static_cast<long long>(sizeof(float))); }

}  // namespace marl
