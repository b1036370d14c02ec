/*
 * Builds class-FF pseudo-APDUs into the caller's buffer, splits an answer into its body and
 * trailing status word, and walks BER-TLV objects one at a time through an offset the caller
 * holds, checking every index against size.
 */
#include "apdu.h"

namespace apdu {

void Copy(uint8_t* to, const uint8_t* from, size_t size) {
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

Split SplitAnswer(const uint8_t* answer, size_t size) {
    // Fewer than two bytes carry no status word; a bare 90 00 gives a body of 0.
    if (size < 2) return {false, 0, 0, 0};
    return {true, answer[size - 2], answer[size - 1], size - 2};
}

size_t Command(uint8_t ins, uint8_t p1, uint8_t p2, const uint8_t* data, size_t data_size, uint8_t* out) {
    out[0] = kClass;
    out[1] = ins;
    out[2] = p1;
    out[3] = p2;
    // Lc keeps only the low byte, so data_size must stay at most 255 and out needs room for 5 +
    // data_size bytes.
    out[4] = static_cast<uint8_t>(data_size);
    Copy(out + 5, data, data_size);
    return 5 + data_size;
}

size_t Expect(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t le, uint8_t* out) {
    out[0] = kClass;
    out[1] = ins;
    out[2] = p1;
    out[3] = p2;
    out[4] = le;
    return 5;
}

bool NextObject(const uint8_t* data, size_t size, size_t* at, Object* object) {
    size_t i = *at;
    if (i >= size) return false;
    uint8_t byte = data[i++];
    uint32_t tag = byte;
    // Low five bits all set: up to two more tag bytes follow while bit 7 is set, so 9F 02 gives
    // the tag 0x9F02.
    if ((byte & 0x1F) == 0x1F) {
        int more = 0;
        do {
            if (i >= size || ++more > 2) return false;
            byte = data[i++];
            tag = (tag << 8) | byte;
        } while (byte & 0x80);
    }
    if (i >= size) return false;
    size_t length = data[i++];
    if (length == 0x81) {
        if (i >= size) return false;
        length = data[i++];
    } else if (length == 0x82) {
        if (size - i < 2) return false;
        length = (size_t{data[i]} << 8) | data[i + 1];
        i += 2;
    } else if (length >= 0x80) {
        return false;
    }
    // Cannot underflow, since i <= size here; *at moves only once the whole value fits.
    if (length > size - i) return false;
    object->tag = tag;
    object->value = data + i;
    object->length = length;
    *at = i + length;
    return true;
}

}  // namespace apdu
