// line_order_driver: a program on the shared run support that writes a line
// to standard output, then waits for the end of its standard input, then
// writes a line to standard error.
#include <cstdio>

#include "run_support/run_error.h"

int main() {
  return marl::runProgram([] {
    std::printf("Total size = 117\n");
    while (std::getchar() != EOF) {
    }
    std::fprintf(stderr, " Analysis Is Completed.\n");
    return 0;
  });
}
