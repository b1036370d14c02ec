// What every reader library (the simulator, the PC/SC library) does with the
// records the caller hands it, written once: whether a block_result can be
// written, filling its status and count, and a service code from the list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "felica.h"

namespace felica_records {

// Whether every field of a block_result points somewhere.
inline bool Usable(const block_result* result) {
    return result != nullptr && result->status_flag_1 != nullptr && result->status_flag_2 != nullptr &&
           result->returned_block_count != nullptr && result->block_data != nullptr;
}

// A read's outcome: the card's status flags and the blocks returned.
inline void Report(block_result* result, uint8_t flag_1, uint8_t flag_2, uint8_t count) {
    *result->status_flag_1 = flag_1;
    *result->status_flag_2 = flag_2;
    *result->returned_block_count = count;
}

// The service code at index of a service code list (two bytes a code, low
// byte first).
inline uint16_t ServiceCode(const uint8_t* list, size_t index = 0) {
    return static_cast<uint16_t>(list[2 * index] | list[2 * index + 1] << 8);
}

}  // namespace felica_records
