// Pieces every reader dialect builds its APDUs and reads its answers with:
// the pseudo-APDU header of class FF, the status word, BER-TLV objects.
// Pure functions over byte spans.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace apdu {

constexpr uint8_t kClass = 0xFF;

// An answer's status word and what comes before it.
struct Split {
    bool has_status_word;
    uint8_t sw1;
    uint8_t sw2;
    size_t body;  // bytes before the status word
};
Split SplitAnswer(const uint8_t* answer, size_t size);
inline bool Success(const Split& split) { return split.has_status_word && split.sw1 == 0x90 && split.sw2 == 0x00; }

// FF <ins> <p1> <p2> <Lc> <data>: returns its size (data_size at most 255).
size_t Command(uint8_t ins, uint8_t p1, uint8_t p2, const uint8_t* data, size_t data_size, uint8_t* out);
// FF <ins> <p1> <p2> <Le>: no data.
size_t Expect(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t le, uint8_t* out);

// One BER-TLV object of data, starting at *at: its tag (up to three bytes)
// and its value. False when the object runs past the end, or its length is
// not one of the short and one- or two-byte long forms.
struct Object {
    uint32_t tag;
    const uint8_t* value;
    size_t length;
};
bool NextObject(const uint8_t* data, size_t size, size_t* at, Object* object);

void Copy(uint8_t* to, const uint8_t* from, size_t size);

}  // namespace apdu
