// ACS ACR122U, whose PN532 controller exchanges frames with the card it
// activated: FF 00 00 00 <Lc> D4 40 01 <frame> (data exchange with target
// 1), answered D5 41 <status> <frame> 90 00, status 00 for success and
// status & 3F = 01 a time-out (ACS's API manual). Old units (firmware 1.x)
// answer 61 <len>, and the link fetches the answer with Get Response.
#include "apdu.h"
#include "dialects.h"

namespace dialects {

namespace {

constexpr uint8_t kToController = 0xD4;
constexpr uint8_t kFromController = 0xD5;
constexpr uint8_t kDataExchange = 0x40;
constexpr uint8_t kDataExchangeAnswer = 0x41;
constexpr uint8_t kTarget = 0x01;
constexpr uint8_t kControllerTimeout = 0x01;

bool Header(const uint8_t* answer, const apdu::Split& split) {
    return split.body >= 3 && answer[0] == kFromController && answer[1] == kDataExchangeAnswer;
}

}  // namespace

namespace pn532 {

size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity) {
    const size_t data = 3 + frame_size;
    if (frame_size == 0 || data > 255 || 5 + data > capacity) return 0;
    uint8_t body[255];
    body[0] = kToController;
    body[1] = kDataExchange;
    body[2] = kTarget;
    apdu::Copy(body + 3, frame, frame_size);
    return apdu::Command(0x00, 0x00, 0x00, body, data, apdu);
}

Reply Unwrap(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!apdu::Success(split)) return Refused(split.sw2);
    if (!Header(answer, split)) return Malformed(pcsc::kBadWrapper);
    const uint8_t status = answer[2];
    // The low six bits are the error; the top two flag chained data.
    if ((status & 0x3F) == kControllerTimeout) return Silent();
    if (status != 0x00) return Failed(pcsc::kReaderError, status);
    if (split.body == 3) return Malformed(pcsc::kWrongLength);
    return Ok(answer + 3, split.body - 3);
}

bool Recognized(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    return apdu::Success(split) && Header(answer, split);
}

}  // namespace pn532

extern const Unit kPn532Unit;
const Unit kPn532Unit = {
    Dialect::kPn532, nullptr, 0, nullptr, nullptr, pn532::Wrap, pn532::Unwrap, pn532::Recognized,
};

}  // namespace dialects
