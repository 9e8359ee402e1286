/*
 * Looks up a program's numeric policy by its exact name through a linear scan of a fixed table,
 * and hands back a reference to the policy object itself. A name without a row fails the running
 * test but still yields a usable default policy.
 */
#pragma once
// The engines' numeric policies by program name, for tables of test cases.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "numeric_policies.h"

namespace marl::test {

inline const NumericPolicy& policyOf(std::string_view program) {
  // Rows hold addresses, not copies, so a caller sees the same object the policies namespace
  // exposes. A new program needs a row here before tests can name it.
  static const std::pair<std::string_view, const NumericPolicy*> kRows[] = {
      {"hetero0R", &policies::hetero0R},
      {"vcomp0R", &policies::vcomp0R},
      {"vcomp0C", &policies::vcomp0C},
      {"covcomp0C", &policies::covcomp0C},
      {"covcomp0R", &policies::covcomp0R},
      {"covcomp1R", &policies::covcomp1R},
      {"hetero0C", &policies::hetero0C},
      {"seedagrocov", &policies::seedagrocov},
      {"locusgxe", &policies::locusgxe},
      {"hetero1R", &policies::hetero1R},
      {"hetero1C", &policies::hetero1C},
      {"covcomp1C", &policies::covcomp1C},
      {"locuscond1F", &policies::locuscond1F},
      {"locuscond1", &policies::locuscond1},
      {"contrib0C", &policies::contrib0C},
      {"contrib1C", &policies::contrib1C},
      {"vcomp1R", &policies::vcomp1R},
      {"vcomp1C", &policies::vcomp1C},
      {"condit0", &policies::condit0},
      {"condit0F", &policies::condit0F},
      {"condit1", &policies::condit1},
      {"condit1F", &policies::condit1F},
      {"trialr_varcomp1C", &policies::trialr_varcomp1C},
      {"trialr_covcomp1C", &policies::trialr_covcomp1C},
      {"trial_weighted", &policies::trial_weighted},
      {"trial_multi", &policies::trial_multi},
  };
  // Whole names are compared, case included, so "condit1F" passes over the "condit1" row and
  // matches its own.
  for (const auto& [name, policy] : kRows)
    if (name == program) return *policy;
  // ADD_FAILURE is non-fatal and does not leave the function, so a reference must still be
  // returned below.
  ADD_FAILURE() << "no numeric policy for " << program;
  // Static, because the returned reference has to outlive this call.
  static const NumericPolicy kDefault;
  return kDefault;
}

}  // namespace marl::test
