#pragma once
// Answers to the generators' questions on standard input, read strictly:
// no question is asked twice, and an answer that is missing (end of input)
// or cannot be read ends the run with a message, except the yes/no answer,
// for which end of input means "no". The prompts are the callers'; both
// output streams are flushed before every read so that a prompt is seen.

#include <optional>
#include <utility>

namespace marl::gen {

// One line; true when its first non-blank character is 'y' or 'Y'.
bool answerYes();

// The same, but nothing when the input ends before an answer (no line end,
// no character but blanks).
std::optional<bool> answerYesOrNothing();

// A whole number (one token).
int answerWhole();

// Two whole numbers separated by a comma ("1,3").
std::pair<int, int> answerWholePair();

// Skips the rest of the current input line.
void discardInputLine();

}  // namespace marl::gen
