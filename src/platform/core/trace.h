// The trace: notable events as JSON lines ({"t":..,"frame":..,"ev":..,...}) for tests,
// tools and bug reports. Off unless a file is set; an event costs nothing then.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/core/json.h"

namespace qv {

class Trace {
public:
    bool enabled() const { return file_ != nullptr; }
    void open(std::FILE* f) { file_ = f; }
    void close();
    // Game time and frame that stamp each event; set by the engine loop.
    void set_clock(double t, long long frame) {
        t_ = t;
        frame_ = frame;
    }

    // Begins an event; add fields to the returned line and pass it to emit().
    JsonLine begin(const char* ev) const;
    void emit(JsonLine& line);

private:
    std::FILE* file_ = nullptr;
    double t_ = 0;
    long long frame_ = 0;
};

Trace& trace();

}  // namespace qv
