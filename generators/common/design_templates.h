#pragma once
// Design templates written by the create dialogue: the sizes of a crossing
// experiment (or of a variety trial) are asked on standard output (standard
// error) and read strictly from standard input; the rows list every
// environment, parent or cross, generation and block, without trait values. Each answer is checked as it comes (counts of
// environments, generations and blocks 0 or more; parent ranges from a first
// number of at least 1 to a last number not below it), and a template of more
// rows than a data file can number is refused before a row is written.

#include <cstdio>

namespace marl::gen {

// Title row and blank-separated rows of five design values; the run reads the
// file back as its data. Returns true.
bool writeDesignTemplate(std::FILE* file);

// Comma-separated rows of five design values without a title row; the run
// cannot read it back. Returns false.
bool writeAnimalTemplate(std::FILE* file);

// The variety trial's template: prompts on standard error for the numbers of
// varieties, years, locations and blocks; a title row, then one row per
// variety, year, location and block (block fastest) with a running row number
// in the trait column. Returns true.
bool writeTrialTemplate(std::FILE* file);

}  // namespace marl::gen
