/*
 * Blocks the calling thread for the given number of milliseconds, using the platform's own sleep
 * call.
 */
#include "sleep.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace pcsc {

void Sleep(uint32_t milliseconds) {
#if defined(_WIN32)
    ::Sleep(milliseconds);
#else
    timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts nanosleep, it writes the time still left into wait, so each retry
    // sleeps only the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

}  // namespace pcsc
