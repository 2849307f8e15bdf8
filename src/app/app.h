// The composition root: picks backends, opens storage, loads scene 0 and runs the loop.
#pragma once

#include "app/options.h"

namespace qv {

// Runs the game as the options say; returns the process exit code (2 for bad input).
int run_app(const Options& options);

}  // namespace qv
