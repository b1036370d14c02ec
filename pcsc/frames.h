// FeliCa frames: the Polling and Read Without Encryption commands a reader
// passes to the card, and the card's answers, checked before a byte of them
// is used. Pure functions over byte spans: no I/O, no state.
//
// Every frame starts with its own length byte, the length byte included.
//   Polling                  06 00 <system code, high byte first> <request code> <time slot>
//     answer                 12 01 <IDm 8> <PMm 8>
//   Read Without Encryption  <len> 06 <IDm 8> <m> <m service codes, low byte first> <n> <block list>
//     answer                 <len> 07 <IDm 8> <status flag 1> <status flag 2> [<n> <16 × n bytes>]
// A block list element is two bytes (80 | service index, block number) or
// three (00 | service index, block number low byte, high byte).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace frames {

constexpr size_t kIdmSize = 8;
constexpr size_t kPmmSize = 8;
constexpr size_t kBlockSize = 16;
constexpr size_t kPollingSize = 6;
constexpr size_t kPollingAnswerSize = 18;
// The largest frame: its length is one byte.
constexpr size_t kMaxFrame = 255;
// The most services one Read may name.
constexpr uint8_t kMaxServices = 16;

constexpr uint8_t kPolling = 0x00;
constexpr uint8_t kPollingAnswer = 0x01;
constexpr uint8_t kRead = 0x06;
constexpr uint8_t kReadAnswer = 0x07;

// Writes the Polling frame for the system code (two bytes, high byte first,
// FF a wildcard in either) and time slot, asking for no extra data; returns
// its size, kPollingSize.
size_t BuildPolling(const uint8_t system_code[2], uint8_t time_slot, uint8_t out[kPollingSize]);

// A block list as the caller laid it out: count elements of two or three
// bytes. Measure() walks it and tells its size in bytes, or false when an
// element names a service at or beyond service_count.
struct BlockList {
    const uint8_t* elements;
    uint8_t count;
};
bool Measure(BlockList list, uint8_t service_count, size_t* size);
// The size of the element at the start of bytes.
inline size_t ElementSize(const uint8_t* element) { return (element[0] & 0x80) ? 2 : 3; }

// Writes a Read Without Encryption frame for the card idm, the services
// (service_count codes, two bytes each, low byte first) and elements_size
// bytes of block list holding block_count elements. Returns its size, or 0
// when it does not fit in capacity or in one frame.
size_t BuildRead(const uint8_t idm[kIdmSize], uint8_t service_count, const uint8_t* service_codes,
                 uint8_t block_count, const uint8_t* elements, size_t elements_size, uint8_t* out,
                 size_t capacity);

// What an answer frame turned out to be.
enum class Check {
    kOk,
    kRefused,            // a well-formed Read answer with a status flag other than 0
    kWrongLength,        // the length byte disagrees with the size, or the size with the content
    kWrongResponseCode,
    kOtherIdm,
    kWrongBlockCount,
};

// A Polling answer: exactly 18 bytes, 12 01, then the IDm and the PMm.
Check CheckPollingAnswer(const uint8_t* frame, size_t size, uint8_t idm[kIdmSize], uint8_t pmm[kPmmSize]);

// A Read answer to a Read of blocks_asked blocks addressed to idm. On kOk,
// *blocks points at blocks_asked × 16 bytes inside frame; on kRefused the
// status flags are set and the answer carries nothing more.
struct ReadAnswer {
    uint8_t status_flag_1;
    uint8_t status_flag_2;
    const uint8_t* blocks;
};
Check CheckReadAnswer(const uint8_t* frame, size_t size, const uint8_t idm[kIdmSize], uint8_t blocks_asked,
                      ReadAnswer* answer);

// Status flag 2 when the card takes fewer blocks a Read than were asked for.
constexpr uint8_t kTooManyBlocks = 0xA2;

// The first number of blocks a Read asks for, and the steps down when the
// card refuses (status flag 2 A2) or stays silent. 12 is the largest count
// published for FeliCa Standard cards whose answer (13 + 16 × 12 bytes) still
// fits one short APDU answer in every dialect, the transparent exchange's
// objects included. A card that takes 8 costs 12, 8, 8, 4: four Reads for
// twenty blocks, the refused one included.
constexpr uint8_t kLadder[] = {12, 8, 4, 2, 1};
constexpr uint8_t kFirstTry = kLadder[0];
// The next count down from tried.
uint8_t Smaller(uint8_t tried);

// The wildcard system code: any system of the card.
constexpr uint8_t kAnySystem[2] = {0xFF, 0xFF};

}  // namespace frames
