// The CPU inverse of the variance matrix by Sherman-Morrison updates, one
// level after another from level L down to 1:
//   d = V^-1 z, s = z^T d, f_j = h / (h s + 1) d[j],
//   V^-1[j][i] <- V^-1[j][i] - f_j d[i] for i <= j, mirrored to [i][j].
// Every result must be the same float as that loop gives, so the order and
// width of every operation stay; what changes is how the matrix is walked.
//
// The matrix is kept in its lower triangle: the value of element {j, i}
// (j >= i) is the one the loop computes in row j. The levels are taken in
// blocks. For a block, the columns its levels read (their records) are copied
// out, and each level's d is formed from them, the copied columns being
// brought up to date level by level with the same operations as the matrix;
// then one pass over the rows applies every update of the block to a row
// before going on to the next row. A row so stays in cache for the whole
// block instead of the matrix being streamed once per level.
//
// The covariance update of the conditional engines adds alpha z_g z_h^T, one
// order at a time, to a matrix whose full (unsymmetric) inverse it keeps.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_core/ordered_work.h"
#include "engine_core/projection.h"
#include "engine_core/sum_width.h"

namespace marl {
namespace {

constexpr int kBlockLevels = 32;     // updates applied per pass over the rows
constexpr int kRowsPerThread = 256;  // fewer rows are not worth a thread

constexpr int kBlockColumns = 1024;  // columns copied out per block (more when one level needs them)

// One rank-one update: a level's records with their coefficients (none:
// every record with 1) and the prior of its term.
struct UpdateColumn {
  int count = 0;
  const IntVector1* records = nullptr;
  const FloatVector1* coefs = nullptr;
  float prior = 1.0f;
  int record(int k) const { return (*records)[k]; }
  float coef(int k) const { return coefs ? (*coefs)[k] : 1.0f; }
};

struct BlockUpdate {
  std::vector<float> d;  // 0..n, element 0 unused
  double factor = 0;     // h / (h s + 1) at the accumulator's width
};

template <class Acc>
class ShermanInverse {
 public:
  ShermanInverse(const RandomDesign& design, FloatMatrix1& vinv, int threads)
      : design_(design),
        v_(vinv),
        n_(design.n),
        threads_(std::max(1, std::min(threads, design.n / kRowsPerThread))),
        column_(static_cast<std::size_t>(design.n) + 1, -1) {}

  // The random levels L down to 1, then (when given) the fixed levels from
  // the last to the first with weight 1. Whether every denominator h s + 1
  // was positive.
  bool run(double skipThreshold, const FixedIncidence* fixed) {
    const float diagonal = static_cast<float>(1.0 / static_cast<double>(design_.errorPrior()));
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= i; ++j) v_[i][j] = i == j ? diagonal : 0.0f;
    std::vector<UpdateColumn> levels;  // in update order
    for (int t = design_.randomTermCount; t >= 1; --t) {  // terms own consecutive levels: this walks L down to 1
      const float prior = design_.priors[t];
      if (std::fabs(static_cast<double>(prior)) <= skipThreshold) continue;
      const LevelRange range = design_.termRange(t);
      for (int l = range.last; l >= range.first; --l)
        levels.push_back({design_.recordCount[l], &design_.records[l], &design_.coefs[l], prior});
    }
    if (fixed)
      for (int e = fixed->a; e >= 1; --e) levels.push_back({fixed->recordCount[e], &fixed->records[e], nullptr, 1.0f});
    for (std::size_t first = 0; first < levels.size();) {
      const std::size_t end = blockEnd(levels, first);
      runBlock(levels, first, end);
      first = end;
    }
    return positiveDenominators_;
  }

 private:
  // The end of the block that starts at `first`: at most kBlockLevels levels
  // whose records make at most kBlockColumns columns (one level at least).
  std::size_t blockEnd(const std::vector<UpdateColumn>& levels, std::size_t first) {
    std::vector<char> seen(static_cast<std::size_t>(n_) + 1, 0);
    int columns = 0;
    std::size_t end = first;
    while (end < levels.size() && end - first < kBlockLevels) {
      const UpdateColumn& level = levels[end];
      int added = 0;
      for (int k = 1; k <= level.count; ++k) added += !seen[static_cast<std::size_t>(level.record(k))];
      if (end > first && columns + added > kBlockColumns) break;
      for (int k = 1; k <= level.count; ++k) seen[static_cast<std::size_t>(level.record(k))] = 1;
      columns += added;
      ++end;
    }
    return end;
  }

  float at(int j, int r) const { return r <= j ? v_[j][r] : v_[r][j]; }

  void runBlock(const std::vector<UpdateColumn>& levels, std::size_t first, std::size_t end) {
    // The block's columns, each with the last update of the block that reads it.
    std::vector<int> records;
    std::vector<std::size_t> lastRead;
    for (std::size_t u = first; u < end; ++u) {
      const UpdateColumn& level = levels[u];
      for (int k = 1; k <= level.count; ++k) {
        const int r = level.record(k);
        int& c = column_[static_cast<std::size_t>(r)];
        if (c < 0) {
          c = static_cast<int>(records.size());
          records.push_back(r);
          lastRead.push_back(u);
        } else {
          lastRead[static_cast<std::size_t>(c)] = u;
        }
      }
    }
    const std::size_t width = records.size();
    // cols[(j - 1) * width + c] = element {j, records[c]}.
    std::vector<float> cols(static_cast<std::size_t>(n_) * width);
    for (int j = 1; j <= n_; ++j)
      for (std::size_t c = 0; c < width; ++c) cols[(static_cast<std::size_t>(j) - 1) * width + c] = at(j, records[c]);

    std::vector<BlockUpdate> updates;
    for (std::size_t u = first; u < end; ++u) {
      const UpdateColumn& level = levels[u];
      const int count = level.count;
      BlockUpdate update{std::vector<float>(static_cast<std::size_t>(n_) + 1, 0.0f), 0};
      std::vector<float>& d = update.d;
      for (int j = 1; j <= n_; ++j) {  // d = V^-1 z
        const float* row = cols.data() + (static_cast<std::size_t>(j) - 1) * width;
        Acc sum = 0;
        for (int k = 1; k <= count; ++k) sum += Acc(row[column_[static_cast<std::size_t>(level.record(k))]]) * Acc(level.coef(k));
        d[static_cast<std::size_t>(j)] = static_cast<float>(sum);
      }
      Acc s = 0;  // z^T V^-1 z
      for (int k = 1; k <= count; ++k) s += Acc(d[static_cast<std::size_t>(level.record(k))]) * Acc(level.coef(k));
      const Acc h = level.prior;
      const Acc denominator = h * s + Acc(1);
      if (!(denominator > Acc(0))) positiveDenominators_ = false;
      const Acc factor = h / denominator;
      update.factor = static_cast<double>(factor);
      // The copied columns that later levels of the block read take this
      // update: element {j, r} is computed in the row of the larger index.
      std::vector<std::size_t> active;
      for (std::size_t c = 0; c < width; ++c)
        if (lastRead[c] > u) active.push_back(c);
      if (!active.empty()) {
        for (int j = 1; j <= n_; ++j) {
          float* row = cols.data() + (static_cast<std::size_t>(j) - 1) * width;
          const Acc dj = Acc(d[static_cast<std::size_t>(j)]);
          const Acc fj = factor * dj;
          for (const std::size_t c : active) {
            const int r = records[c];
            const Acc dr = Acc(d[static_cast<std::size_t>(r)]);
            row[c] = static_cast<float>(j >= r ? Acc(row[c]) - fj * dr : Acc(row[c]) - (factor * dr) * dj);
          }
        }
      }
      updates.push_back(std::move(update));
    }
    for (const int r : records) column_[static_cast<std::size_t>(r)] = -1;

    // Every update of the block, row by row; the rows are independent, so
    // the threads take every threads-th row.
    forEachThread(threads_, [&](int first) {
      for (int j = 1 + first; j <= n_; j += threads_) {
        float* row = &v_[j][1];  // element i at i - 1
        for (const BlockUpdate& update : updates) {
          const float* d = update.d.data() + 1;  // element i at i - 1
          const Acc f = Acc(update.factor) * Acc(d[j - 1]);
          for (int i = 0; i < j; ++i) row[i] = static_cast<float>(Acc(row[i]) - f * Acc(d[i]));
        }
      }
    });
  }

  const RandomDesign& design_;
  FloatMatrix1& v_;
  int n_;
  int threads_;
  std::vector<int> column_;  // record -> its copied column in the current block, -1 none
  bool positiveDenominators_ = true;
};

}  // namespace

namespace {

bool invert(const RandomDesign& design, const FixedIncidence* fixed, FloatMatrix1& vinv, const NumericPolicy& policy,
            int threads) {
  const bool positive = withSumWidth(policy.sums.inverse, [&]<class Acc>() {
    return ShermanInverse<Acc>(design, vinv, threads).run(policy.inverseSkipThreshold, fixed);
  });
  for (int i = 1; i <= design.n; ++i)
    for (int j = i + 1; j <= design.n; ++j) vinv[i][j] = vinv[j][i];
  return positive;
}

}  // namespace

bool shermanInverseCPU(const RandomDesign& design, FloatMatrix1& vinv, const NumericPolicy& policy, int threads) {
  return invert(design, nullptr, vinv, policy, threads);
}

void trialInverseCPU(const RandomDesign& design, const FixedIncidence& fixed, FloatMatrix1& vinv,
                     const NumericPolicy& policy, int threads) {
  invert(design, &fixed, vinv, policy, threads);
}

bool shermanCovarianceUpdate(const RandomDesign& design, LevelRange g, LevelRange h, float alpha, FloatMatrix1& m,
                             const NumericPolicy& policy, int threads) {
  const int n = design.n;
  const int teamSize = std::max(1, std::min(threads, n / kRowsPerThread));
  std::vector<float> u(static_cast<std::size_t>(n) + 1), v(static_cast<std::size_t>(n) + 1);
  for (int j = 0; g.first + j <= g.last && h.first + j <= h.last; ++j) {
    const int levelG = g.first + j;
    const int levelH = h.first + j;
    const IntVector1& recG = design.records[levelG];
    const FloatVector1& coefG = design.coefs[levelG];
    const IntVector1& recH = design.records[levelH];
    const FloatVector1& coefH = design.coefs[levelH];
    const double s = withSumWidth(policy.sums.inverse, [&]<class Acc>() {
      for (int r = 1; r <= n; ++r) {  // u = m z_g
        Acc sum = 0;
        for (int k = 1; k <= design.recordCount[levelG]; ++k) sum += Acc(m[r][recG[k]]) * Acc(coefG[k]);
        u[static_cast<std::size_t>(r)] = static_cast<float>(sum);
      }
      for (int r = 1; r <= n; ++r) {  // v = z_h^T m
        Acc sum = 0;
        for (int k = 1; k <= design.recordCount[levelH]; ++k) sum += Acc(m[recH[k]][r]) * Acc(coefH[k]);
        v[static_cast<std::size_t>(r)] = static_cast<float>(sum);
      }
      Acc sum = 0;  // z_h^T m z_g
      for (int k = 1; k <= design.recordCount[levelG]; ++k) sum += Acc(v[static_cast<std::size_t>(recG[k])]) * Acc(coefG[k]);
      return static_cast<double>(sum);
    });
    const double denominator = static_cast<double>(alpha) * s + 1.0;
    if (!(denominator > 0.0)) return false;
    const double factor = static_cast<double>(alpha) / denominator;
    forEachThread(teamSize, [&](int first) {
      for (int r = 1 + first; r <= n; r += teamSize) {
        const double fu = factor * static_cast<double>(u[static_cast<std::size_t>(r)]);
        if (fu == 0.0) continue;
        float* row = &m[r][1];
        for (int c = 1; c <= n; ++c)
          row[c - 1] = static_cast<float>(static_cast<double>(row[c - 1]) - fu * static_cast<double>(v[static_cast<std::size_t>(c)]));
      }
    });
  }
  return true;
}

}  // namespace marl
