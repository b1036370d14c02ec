// The pauses the conversation asks for (around the RF field's switches):
// sleep.cpp sleeps; the tests put a Sleep of their own in its place.
#pragma once

#include <stdint.h>

namespace pcsc {

void Sleep(uint32_t milliseconds);

}  // namespace pcsc
