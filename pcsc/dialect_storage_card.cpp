// Sony's PaSoRi readers through Sony's PC/SC driver, as storage cards
// (Sony's SDK samples and Windows traces):
//   Get Data     FF CA 00 00 00 the IDm, FF CA 01 00 00 the PMm (8 bytes, 90 00)
//   Select File  FF A4 00 01 02 <service code, low byte first>
//   Read Binary  FF B0 00 <block> 00: one block of the selected service;
//                FF B0 80 <n> <3n> <n × (00, block low, block high)> <16n>:
//                n blocks in one command (Sony's SDK; tried once a
//                connection, as no hardware here has shown it).
//   Pass-through FF FE 01 00 <Lc> <frame with its length byte>: a raw frame
//                to the card, answered with its frame and 90 00 (two public
//                projects; tried only for a polling of a system code, with
//                a fallback).
// Otherwise no raw frames: the reader polls the card itself, for its default
// system.
#include "apdu.h"
#include "dialects.h"

namespace dialects {

namespace storage_card {

size_t GetIdm(uint8_t* apdu) { return apdu::Expect(0xCA, 0x00, 0x00, 0x00, apdu); }

size_t GetPmm(uint8_t* apdu) { return apdu::Expect(0xCA, 0x01, 0x00, 0x00, apdu); }

size_t SelectService(const uint8_t service_code[2], uint8_t* apdu) {
    return apdu::Command(0xA4, 0x00, 0x01, service_code, 2, apdu);
}

size_t ReadBinary(uint8_t block_number, uint8_t* apdu) { return apdu::Expect(0xB0, 0x00, block_number, 0x00, apdu); }

size_t ReadBinaryBlocks(const uint16_t* block_numbers, uint8_t count, uint8_t* apdu) {
    if (count < 2 || count > kMaxBlocks) return 0;
    uint8_t list[3 * kMaxBlocks];
    for (size_t n = 0; n < count; ++n) {
        list[3 * n] = 0x00;  // a three-byte element of the (one) selected service
        list[3 * n + 1] = static_cast<uint8_t>(block_numbers[n] & 0xFF);
        list[3 * n + 2] = static_cast<uint8_t>(block_numbers[n] >> 8);
    }
    const size_t size = apdu::Command(0xB0, 0x80, count, list, size_t{3} * count, apdu);
    apdu[size] = static_cast<uint8_t>(16u * count);
    return size + 1;
}

Reply CheckData(const uint8_t* answer, size_t size, size_t expected_size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!apdu::Success(split)) return Refused(split.sw2);
    if (split.body != expected_size) return Malformed(pcsc::kWrongDataSize);
    return Ok(answer, split.body);
}

size_t PassThrough(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity) {
    if (frame_size == 0 || frame_size > 255 || 5 + frame_size > capacity) return 0;
    return apdu::Command(0xFE, 0x01, 0x00, frame, frame_size, apdu);
}

Reply UnwrapPassThrough(const uint8_t* answer, size_t size) {
    const apdu::Split split = apdu::SplitAnswer(answer, size);
    if (!split.has_status_word) return Malformed(pcsc::kNoStatusWord);
    if (!apdu::Success(split)) return Refused(split.sw2);
    if (split.body == 0) return Silent();
    return Ok(answer, split.body);
}

}  // namespace storage_card

extern const Unit kStorageCardUnit;
const Unit kStorageCardUnit = {
    Dialect::kStorageCard, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace dialects
