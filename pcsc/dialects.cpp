#include "dialects.h"

#include "errors.h"

namespace dialects {

namespace {

constexpr uint8_t kClass = 0xFF;

Reply Ok(const uint8_t* data, size_t size) { return {Status::kOk, 0, data, size}; }
Reply Fail(Status status, int32_t detail) { return {status, detail, nullptr, 0}; }
Reply Malformed(int32_t detail) { return Fail(Status::kMalformed, detail); }

void Copy(uint8_t* to, const uint8_t* from, size_t size) {
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

// An answer's status word and what comes before it.
struct Split {
    bool has_status_word;
    uint8_t sw1;
    uint8_t sw2;
    size_t body;  // bytes before the status word
};
Split SplitAnswer(const uint8_t* answer, size_t size) {
    if (size < 2) return {false, 0, 0, 0};
    return {true, answer[size - 2], answer[size - 1], size - 2};
}
bool Success(const Split& split) { return split.sw1 == 0x90 && split.sw2 == 0x00; }

// One BER-TLV object of data, starting at *at: its tag (up to three bytes)
// and its value. False when the object runs past the end or its length is
// not one of the short and one- or two-byte long forms.
bool NextObject(const uint8_t* data, size_t size, size_t* at, uint32_t* tag, const uint8_t** value,
                size_t* length) {
    size_t i = *at;
    if (i >= size) return false;
    uint8_t byte = data[i++];
    uint32_t t = byte;
    if ((byte & 0x1F) == 0x1F) {
        int more = 0;
        do {
            if (i >= size || ++more > 2) return false;
            byte = data[i++];
            t = (t << 8) | byte;
        } while (byte & 0x80);
    }
    if (i >= size) return false;
    size_t l = data[i++];
    if (l == 0x81) {
        if (i >= size) return false;
        l = data[i++];
    } else if (l == 0x82) {
        if (size - i < 2) return false;
        l = (size_t{data[i]} << 8) | data[i + 1];
        i += 2;
    } else if (l >= 0x80) {
        return false;
    }
    if (l > size - i) return false;
    *tag = t;
    *value = data + i;
    *length = l;
    *at = i + l;
    return true;
}

constexpr uint32_t kGenericStatus = 0xC0;
constexpr uint32_t kResponseData = 0x97;
constexpr uint8_t kTransceive = 0x95;

// The transparent exchange's generic status object, which must come first:
// its three bytes, or false when it is not there.
bool GenericStatus(const uint8_t* body, size_t size, size_t* at, uint8_t status[3]) {
    uint32_t tag = 0;
    const uint8_t* value = nullptr;
    size_t length = 0;
    if (!NextObject(body, size, at, &tag, &value, &length)) return false;
    if (tag != kGenericStatus || length != 3) return false;
    Copy(status, value, 3);
    return true;
}
bool StatusSucceeded(const uint8_t status[3]) {
    return status[0] == 0x00 && status[1] == 0x90 && status[2] == 0x00;
}
// The card said nothing: "no response" (64 01), or "no information" (63 00)
// as some readers put a time-out.
bool StatusSilent(const uint8_t status[3]) {
    return (status[1] == 0x64 && status[2] == 0x01) || (status[1] == 0x63 && status[2] == 0x00);
}

Reply UnwrapTransparent(const uint8_t* answer, const Split& split) {
    if (!Success(split)) return Fail(Status::kReaderRefused, split.sw2);
    size_t at = 0;
    uint8_t status[3];
    if (!GenericStatus(answer, split.body, &at, status)) return Malformed(pcsc::kBadWrapper);
    if (!StatusSucceeded(status)) {
        // Nothing after a failed status is looked at.
        if (StatusSilent(status)) return Fail(Status::kSilent, 0);
        return Fail(Status::kReaderError, status[2]);
    }
    while (at < split.body) {
        uint32_t tag = 0;
        const uint8_t* value = nullptr;
        size_t length = 0;
        if (!NextObject(answer, split.body, &at, &tag, &value, &length)) return Malformed(pcsc::kBadWrapper);
        if (tag == kResponseData) {
            if (length == 0) return Malformed(pcsc::kWrongLength);
            return Ok(value, length);
        }
    }
    return Malformed(pcsc::kBadWrapper);
}

Reply UnwrapDirect(const uint8_t* answer, const Split& split) {
    if (split.sw1 == 0x63 && split.sw2 == 0x00) return Fail(Status::kSilent, 0);
    if (!Success(split)) return Fail(Status::kReaderRefused, split.sw2);
    if (split.body == 0) return Malformed(pcsc::kWrongLength);
    return Ok(answer, split.body);
}

// The controller's answer to a data exchange: D5 41 <status>.
constexpr uint8_t kFromController = 0xD5;
constexpr uint8_t kToController = 0xD4;
constexpr uint8_t kDataExchange = 0x40;
constexpr uint8_t kDataExchangeAnswer = 0x41;
constexpr uint8_t kTarget = 0x01;
constexpr uint8_t kControllerTimeout = 0x01;

bool Pn532Header(const uint8_t* answer, const Split& split) {
    return split.body >= 3 && answer[0] == kFromController && answer[1] == kDataExchangeAnswer;
}

Reply UnwrapPn532(const uint8_t* answer, const Split& split) {
    if (!Success(split)) return Fail(Status::kReaderRefused, split.sw2);
    if (!Pn532Header(answer, split)) return Malformed(pcsc::kBadWrapper);
    const uint8_t status = answer[2];
    // The low six bits are the error; the top two flag chained data.
    if ((status & 0x3F) == kControllerTimeout) return Fail(Status::kSilent, 0);
    if (status != 0x00) return Fail(Status::kReaderError, status);
    if (split.body == 3) return Malformed(pcsc::kWrongLength);
    return Ok(answer + 3, split.body - 3);
}

size_t Header(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t* apdu) {
    apdu[0] = kClass;
    apdu[1] = ins;
    apdu[2] = p1;
    apdu[3] = p2;
    return 4;
}

// FF <ins> <p1> <p2> <Lc> <data>; with no data, FF <ins> <p1> <p2> 00 (Le:
// as much as there is).
template <size_t N>
size_t Command(uint8_t ins, uint8_t p1, uint8_t p2, const uint8_t (&data)[N], uint8_t* apdu) {
    size_t at = Header(ins, p1, p2, apdu);
    apdu[at++] = static_cast<uint8_t>(N);
    Copy(apdu + at, data, N);
    return at + N;
}
size_t Command(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t* apdu) {
    size_t at = Header(ins, p1, p2, apdu);
    apdu[at++] = 0x00;
    return at;
}

}  // namespace

const char* Name(Dialect dialect) {
    switch (dialect) {
        case Dialect::kStorageCard: return "storage-card commands (Sony)";
        case Dialect::kTransparent: return "PC/SC transparent exchange";
        case Dialect::kDirect: return "direct transmit (ACS ACR1252)";
        case Dialect::kPn532: return "PN532 data exchange (ACS ACR122U)";
        case Dialect::kNone: break;
    }
    return "none";
}

size_t WrapFrame(Dialect dialect, const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity) {
    size_t wrapper = 0;
    switch (dialect) {
        case Dialect::kTransparent: wrapper = frame_size < 0x80 ? 2 : 3; break;
        case Dialect::kDirect: wrapper = 0; break;
        case Dialect::kPn532: wrapper = 3; break;
        case Dialect::kStorageCard:
        case Dialect::kNone: return 0;
    }
    const size_t data = wrapper + frame_size;
    if (frame_size == 0 || data > 255 || 5 + data > capacity) return 0;
    size_t at = dialect == Dialect::kTransparent ? Header(0xC2, 0x00, 0x01, apdu) : Header(0x00, 0x00, 0x00, apdu);
    apdu[at++] = static_cast<uint8_t>(data);
    if (dialect == Dialect::kTransparent) {
        apdu[at++] = kTransceive;
        if (frame_size >= 0x80) apdu[at++] = 0x81;
        apdu[at++] = static_cast<uint8_t>(frame_size);
    } else if (dialect == Dialect::kPn532) {
        apdu[at++] = kToController;
        apdu[at++] = kDataExchange;
        apdu[at++] = kTarget;
    }
    Copy(apdu + at, frame, frame_size);
    return at + frame_size;
}

Reply UnwrapFrame(Dialect dialect, const uint8_t* answer, size_t size) {
    const Split split = SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    switch (dialect) {
        case Dialect::kTransparent: return UnwrapTransparent(answer, split);
        case Dialect::kDirect: return UnwrapDirect(answer, split);
        case Dialect::kPn532: return UnwrapPn532(answer, split);
        case Dialect::kStorageCard:
        case Dialect::kNone: break;
    }
    return Malformed(pcsc::kBadWrapper);
}

bool Recognized(Dialect dialect, const uint8_t* answer, size_t size) {
    const Split split = SplitAnswer(answer, size);
    if (!split.has_status_word || !Success(split)) return false;
    switch (dialect) {
        case Dialect::kTransparent: return split.body >= 2 && answer[0] == kGenericStatus && answer[1] == 3;
        case Dialect::kDirect: return split.body > 0;
        case Dialect::kPn532: return Pn532Header(answer, split);
        case Dialect::kStorageCard:
        case Dialect::kNone: break;
    }
    return false;
}

size_t StartSession(uint8_t* apdu) {
    static const uint8_t kStart[] = {0x81, 0x00};
    return Command(0xC2, 0x00, 0x00, kStart, apdu);
}

size_t EndSession(uint8_t* apdu) {
    static const uint8_t kEnd[] = {0x82, 0x00};
    return Command(0xC2, 0x00, 0x00, kEnd, apdu);
}

size_t SwitchToFelica(uint8_t* apdu) {
    static const uint8_t kFelica[] = {0x8F, 0x02, 0x03, 0x00};  // protocol 03: FeliCa
    return Command(0xC2, 0x00, 0x02, kFelica, apdu);
}

Reply CheckSessionAnswer(const uint8_t* answer, size_t size) {
    const Split split = SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!Success(split)) return Fail(Status::kReaderRefused, split.sw2);
    size_t at = 0;
    uint8_t status[3];
    if (!GenericStatus(answer, split.body, &at, status)) return Malformed(pcsc::kBadWrapper);
    if (!StatusSucceeded(status)) return Fail(Status::kReaderError, status[2]);
    return Ok(answer, split.body);
}

size_t GetIdm(uint8_t* apdu) { return Command(0xCA, 0x00, 0x00, apdu); }

size_t GetPmm(uint8_t* apdu) { return Command(0xCA, 0x01, 0x00, apdu); }

size_t SelectService(const uint8_t service_code[2], uint8_t* apdu) {
    const uint8_t code[2] = {service_code[0], service_code[1]};
    return Command(0xA4, 0x00, 0x01, code, apdu);
}

size_t ReadBinary(uint8_t block_number, uint8_t* apdu) { return Command(0xB0, 0x00, block_number, apdu); }

Reply CheckData(const uint8_t* answer, size_t size, size_t expected_size) {
    const Split split = SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!Success(split)) return Fail(Status::kReaderRefused, split.sw2);
    if (split.body != expected_size) return Malformed(pcsc::kWrongDataSize);
    return Ok(answer, split.body);
}

}  // namespace dialects
