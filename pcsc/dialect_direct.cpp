// ACS ACR1252 family, direct transmit: FF 00 00 00 <Lc> <frame> sends the
// frame to the card; the answer is the card's frame and 90 00, or 63 00 when
// the card is silent (ACS's manual and a real ACR1252 trace).
#include "apdu.h"
#include "dialects.h"

namespace dialects {

namespace direct {

size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity) {
    if (frame_size == 0 || frame_size > 255 || 5 + frame_size > capacity) return 0;
    return apdu::Command(0x00, 0x00, 0x00, frame, frame_size, apdu);
}

Reply Unwrap(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (split.sw1 == 0x63 && split.sw2 == 0x00) return Silent();
    if (!apdu::Success(split)) return Refused(split.sw2);
    if (split.body == 0) return Malformed(pcsc::kWrongLength);
    return Ok(answer, split.body);
}

bool Recognized(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    return apdu::Success(split) && split.body > 0;
}

}  // namespace direct

extern const Unit kDirectUnit;
const Unit kDirectUnit = {
    Dialect::kDirect, nullptr, 0, nullptr, nullptr, direct::Wrap, direct::Unwrap, direct::Recognized,
};

}  // namespace dialects
