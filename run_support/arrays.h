#pragma once
// One-based (or any-based) zero-filled arrays of 4-byte floats and ints.
//
// Every console program keeps its model in these: a vector addresses the
// indices lo..hi given at allocation, a matrix is a handle vector of separately
// allocated rows. Memory is zero-filled because callers accumulate into fresh
// arrays without clearing them. A failed allocation throws AllocationFailure
// (run_error.h) with the allocator's message.
//
// Index checks are on in debug builds (NDEBUG unset); release builds index
// directly.

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace marl {

// Allocation hook: calloc-like. Tests replace it to simulate exhaustion.
using AllocFunction = void* (*)(std::size_t count, std::size_t size);
void setAllocFunction(AllocFunction fn);  // nullptr restores calloc

namespace detail {
// Zero-filled block of `count` elements of `size` bytes (at least one element,
// so an empty range never looks like a failure). Ends the program with
// `failMessage` when the block cannot be had, including when nl..nh is not a
// range at all or its byte size does not fit in size_t.
void* allocBlock(long lo, long hi, std::size_t size, const char* failMessage);
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
}  // namespace detail

template <class T>
class Vector1 {
 public:
  Vector1() = default;
  Vector1(long lo, long hi, const char* failMessage)
      : data_(static_cast<T*>(detail::allocBlock(lo, hi, sizeof(T), failMessage))), lo_(lo), hi_(hi) {}

  T& operator[](long i) {
    assert(i >= lo_ && i <= hi_ && "index outside the array");
    return data_.get()[i - lo_];
  }
  const T& operator[](long i) const {
    assert(i >= lo_ && i <= hi_ && "index outside the array");
    return data_.get()[i - lo_];
  }

  long lo() const { return lo_; }
  long hi() const { return hi_; }
  long size() const { return hi_ - lo_ + 1; }
  bool empty() const { return hi_ < lo_; }
  // Contiguous elements lo..hi, for block writes and reads.
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size(); }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size(); }
  void fill(T v) {
    for (T& x : *this) x = v;
  }

 private:
  std::unique_ptr<T, detail::FreeDeleter> data_;
  long lo_ = 1;
  long hi_ = 0;
};

template <class T>
class Matrix1 {
 public:
  using Row = Vector1<T>;
  Matrix1() = default;

  // Rectangular: rows nrl..nrh, columns ncl..nch.
  Matrix1(long nrl, long nrh, long ncl, long nch, const char* fail1, const char* fail2) {
    allocHandles(nrl, nrh, fail1);
    constructRows([&](long i) { new (&handle(i)) Row(ncl, nch, fail2); });
  }
  // Ragged: rows 1..nrh, row i holding len[i] + 1 elements addressed ncl..ncl+len[i].
  Matrix1(long nrh, long ncl, const Vector1<int>& len, const char* fail1, const char* fail2) {
    allocHandles(1, nrh, fail1);
    constructRows([&](long i) { new (&handle(i)) Row(ncl, ncl + len[i], fail2); });
  }
  Matrix1(Matrix1&& o) noexcept { swap(o); }
  Matrix1& operator=(Matrix1&& o) noexcept {
    Matrix1 tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  Matrix1(const Matrix1&) = delete;
  Matrix1& operator=(const Matrix1&) = delete;
  ~Matrix1() {
    if (!rows_) return;
    for (long i = rlo_; i <= rhi_; ++i) handle(i).~Row();
    std::free(rows_);
  }

  Row& operator[](long i) {
    assert(i >= rlo_ && i <= rhi_ && "row outside the matrix");
    return rows_[i - rlo_];
  }
  const Row& operator[](long i) const {
    assert(i >= rlo_ && i <= rhi_ && "row outside the matrix");
    return rows_[i - rlo_];
  }
  long rowLo() const { return rlo_; }
  long rows() const { return rhi_ - rlo_ + 1; }

 private:
  void allocHandles(long nrl, long nrh, const char* fail1) {
    rows_ = static_cast<Row*>(detail::allocBlock(nrl, nrh, sizeof(Row), fail1));
    rlo_ = nrl;
    rhi_ = nrh;
  }
  Row& handle(long i) { return rows_[i - rlo_]; }
  // A row whose allocation fails (the run ends through its way out) leaves
  // no earlier row behind.
  template <class Make>
  void constructRows(const Make& make) {
    long i = rlo_;
    try {
      for (; i <= rhi_; ++i) make(i);
    } catch (...) {
      for (long k = rlo_; k < i; ++k) handle(k).~Row();
      std::free(rows_);
      rows_ = nullptr;
      throw;
    }
  }
  void swap(Matrix1& o) noexcept {
    std::swap(rows_, o.rows_);
    std::swap(rlo_, o.rlo_);
    std::swap(rhi_, o.rhi_);
  }
  Row* rows_ = nullptr;
  long rlo_ = 1;
  long rhi_ = 0;
};

using FloatVector1 = Vector1<float>;
using DoubleVector1 = Vector1<double>;  // running sums kept at full width
using IntVector1 = Vector1<int>;
using FloatMatrix1 = Matrix1<float>;
using IntMatrix1 = Matrix1<int>;

// A failed allocation says "allocation failure in dvector()" (floatVector,
// doubleVector) or "... in dmatrix()" (floatMatrix): the fatal messages keep
// the allocator names their users know.
FloatVector1 floatVector(long nl, long nh);
DoubleVector1 doubleVector(long nl, long nh);
IntVector1 ivector(long nl, long nh);
FloatMatrix1 floatMatrix(long nrl, long nrh, long ncl, long nch);
IntMatrix1 imatrix(long nrl, long nrh, long ncl, long nch);
// Ragged form: rows 1..nrh, row i addressed ncl..ncl + len[i].
IntMatrix1 imatrix(long nrh, long ncl, const IntVector1& len);

}  // namespace marl
