#pragma once
// Dense double-precision linear algebra on tiles, over an optimised BLAS and
// LAPACK called one thread per call.
//
// Matrices are column-major with a leading dimension. Each routine splits
// its work into tiles of a fixed size and hands the tiles to threads
// (shared_work.h); every tile is computed by the same BLAS calls on the same
// data whatever thread takes it, so the results are the same, bit for bit,
// for any thread count.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace marl {

// Rows and columns of one tile.
inline constexpr int kTileSize = 256;

// Memory for large work arrays: an array of 2 MiB or more is mapped on its
// own and gives its pages back as soon as it is freed. A vector sized
// without a value is left uninitialised (its first writes touch its pages,
// on whatever threads write them); assign() and a given value fill as ever.
template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(allocateLarge(count * sizeof(T))); }
  void deallocate(T* p, std::size_t count) { releaseLarge(p, count * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const { return true; }
  static void* allocateLarge(std::size_t bytes);
  static void releaseLarge(void* p, std::size_t bytes);
};
using LargeVector = std::vector<double, LargeArrayAllocator<double>>;

// Column-major n x n doubles, uninitialised until written (zero() fills
// them on the threads that will use them).
struct SquareMatrix {
  int n = 0;
  LargeVector a;

  SquareMatrix() = default;
  explicit SquareMatrix(int size) : n(size), a(static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) {}
  void zero(int threads);
  double& at(int i, int j) { return a[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)]; }
  double at(int i, int j) const {
    return a[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)];
  }
  double* column(int j) { return a.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(n); }
  const double* column(int j) const { return a.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(n); }
  std::size_t bytes() const { return a.size() * sizeof(double); }
};

// The BLAS runs every call on the calling thread (the threads are ours).
void useCallingThreadBlas();

// Whether the BLAS may be called from several threads at once. OpenBLAS
// built without threads may not: called so, it gives wrong numbers.
bool blasTakesConcurrentCalls();

// Lower Cholesky factor of the symmetric positive definite n x n matrix whose
// lower triangle `a` holds, in place (the strict upper triangle is not
// read). False when a pivot is not positive.
bool choleskyLower(double* a, int n, int lda, int threads);

// (L L^T)^-1 from the lower Cholesky factor L, both triangles, into `out`
// (n x n, leading dimension ldo; must not overlap L).
void inverseFromCholesky(const double* l, int ldl, int n, double* out, int ldo, int threads);

// x y^T for x and y of n rows and k columns.
struct TallProduct {
  const double* x;
  int ldx;
  const double* y;
  int ldy;
  int k;
};

// a += the sum of the products, in their order, on the lower triangle of
// the n x n matrix a. With `from`, the lower triangle of a first becomes that
// of from[source[i]][source[j]] (and so does the upper part of the diagonal
// tiles; source increasing; null: the same rows and columns; `from` holds
// both triangles), each tile copied and updated while it is in cache.
void addProductsLower(double* a, int n, int lda, std::initializer_list<TallProduct> products, int threads,
                      const double* from = nullptr, int ldf = 0, const int* source = nullptr);

// c += x y^T for x (m x k) and y (n x k), by one BLAS call on the calling
// thread.
void multiplyTransposedInto(const double* x, int ldx, const double* y, int ldy, int m, int n, int k, double* c, int ldc);

// Copies the lower triangle into the upper one.
void mirrorLower(double* a, int n, int lda, int threads);

// c = a b (+ beta c) for a (m x k), b (k x cols), by row blocks of a.
void multiplyByRowBlocks(const double* a, int lda, int m, int k, const double* b, int ldb, int cols, double beta,
                         double* c, int ldc, int threads);

// c = a^T b for a (k x m) and b (k x cols), by blocks of 64 rows of c.
void multiplyTransposedLeft(const double* a, int lda, int k, int m, const double* b, int ldb, int cols, double* c,
                            int ldc, int threads);

// y = a x for the m x k matrix a, by row blocks.
void multiplyVector(const double* a, int lda, int m, int k, const double* x, double* y, int threads);

// Solves x l^T = b in place for the rows of b (m x n): b <- b l^-T, l lower
// n x n, by row blocks of b.
void solveRightLowerTransposed(const double* l, int ldl, int n, double* b, int ldb, int m, int threads);

// LU factors of the n x n matrix a without row exchanges, in place (unit
// lower L below the diagonal, U on and above it). Returns the number of
// leading pivots that were positive: n when every leading principal minor of
// a is positive. The factors are complete only then.
int luWithoutExchanges(double* a, int n, int lda, int threads);

// Solves (L U) x = b in place with the factors of luWithoutExchanges.
void luSolve(const double* lu, int n, int lda, double* b);

// Eigenvalues (ascending) and eigenvectors (columns of `vectors`) of the
// symmetric n x n matrix a (both triangles). False when LAPACK fails.
bool symmetricEigen(const std::vector<double>& a, int n, std::vector<double>& values, std::vector<double>& vectors);

}  // namespace marl
