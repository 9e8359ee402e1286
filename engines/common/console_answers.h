#pragma once
// Answers to an engine's questions on standard input, read strictly: one
// word an answer, no question asked twice. Both output streams are flushed
// before each read so that the prompt is seen.

#include <optional>

namespace marl {

// A number (the whole word, finite); nothing at end of input. A word that is
// not a number ends the run (RunError naming it).
std::optional<float> answerNumber();

// A whole number; end of input or a word that is not one ends the run.
int answerWholeNumber();

}  // namespace marl
