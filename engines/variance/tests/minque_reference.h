#pragma once
// MINQUE(1) of one data sample in double precision, straight from the
// definitions, for checking the engines:
//   V = I + sum_k U_k U_k',  Q = V^-1 - V^-1 X (X' V^-1 X)^+ X' V^-1,
//   M(i, j) = tr(Q V_i Q V_j),  q(i) = y' Q V_i Q y,  theta = M^+ q,
// with V_K = I for the error, and pseudo-inverses that keep the singular
// values above an absolute threshold.

#include <vector>

namespace reference {

using Matrix = std::vector<std::vector<double>>;

struct Sample {
  int n = 0;
  std::vector<int> environmentCounts;  // records grouped by environment
  std::vector<Matrix> terms;           // U_k, n x L(k)
};

// theta(1..K) as elements 0..K - 1; an error estimate of exactly 0 becomes
// a twentieth of the sum of all estimates.
std::vector<double> minque1(const Sample& sample, const std::vector<double>& y, double keepAbove);

// Q of the sample.
Matrix projection(const Sample& sample, double keepAbove);

// Pseudo-inverse of a symmetric positive semi-definite matrix.
Matrix symmetricPinv(const Matrix& a, double keepAbove);

}  // namespace reference
