/*
 * Builds the Polling and Read Without Encryption frames and checks the card's answers, with the
 * step-down of block counts used after a refusal or silence. Fixed offsets lay out a Read answer.
 * Measure sizes a caller's block list and rejects bad service indexes before BuildRead copies it.
 * CheckReadAnswer tells refusals, which carry only the two status flags, from answers that carry
 * blocks.
 */
#include "frames.h"

namespace frames {

namespace {

bool Same(const uint8_t* a, const uint8_t* b, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void Copy(uint8_t* to, const uint8_t* from, size_t size) {
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

// Offsets in a Read answer.
constexpr size_t kIdmAt = 2;
// With the IDm at 2, the flags sit at 10 and 11, so a refusal is exactly 12 bytes, the block count
// is byte 12 and blocks start at 13: an answer of n blocks is 13 + 16n bytes.
constexpr size_t kFlagsAt = kIdmAt + kIdmSize;  // status flag 1, then 2
constexpr size_t kRefusedSize = kFlagsAt + 2;
constexpr size_t kCountAt = kRefusedSize;
constexpr size_t kBlocksAt = kCountAt + 1;

}  // namespace

// Takes the first ladder step below tried: 12 gives 8, 5 gives 4, and 1 or 0 give 1, so the count
// never drops below one block.
uint8_t Smaller(uint8_t tried) {
    for (const uint8_t step : kLadder)
        if (step < tried) return step;
    return 1;
}

size_t BuildPolling(const uint8_t system_code[2], uint8_t time_slot, uint8_t out[kPollingSize]) {
    out[0] = kPollingSize;
    out[1] = kPolling;
    out[2] = system_code[0];
    out[3] = system_code[1];
    out[4] = 0x00;  // request code: nothing beyond the IDm and PMm
    out[5] = time_slot;
    return kPollingSize;
}

// Each element's low nibble is its service index and its top bit its size, so count elements are
// walked without a buffer length. For example, 80 00 then 00 05 00 is 2 + 3 = 5 bytes. On false,
// *size is left as it was.
bool Measure(BlockList list, uint8_t service_count, size_t* size) {
    size_t at = 0;
    for (uint8_t i = 0; i < list.count; ++i) {
        const uint8_t* element = list.elements + at;
        if ((element[0] & 0x0F) >= service_count) return false;
        at += ElementSize(element);
    }
    *size = at;
    return true;
}

size_t BuildRead(const uint8_t idm[kIdmSize], uint8_t service_count, const uint8_t* service_codes,
                 uint8_t block_count, const uint8_t* elements, size_t elements_size, uint8_t* out,
                 size_t capacity) {
    // Length byte, command, IDm, service count, codes, block count, list. One service with two
    // two-byte elements gives 2 + 8 + 1 + 2 + 1 + 4 = 18. Anything over 255 cannot be told in the
    // one length byte.
    const size_t size = 2 + kIdmSize + 1 + 2 * size_t{service_count} + 1 + elements_size;
    if (size > kMaxFrame || size > capacity) return 0;
    size_t at = 0;
    out[at++] = static_cast<uint8_t>(size);
    out[at++] = kRead;
    Copy(out + at, idm, kIdmSize);
    at += kIdmSize;
    out[at++] = service_count;
    Copy(out + at, service_codes, 2 * size_t{service_count});
    at += 2 * size_t{service_count};
    out[at++] = block_count;
    Copy(out + at, elements, elements_size);
    return size;
}

Check CheckPollingAnswer(const uint8_t* frame, size_t size, uint8_t idm[kIdmSize], uint8_t pmm[kPmmSize]) {
    // Testing size first keeps an empty frame from having its length byte read.
    if (size == 0 || frame[0] != size || size != kPollingAnswerSize) return Check::kWrongLength;
    if (frame[1] != kPollingAnswer) return Check::kWrongResponseCode;
    Copy(idm, frame + 2, kIdmSize);
    Copy(pmm, frame + 2 + kIdmSize, kPmmSize);
    return Check::kOk;
}

Check CheckReadAnswer(const uint8_t* frame, size_t size, const uint8_t idm[kIdmSize], uint8_t blocks_asked,
                      ReadAnswer* answer) {
    // The size test comes first, so frame[0] and the IDm are read only when at least 12 bytes are
    // there.
    if (size < kRefusedSize || frame[0] != size) return Check::kWrongLength;
    if (frame[1] != kReadAnswer) return Check::kWrongResponseCode;
    if (!Same(frame + kIdmAt, idm, kIdmSize)) return Check::kOtherIdm;
    answer->status_flag_1 = frame[kFlagsAt];
    answer->status_flag_2 = frame[kFlagsAt + 1];
    answer->blocks = nullptr;
    if (answer->status_flag_1 != 0 || answer->status_flag_2 != 0) {
        // A refusal carries the flags and nothing more.
        return size == kRefusedSize ? Check::kRefused : Check::kWrongLength;
    }
    if (size < kBlocksAt) return Check::kWrongLength;
    const uint8_t count = frame[kCountAt];
    if (count != blocks_asked) return Check::kWrongBlockCount;
    // Twelve blocks must give exactly 13 + 192 = 205 bytes; only then does blocks point into
    // frame.
    if (size != kBlocksAt + kBlockSize * count) return Check::kWrongLength;
    answer->blocks = frame + kBlocksAt;
    return Check::kOk;
}

}  // namespace frames
