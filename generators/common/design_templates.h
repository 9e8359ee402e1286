#pragma once
// Design templates written by the create dialogue: the sizes of a crossing
// experiment are asked on standard output and read strictly from standard
// input; the rows list every environment, parent or cross, generation and
// block, without trait values.

#include <cstdio>

namespace marl::gen {

// Title row and blank-separated rows of five design values; the run reads the
// file back as its data. Returns true.
bool writeDesignTemplate(std::FILE* file);

// Comma-separated rows of five design values without a title row; the run
// cannot read it back. Returns false.
bool writeAnimalTemplate(std::FILE* file);

}  // namespace marl::gen
