// The command sets (dialects) in which PC/SC contactless readers carry
// FeliCa, each as pure functions: wrap a frame or a storage-card command in
// the reader's APDU, unwrap and check the reader's answer. No I/O, no state.
//
//   kStorageCard   Sony PaSoRi through Sony's PC/SC driver: Get Data for
//                  the IDm (FF CA 00 00 00) and the PMm (FF CA 01 00 00),
//                  Select File of a service (FF A4 00 01 02 <code, low
//                  byte first>), Read Binary of one block (FF B0 00 <n> 00).
//                  No raw frames: the reader polls the card itself.
//   kTransparent   PC/SC's transparent exchange: FF C2 00 00 manages the
//                  session (81 00 start, 82 00 end), FF C2 00 02 switches the
//                  protocol (8F 02 03 00: FeliCa), FF C2 00 01 exchanges a
//                  frame (95 <len> <frame>); answers are BER-TLV objects,
//                  C0 03 <status> first (00 90 00 success), the card's frame
//                  in 97 <len> <frame>, then 90 00.
//   kDirect        ACS ACR1252 direct transmit: FF 00 00 00 <Lc> <frame>;
//                  the answer is the card's frame and 90 00, or 63 00 when
//                  the card is silent.
//   kPn532         ACS ACR122U: FF 00 00 00 <Lc> D4 40 01 <frame> (the
//                  controller's data exchange with target 1), answered
//                  D5 41 <status> <frame> 90 00, status 00 for success.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace dialects {

enum class Dialect : uint8_t { kNone, kStorageCard, kTransparent, kDirect, kPn532 };

// The dialect's name for people: "PC/SC transparent exchange" and so on.
const char* Name(Dialect dialect);

// The largest APDU any of these builds: a five-byte header, a three-byte
// wrapper and the largest frame.
constexpr size_t kMaxCommand = 5 + 3 + 255;

// What a reader's answer was.
enum class Status {
    kOk,             // data (a frame, or a storage-card answer's data) as expected
    kSilent,         // the reader says the card did not answer
    kReaderRefused,  // a status word other than success: detail is SW2
    kReaderError,    // the reader's own status for the exchange is a failure: detail is that status
    kMalformed,      // the answer breaks the dialect's format: detail is a pcsc::Malformation
};

struct Reply {
    Status status;
    int32_t detail;
    const uint8_t* data;  // inside the answer, on kOk
    size_t size;
};

// Raw frames (kTransparent, kDirect, kPn532).
// Wraps the frame in the dialect's APDU; returns its size, or 0 when the
// dialect takes no raw frames or it does not fit.
size_t WrapFrame(Dialect dialect, const uint8_t* frame, size_t frame_size, uint8_t* apdu, size_t capacity);
// Unwraps the card's frame from the reader's answer. On kOk, data and size
// are the frame (not yet checked as a frame).
Reply UnwrapFrame(Dialect dialect, const uint8_t* answer, size_t size);
// Whether an answer to a wrapped Polling shows that the reader speaks the
// dialect, whatever became of the frame: the transparent session aside, the
// probes for raw frames are told apart by this.
bool Recognized(Dialect dialect, const uint8_t* answer, size_t size);

// The transparent exchange's session.
size_t StartSession(uint8_t* apdu);
size_t EndSession(uint8_t* apdu);
size_t SwitchToFelica(uint8_t* apdu);
// A session command's answer: kOk when C0 03 00 90 00 comes first and the
// status word is 90 00.
Reply CheckSessionAnswer(const uint8_t* answer, size_t size);

// Storage-card commands (kStorageCard; Get Data in every dialect).
size_t GetIdm(uint8_t* apdu);
size_t GetPmm(uint8_t* apdu);
size_t SelectService(const uint8_t service_code[2], uint8_t* apdu);
size_t ReadBinary(uint8_t block_number, uint8_t* apdu);
// Checks an answer that must carry exactly expected_size bytes of data (8
// for Get Data, 16 for Read Binary, 0 for Select File) and 90 00.
Reply CheckData(const uint8_t* answer, size_t size, size_t expected_size);

}  // namespace dialects
