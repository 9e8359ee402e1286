#pragma once
// The singular value log: the text file (the engine's last argument) where
// svdPinv writes the singular values it leaves out. Created empty first thing
// in a run and open until the process ends. A log that cannot be created is
// no reason to stop: a notice, and the values go unlogged.

#include <string>

namespace marl {

void openSingularValueLog(const std::string& path);

}  // namespace marl
