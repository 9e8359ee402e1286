#pragma once
// How a numerical routine of the engine core ended. The routines do not end
// the process; the engine turns a failure into its own error.

namespace marl {

enum class [[nodiscard]] NumericStatus {
  Ok,
  SvdNoConvergence,  // the singular value decomposition did not converge
};

// The text an engine prints for a failed status (no line end).
inline const char* numericStatusText(NumericStatus status) {
  switch (status) {
    case NumericStatus::Ok: break;
    case NumericStatus::SvdNoConvergence: return "No convergence in 30 SVDCMP iterations";
  }
  return "";
}

}  // namespace marl
