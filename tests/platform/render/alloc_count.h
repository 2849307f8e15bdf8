// Heap allocations made so far by this test binary (global operator new is counted).
#pragma once

#include <cstddef>

namespace qv::test {
size_t allocation_count();
}
