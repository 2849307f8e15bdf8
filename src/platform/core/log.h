// The debug log: plain lines to stderr and to the log file, each also a trace event.
#pragma once

#include <cstdio>

namespace qv {

// printf-style; one line, no trailing newline needed. Safe to call every frame.
void debug_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where lines go besides stderr; null closes the file. quiet stops stderr (tests).
void set_log_file(std::FILE* f);
void set_log_quiet(bool quiet);

}  // namespace qv
