/*
 * Replaces pcsc::Sleep for the tests: each call never waits, adding one to count and its
 * milliseconds to total_ms.
 */
#include "test_sleep.h"

#include "sleep.h"

namespace test_sleep {

namespace {
Pauses asked;
}  // namespace

Pauses& Asked() { return asked; }
void Reset() { asked = Pauses{}; }

}  // namespace test_sleep

namespace pcsc {

void Sleep(uint32_t milliseconds) {
    ++test_sleep::Asked().count;
    test_sleep::Asked().total_ms += milliseconds;
}

}  // namespace pcsc
