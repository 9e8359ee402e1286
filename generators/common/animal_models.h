#pragma once
// What the animal generators share: the frame of the agronomy generators with
// a sixth design column (the sex), a sex-dependent additive term, the block
// term asked on standard input, no environment parent tables, the
// comma-separated design template and their own completion lines.

#include <vector>

#include "generators/common/crop_generator.h"

namespace marl::gen {

// An animal program of model code 6 with the given terms and code table.
CropProgram animalProgram(const ProgramProfile& profile, std::vector<MainTerm> terms, std::vector<CodeRow> codeTable);

// Rows of generation codes 0 to 6 of the sex-dependent additive term `term`
// (levels 1..p in records of sex 1, p+1..2p in the others). The two models
// differ in one entry: the parent that an F1 (code 1) of sex 1 loads.
std::vector<CodeRow> sexAdditiveRows(int term, Slot firstSexF1);

}  // namespace marl::gen
