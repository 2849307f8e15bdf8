// Counts heap allocations made by the benchmark binary, so benches can report them per frame.
#pragma once

#include <cstddef>

namespace qv::bench {
size_t allocation_count();
}
