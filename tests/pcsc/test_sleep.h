// The tests' Sleep, in the place of the library's: it waits for nothing and
// counts what it was asked for.
#pragma once

#include <stdint.h>

namespace test_sleep {

struct Pauses {
    int count = 0;
    uint32_t total_ms = 0;
};

// What was asked since the last Reset().
Pauses& Asked();
void Reset();

}  // namespace test_sleep
