#pragma once
// What the numerics of one sample print: console lines ("Mat Done!", dropped
// singular values) and entries of the singular value log. A sample prepared
// on a worker thread keeps them here until its results are committed, so the
// output follows the sample order whatever thread prepared it. Routines given
// no report print at once.

#include <string>

namespace marl {

struct NumericReport {
  std::string console;         // for standard error
  std::string singularValues;  // for the singular value log
  // Writes both out (standard error flushed) and empties them.
  void flush();
};

}  // namespace marl
