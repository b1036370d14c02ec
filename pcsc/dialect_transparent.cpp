// PC/SC's transparent exchange (PC/SC 2.02 Part 3, as Microsoft's NFC class
// extension and the RC-S300 take it):
//   FF C2 00 00 <Lc> <objects>   manage session: 81 00 start, 82 00 end,
//                                83 00 RF field off, 84 00 RF field on
//   FF C2 00 02 <Lc> 8F 02 03 00 switch protocol: FeliCa
//   FF C2 00 01 <Lc> 5F 46 04 <timer, µs, low byte first> 95 <len> <frame>
//                                transparent exchange of one frame
// Every answer is BER-TLV objects and 90 00; the first object is the generic
// status C0 03 <object> <SW1 SW2>, 00 90 00 for success, else the number of
// the command's data object that failed (1 for the first) and why: 64 01 at
// the transceive object is the card's silence, anything else the reader's
// refusal. The card's frame comes in 97 <len> <frame>; 96 02 <response
// status>, when not zero, says the frame came in damaged.
//
// Measured on the RC-S300: an exchange without the timer is answered
// C0 03 01 64 01, which reads like silence and is not; and the RF field must
// be switched off and on once after the session starts, with short pauses,
// before the first exchange.
#include "apdu.h"
#include "dialects.h"

namespace dialects {

namespace {

constexpr uint8_t kManageSession = 0x00;
constexpr uint8_t kExchange = 0x01;
constexpr uint8_t kSwitchProtocol = 0x02;
constexpr uint32_t kGenericStatus = 0xC0;
constexpr uint32_t kResponseStatus = 0x96;
constexpr uint32_t kResponseData = 0x97;
constexpr uint8_t kTimer[] = {0x5F, 0x46, 0x04};
constexpr uint8_t kTransceive = 0x95;
// Public pollers wait 20 to 30 ms around the RF switches.
constexpr uint16_t kRfPause = 30;

// The reason of a refusal, from the status the reader gave an object.
int32_t Reason(uint8_t sw1, uint8_t sw2) {
    if (sw1 == 0x6A && sw2 == 0x81) return pcsc::kObjectNotSupported;
    if (sw1 == 0x67 && sw2 == 0x00) return pcsc::kObjectWrongLength;
    if (sw1 == 0x63 && sw2 == 0x00) return pcsc::kObjectNoInformation;
    if (sw1 == 0x64 && sw2 == 0x01) return pcsc::kObjectNoAnswer;
    return pcsc::kObjectOtherStatus;
}

Reply Refusal(const uint8_t status[3]) {
    const int32_t object = status[0] < 9 ? status[0] : 9;
    return Failed(pcsc::kExchangeRefused, 100 * object + Reason(status[1], status[2]));
}

// The generic status object, which must come first: false when it is not
// there.
bool GenericStatus(const uint8_t* body, size_t size, size_t* at, uint8_t status[3]) {
    apdu::Object object = {};
    if (!apdu::NextObject(body, size, at, &object)) return false;
    if (object.tag != kGenericStatus || object.length != 3) return false;
    apdu::Copy(status, object.value, 3);
    return true;
}

bool Succeeded(const uint8_t status[3]) { return status[0] == 0x00 && status[1] == 0x90 && status[2] == 0x00; }

// What every answer starts with: its objects, the generic status first,
// then 90 00. On kOk, data and size are the objects, *at just after the
// generic status, and status holds it.
Reply Open(const uint8_t* answer, size_t size, size_t* at, uint8_t status[3]) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!apdu::Success(split)) return Refused(split.sw2);
    if (!GenericStatus(answer, split.body, at, status)) return Malformed(pcsc::kBadWrapper);
    return Ok(answer, split.body);
}

const Step kOpening[] = {
    {{0xFF, 0xC2, 0x00, kManageSession, 0x02, 0x81, 0x00}, 7, 0, Step::Role::kDecides},
    {{0xFF, 0xC2, 0x00, kManageSession, 0x02, 0x83, 0x00}, 7, kRfPause, Step::Role::kOptional},
    {{0xFF, 0xC2, 0x00, kManageSession, 0x02, 0x84, 0x00}, 7, kRfPause, Step::Role::kOptional},
    {{0xFF, 0xC2, 0x00, kSwitchProtocol, 0x04, 0x8F, 0x02, 0x03, 0x00}, 9, 0, Step::Role::kRequired},
};

}  // namespace

namespace transparent {

const Step kEnd = {{0xFF, 0xC2, 0x00, kManageSession, 0x02, 0x82, 0x00}, 7, 0, Step::Role::kOptional};

size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity) {
    const size_t length_size = frame_size < 0x80 ? 1 : 2;
    const size_t data = sizeof kTimer + 4 + 1 + length_size + frame_size;
    if (frame_size == 0 || frame_size > 255 || data > 255 || 5 + data > capacity) return 0;
    size_t at = 0;
    apdu[at++] = apdu::kClass;
    apdu[at++] = 0xC2;
    apdu[at++] = 0x00;
    apdu[at++] = kExchange;
    apdu[at++] = static_cast<uint8_t>(data);
    apdu::Copy(apdu + at, kTimer, sizeof kTimer);
    at += sizeof kTimer;
    for (int shift = 0; shift < 32; shift += 8) apdu[at++] = static_cast<uint8_t>(kTimerMicroseconds >> shift);
    apdu[at++] = kTransceive;
    if (length_size == 2) apdu[at++] = 0x81;
    apdu[at++] = static_cast<uint8_t>(frame_size);
    apdu::Copy(apdu + at, frame, frame_size);
    return at + frame_size;
}

Reply Unwrap(const uint8_t* answer, size_t size) {
    size_t at = 0;
    uint8_t status[3] = {};
    const Reply opened = Open(answer, size, &at, status);
    if (opened.status != Status::kOk) return opened;
    const size_t body = opened.size;
    if (!Succeeded(status)) {
        // Nothing after a failed status is looked at.
        if (status[0] == kTransceiveObject && status[1] == 0x64 && status[2] == 0x01) return Silent();
        return Refusal(status);
    }
    const uint8_t* frame = nullptr;
    size_t frame_size = 0;
    int32_t damage = 0;
    while (at < body) {
        apdu::Object object = {};
        if (!apdu::NextObject(answer, body, &at, &object)) return Malformed(pcsc::kBadWrapper);
        if (object.tag == kResponseStatus) {
            if (object.length != 2) return Malformed(pcsc::kBadWrapper);
            damage = object.value[0] != 0 ? object.value[0] : object.value[1];
        } else if (object.tag == kResponseData && frame == nullptr) {
            frame = object.value;
            frame_size = object.length;
        }
    }
    // A damaged frame is not to be trusted, whatever it holds.
    if (damage != 0) return Failed(pcsc::kReaderError, damage);
    if (frame == nullptr) return Malformed(pcsc::kBadWrapper);
    if (frame_size == 0) return Malformed(pcsc::kWrongLength);
    return Ok(frame, frame_size);
}

bool Recognized(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    return apdu::Success(split) && split.body >= 2 && answer[0] == kGenericStatus && answer[1] == 3;
}

Reply CheckStep(const uint8_t* answer, size_t size) {
    size_t at = 0;
    uint8_t status[3] = {};
    const Reply opened = Open(answer, size, &at, status);
    if (opened.status != Status::kOk) return opened;
    if (!Succeeded(status)) return Refusal(status);
    return opened;
}

}  // namespace transparent

extern const Unit kTransparentUnit;
const Unit kTransparentUnit = {
    Dialect::kTransparent,        kOpening,          sizeof kOpening / sizeof kOpening[0], &transparent::kEnd,
    transparent::CheckStep,       transparent::Wrap, transparent::Unwrap,                  transparent::Recognized,
};

}  // namespace dialects
