#include "engine_core/tiled_algebra.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "engine_core/shared_work.h"

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t, std::size_t,
            std::size_t, std::size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a, const int* lda,
            double* x, const int* incx, std::size_t, std::size_t, std::size_t);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info, std::size_t, std::size_t);
// Present in OpenBLAS only; absent (null) with the reference BLAS.
void openblas_set_num_threads(int) __attribute__((weak));
int openblas_get_parallel(void) __attribute__((weak));
void blas_thread_shutdown_(void) __attribute__((weak));
}

namespace marl {
namespace {

std::size_t offset(int i, int j, int ld) {
  return static_cast<std::size_t>(j) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(i);
}

int tileCount(int n) { return (n + kTileSize - 1) / kTileSize; }
int tileStart(int t) { return t * kTileSize; }
int tileSize(int t, int n) { return std::min(kTileSize, n - t * kTileSize); }

// The lower tiles (i >= j) of a grid of `tiles` x `tiles`, in row order.
std::vector<std::pair<int, int>> lowerTiles(int tiles) {
  std::vector<std::pair<int, int>> list;
  for (int i = 0; i < tiles; ++i)
    for (int j = 0; j <= i; ++j) list.emplace_back(i, j);
  return list;
}

}  // namespace

namespace {

// Arrays of this size and more are mapped on their own (see allocateLarge).
constexpr std::size_t kMappedAlone = std::size_t{2} << 20;

// The sanitizer watches what malloc gives: under it every array comes from there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapsArrays = false;
#else
constexpr bool kMapsArrays = true;
#endif

}  // namespace

template <class T>
void* LargeArrayAllocator<T>::allocateLarge(std::size_t bytes) {
  if (bytes < kMappedAlone || !kMapsArrays) {
    void* p = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Mapped on its own, so that freeing it gives its pages back at once, on
  // the thread that frees it, rather than leaving them in the allocator's
  // arenas for the single-threaded teardown at the process's end.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

template <class T>
void LargeArrayAllocator<T>::releaseLarge(void* p, std::size_t bytes) {
  if (bytes < kMappedAlone || !kMapsArrays)
    std::free(p);
  else
    munmap(p, bytes);
}

template struct LargeArrayAllocator<double>;

void SquareMatrix::zero(int threads) {
  forEachItem(n, threads, [&](int j) { std::fill(column(j), column(j) + n, 0.0); });
}

void useCallingThreadBlas() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One thread per call, and OpenBLAS's own threads, which it starts as it
    // is loaded and which would spin beside the engine's, ended.
    if (openblas_set_num_threads) openblas_set_num_threads(1);
    if (blas_thread_shutdown_) blas_thread_shutdown_();
  });
}

bool blasTakesConcurrentCalls() {
  // 0: OpenBLAS without threads; 1 and 2: with its own threads or OpenMP.
  return !openblas_get_parallel || openblas_get_parallel() != 0;
}

namespace {

// As early as a program starts.
const bool kCallingThreadBlas = (useCallingThreadBlas(), true);

}  // namespace

bool choleskyLower(double* a, int n, int lda, int threads) {
  useCallingThreadBlas();
  const int tiles = tileCount(n);
  const double one = 1.0, minusOne = -1.0;
  for (int k = 0; k < tiles; ++k) {
    const int k0 = tileStart(k), kb = tileSize(k, n);
    int info = 0;
    dpotrf_("L", &kb, a + offset(k0, k0, lda), &lda, &info, 1);
    if (info != 0) return false;
    const int below = tiles - k - 1;
    if (below == 0) break;
    // The panel under the diagonal tile: A_ik <- A_ik L_kk^-T.
    forEachItem(below, threads, [&](int item) {
      const int i = k + 1 + item;
      const int i0 = tileStart(i), ib = tileSize(i, n);
      dtrsm_("R", "L", "T", "N", &ib, &kb, &one, a + offset(k0, k0, lda), &lda, a + offset(i0, k0, lda), &lda, 1, 1,
             1, 1);
    });
    // The trailing lower tiles: A_ij -= A_ik A_jk^T.
    const std::vector<std::pair<int, int>> trailing = lowerTiles(below);
    forEachItem(static_cast<int>(trailing.size()), threads, [&](int item) {
      const int i = k + 1 + trailing[static_cast<std::size_t>(item)].first;
      const int j = k + 1 + trailing[static_cast<std::size_t>(item)].second;
      const int i0 = tileStart(i), ib = tileSize(i, n), j0 = tileStart(j), jb = tileSize(j, n);
      if (i == j)
        dsyrk_("L", "N", &ib, &kb, &minusOne, a + offset(i0, k0, lda), &lda, &one, a + offset(i0, i0, lda), &lda, 1, 1);
      else
        dgemm_("N", "T", &ib, &jb, &kb, &minusOne, a + offset(i0, k0, lda), &lda, a + offset(j0, k0, lda), &lda, &one,
               a + offset(i0, j0, lda), &lda, 1, 1);
    });
  }
  return true;
}

void inverseFromCholesky(const double* l, int ldl, int n, double* out, int ldo, int threads) {
  useCallingThreadBlas();
  const double one = 1.0;
  // Column block J of the inverse on and below the diagonal needs only the
  // trailing factor L[j0:, j0:]: solve L y = e, then L^T x = y. The blocks
  // are narrow, so that the first (and largest) ones do not hold up the rest.
  constexpr int kColumns = 64;
  forEachItem((n + kColumns - 1) / kColumns, threads, [&](int J) {
    const int j0 = J * kColumns, jb = std::min(kColumns, n - j0), m = n - j0;
    double* x = out + offset(j0, j0, ldo);
    for (int c = 0; c < jb; ++c)
      for (int r = 0; r < m; ++r) x[offset(r, c, ldo)] = r == c ? 1.0 : 0.0;
    const double* sub = l + offset(j0, j0, ldl);
    dtrsm_("L", "L", "N", "N", &m, &jb, &one, sub, &ldl, x, &ldo, 1, 1, 1, 1);
    dtrsm_("L", "L", "T", "N", &m, &jb, &one, sub, &ldl, x, &ldo, 1, 1, 1, 1);
  });
  mirrorLower(out, n, ldo, threads);
}

void addProductsLower(double* a, int n, int lda, std::initializer_list<TallProduct> products, int threads,
                      const double* from, int ldf, const int* source) {
  if (n <= 0) return;
  useCallingThreadBlas();
  const double one = 1.0;
  const std::vector<std::pair<int, int>> tiles = lowerTiles(tileCount(n));
  forEachItem(static_cast<int>(tiles.size()), threads, [&](int item) {
    const int i = tiles[static_cast<std::size_t>(item)].first, j = tiles[static_cast<std::size_t>(item)].second;
    const int i0 = tileStart(i), ib = tileSize(i, n), j0 = tileStart(j), jb = tileSize(j, n);
    // The whole tile is copied (a diagonal tile's upper part too): its
    // first touch is then a write, not a read of pages the product then
    // writes.
    for (int c = j0; from && c < j0 + jb; ++c) {
      const double* column = from + offset(0, source ? source[c] : c, ldf);
      double* to = a + offset(0, c, lda);
      if (source)
        for (int r = i0; r < i0 + ib; ++r) to[r] = column[source[r]];
      else
        std::memcpy(to + i0, column + i0, static_cast<std::size_t>(ib) * sizeof(double));
    }
    for (const TallProduct& p : products)
      if (p.k > 0)
        dgemm_("N", "T", &ib, &jb, &p.k, &one, p.x + i0, &p.ldx, p.y + j0, &p.ldy, &one, a + offset(i0, j0, lda), &lda, 1,
               1);
  });
}

void multiplyTransposedInto(const double* x, int ldx, const double* y, int ldy, int m, int n, int k, double* c, int ldc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  useCallingThreadBlas();
  const double one = 1.0;
  dgemm_("N", "T", &m, &n, &k, &one, x, &ldx, y, &ldy, &one, c, &ldc, 1, 1);
}

void mirrorLower(double* a, int n, int lda, int threads) {
  // Blocks of 64 x 64 so that the strided reads of the lower triangle stay in cache.
  constexpr int kBlock = 64;
  const int blocks = (n + kBlock - 1) / kBlock;
  forEachItem(blocks, threads, [&](int J) {
    const int j0 = J * kBlock, j1 = std::min(n, j0 + kBlock);
    for (int i0 = 0; i0 <= j0; i0 += kBlock) {
      const int i1 = std::min(n, i0 + kBlock);
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < std::min(i1, j); ++i) a[offset(i, j, lda)] = a[offset(j, i, lda)];
    }
  });
}

void multiplyByRowBlocks(const double* a, int lda, int m, int k, const double* b, int ldb, int cols, double beta,
                         double* c, int ldc, int threads) {
  if (m <= 0 || cols <= 0) return;
  useCallingThreadBlas();
  const double one = 1.0;
  forEachItem(tileCount(m), threads, [&](int I) {
    const int i0 = tileStart(I), ib = tileSize(I, m);
    if (k <= 0) {
      for (int j = 0; j < cols; ++j)
        for (int i = i0; i < i0 + ib; ++i) c[offset(i, j, ldc)] = beta == 0.0 ? 0.0 : beta * c[offset(i, j, ldc)];
      return;
    }
    dgemm_("N", "N", &ib, &cols, &k, &one, a + i0, &lda, b, &ldb, &beta, c + i0, &ldc, 1, 1);
  });
}

void multiplyTransposedLeft(const double* a, int lda, int k, int m, const double* b, int ldb, int cols, double* c,
                            int ldc, int threads) {
  if (m <= 0 || cols <= 0) return;
  useCallingThreadBlas();
  constexpr int kBlock = 64;
  const double one = 1.0, zero = 0.0;
  forEachItem((m + kBlock - 1) / kBlock, threads, [&](int I) {
    const int i0 = I * kBlock, ib = std::min(kBlock, m - i0);
    if (k <= 0) {
      for (int j = 0; j < cols; ++j) std::fill(c + offset(i0, j, ldc), c + offset(i0, j, ldc) + ib, 0.0);
      return;
    }
    dgemm_("T", "N", &ib, &cols, &k, &one, a + offset(0, i0, lda), &lda, b, &ldb, &zero, c + i0, &ldc, 1, 1);
  });
}

void multiplyVector(const double* a, int lda, int m, int k, const double* x, double* y, int threads) {
  if (m <= 0) return;
  useCallingThreadBlas();
  const double one = 1.0, zero = 0.0;
  const int inc = 1;
  forEachItem(tileCount(m), threads, [&](int I) {
    const int i0 = tileStart(I), ib = tileSize(I, m);
    if (k <= 0) {
      std::fill(y + i0, y + i0 + ib, 0.0);
      return;
    }
    dgemv_("N", &ib, &k, &one, a + i0, &lda, x, &inc, &zero, y + i0, &inc, 1);
  });
}

void solveRightLowerTransposed(const double* l, int ldl, int n, double* b, int ldb, int m, int threads) {
  if (m <= 0 || n <= 0) return;
  useCallingThreadBlas();
  const double one = 1.0;
  forEachItem(tileCount(m), threads, [&](int I) {
    const int i0 = tileStart(I), ib = tileSize(I, m);
    dtrsm_("R", "L", "T", "N", &ib, &n, &one, l, &ldl, b + i0, &ldb, 1, 1, 1, 1);
  });
}

int luWithoutExchanges(double* a, int n, int lda, int threads) {
  useCallingThreadBlas();
  const int tiles = tileCount(n);
  const double one = 1.0, minusOne = -1.0;
  for (int k = 0; k < tiles; ++k) {
    const int k0 = tileStart(k), kb = tileSize(k, n);
    // The diagonal tile, element by element.
    for (int p = k0; p < k0 + kb; ++p) {
      const double pivot = a[offset(p, p, lda)];
      if (!(pivot > 0.0)) return p;
      for (int i = p + 1; i < k0 + kb; ++i) a[offset(i, p, lda)] /= pivot;
      for (int j = p + 1; j < k0 + kb; ++j) {
        const double u = a[offset(p, j, lda)];
        if (u == 0.0) continue;
        for (int i = p + 1; i < k0 + kb; ++i) a[offset(i, j, lda)] -= a[offset(i, p, lda)] * u;
      }
    }
    const int rest = tiles - k - 1;
    if (rest == 0) break;
    // The row panel U_kj = L_kk^-1 A_kj and the column panel L_ik = A_ik U_kk^-1.
    forEachItem(2 * rest, threads, [&](int item) {
      const int t = k + 1 + item / 2;
      const int t0 = tileStart(t), tb = tileSize(t, n);
      if (item % 2 == 0)
        dtrsm_("L", "L", "N", "U", &kb, &tb, &one, a + offset(k0, k0, lda), &lda, a + offset(k0, t0, lda), &lda, 1, 1,
               1, 1);
      else
        dtrsm_("R", "U", "N", "N", &tb, &kb, &one, a + offset(k0, k0, lda), &lda, a + offset(t0, k0, lda), &lda, 1, 1,
               1, 1);
    });
    forEachItem(rest * rest, threads, [&](int item) {
      const int i = k + 1 + item / rest, j = k + 1 + item % rest;
      const int i0 = tileStart(i), ib = tileSize(i, n), j0 = tileStart(j), jb = tileSize(j, n);
      dgemm_("N", "N", &ib, &jb, &kb, &minusOne, a + offset(i0, k0, lda), &lda, a + offset(k0, j0, lda), &lda, &one,
             a + offset(i0, j0, lda), &lda, 1, 1);
    });
  }
  return n;
}

void luSolve(const double* lu, int n, int lda, double* b) {
  if (n <= 0) return;
  useCallingThreadBlas();
  const int inc = 1;
  dtrsv_("L", "N", "U", &n, lu, &lda, b, &inc, 1, 1, 1);
  dtrsv_("U", "N", "N", &n, lu, &lda, b, &inc, 1, 1, 1);
}

bool symmetricEigen(const std::vector<double>& a, int n, std::vector<double>& values, std::vector<double>& vectors) {
  values.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  vectors = a;
  if (n <= 0) return true;
  useCallingThreadBlas();
  int lwork = -1, info = 0;
  double query = 0;
  dsyev_("V", "L", &n, vectors.data(), &n, values.data(), &query, &lwork, &info, 1, 1);
  if (info != 0) return false;
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dsyev_("V", "L", &n, vectors.data(), &n, values.data(), work.data(), &lwork, &info, 1, 1);
  return info == 0;
}

}  // namespace marl
