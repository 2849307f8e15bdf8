// The GL driver keeps allocations past its unloading, where the leak checker cannot name
// them; they are not ours to find, so leak checking pauses while a GL device lives.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_LSAN 1
#endif
#endif
#if QV_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace qv::test {

#if QV_TEST_LSAN
struct DriverLeaks {
    __lsan::ScopedDisabler off;
};
#else
struct DriverLeaks {};
#endif

}  // namespace qv::test
