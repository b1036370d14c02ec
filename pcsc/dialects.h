// The command sets (dialects) in which PC/SC contactless readers carry
// FeliCa: one unit each, pure functions over bytes that say how the dialect
// is opened on a card connection, how a FeliCa frame (or a storage-card
// command) is wrapped in the reader's APDU, and how the reader's answer is
// checked and unwrapped. No I/O and no state: the conversation
// (conversation.h) sends what they build. A new reader family is one new
// unit and a line in the tables of dialects.cpp.
//
//   kStorageCard   Sony PaSoRi through Sony's PC/SC driver
//                  (dialect_storage_card.cpp): Get Data of the IDm and PMm,
//                  Select File of a service, Read Binary of one block or of
//                  several; the reader polls the card itself, and raw frames
//                  go only through a pass-through tried for a system code.
//   kTransparent   PC/SC's transparent exchange (dialect_transparent.cpp):
//                  a session, the RF field cycled, the switch to FeliCa,
//                  then each frame in a transceive object with a timer.
//   kDirect        ACS ACR1252 direct transmit (dialect_direct.cpp).
//   kPn532         ACS ACR122U, the PN532 controller's data exchange
//                  (dialect_pn532.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "errors.h"

namespace dialects {

enum class Dialect : uint8_t { kNone, kStorageCard, kTransparent, kDirect, kPn532 };
constexpr size_t kDialects = 4;

// The dialect's name for people: "PC/SC transparent exchange" and so on.
const char* Name(Dialect dialect);

// The largest APDU any unit builds: a five-byte header, the transparent
// exchange's timer and transceive objects, and the largest frame.
constexpr size_t kMaxCommand = 5 + 7 + 3 + 255;

// What a reader's answer came to.
enum class Status : uint8_t {
    kOk,      // data (a frame, or a storage-card answer's data) as expected
    kSilent,  // the reader says the card did not answer
    kFailed,  // anything else: error says what
};

struct Reply {
    Status status;
    pcsc::Error error;    // {kCardSilent, 0} when silent; {0, 0} when ok
    const uint8_t* data;  // inside the answer, on kOk
    size_t size;
};

// A command that opens or closes a dialect on a card connection.
struct Step {
    enum class Role : uint8_t {
        kDecides,   // refused: the reader does not speak the dialect
        kRequired,  // refused: the dialect cannot carry FeliCa here
        kOptional,  // its answer is not looked at
    };
    uint8_t apdu[12];
    uint8_t size;
    uint16_t pause_ms;  // waited after its answer
    Role role;
};

// A dialect's unit.
struct Unit {
    Dialect id;
    // Sent, in order, on a new connection before the first polling.
    const Step* opening;
    size_t opening_steps;
    // Sent when the connection ends, or when the dialect turns out not to
    // carry FeliCa after its opening: what undoes the opening (or null).
    const Step* closing;
    // Checks the answer to an opening or closing step.
    Reply (*check_step)(const uint8_t* answer, size_t size);
    // Raw frames (null for the storage card): wraps a frame in the
    // dialect's APDU (0 when it does not fit), unwraps the card's frame
    // from an answer (on kOk, data and size are the frame, not yet checked
    // as a frame), and tells whether an answer to a wrapped Polling is in
    // the dialect's form at all, whatever became of the frame.
    size_t (*wrap)(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
    Reply (*unwrap)(const uint8_t* answer, size_t size);
    bool (*recognized)(const uint8_t* answer, size_t size);
};

const Unit& UnitOf(Dialect dialect);

// The order in which the dialects are tried on a reader, from what its
// name suggests; every reader reaches every dialect.
struct Order {
    Dialect dialects[kDialects];
};
Order ProbeOrder(const char* reader_name);

// Replies every unit gives.
Reply Ok(const uint8_t* data, size_t size);
Reply Failed(int32_t kind, int32_t detail);
Reply Malformed(int32_t detail);
Reply Silent();
// An answer's status word other than 90 00: the reader refused (SW2).
Reply Refused(uint8_t sw2);

namespace transparent {
// The transceive object's number among a frame exchange's data objects:
// the timer comes first.
constexpr uint8_t kTransceiveObject = 2;
// The card's time to answer, in microseconds: 100 ms, as public pollers
// give the RC-S300, which takes no exchange without a timer.
constexpr uint32_t kTimerMicroseconds = 100000;
size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
Reply Unwrap(const uint8_t* answer, size_t size);
bool Recognized(const uint8_t* answer, size_t size);
Reply CheckStep(const uint8_t* answer, size_t size);
extern const Step kEnd;
}  // namespace transparent

namespace direct {
size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
Reply Unwrap(const uint8_t* answer, size_t size);
bool Recognized(const uint8_t* answer, size_t size);
}  // namespace direct

namespace pn532 {
size_t Wrap(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
Reply Unwrap(const uint8_t* answer, size_t size);
bool Recognized(const uint8_t* answer, size_t size);
}  // namespace pn532

namespace storage_card {
// The most blocks one Read Binary asks for: the first count of the frame
// dialects' ladder (frames.h), which a FeliCa Standard card takes.
constexpr uint8_t kMaxBlocks = 12;
size_t GetIdm(uint8_t* apdu);
size_t GetPmm(uint8_t* apdu);
size_t SelectService(const uint8_t service_code[2], uint8_t* apdu);
size_t ReadBinary(uint8_t block_number, uint8_t* apdu);
// Read Binary of count blocks (2 to kMaxBlocks) of the selected service:
// FF B0 80 <n> <3n> <n × (00, block low byte, block high byte)> <16n>.
size_t ReadBinaryBlocks(const uint16_t* block_numbers, uint8_t count, uint8_t* apdu);
// Checks an answer that must carry exactly expected_size bytes of data and
// 90 00.
Reply CheckData(const uint8_t* answer, size_t size, size_t expected_size);
// The pass-through of a raw frame, which two public projects send through
// Sony's readers and no hardware here has shown: FF FE 01 00 <Lc> <frame
// with its length byte> (0 when the frame does not fit), answered with the
// card's frame and 90 00. An answer of 90 00 alone is the card's silence;
// any other status word the reader's refusal.
size_t PassThrough(const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
Reply UnwrapPassThrough(const uint8_t* answer, size_t size);
}  // namespace storage_card

}  // namespace dialects
