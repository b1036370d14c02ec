// What a conversation with a card needs of its card connection: send an APDU
// and get the answer back as a value, connect again, pause, and tell the
// trace what it decided and which bytes of an answer are the card's own (its
// identity, its blocks). The link to PC/SC gives it; the tests give scripts.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pcsc {

// An answer as large as any reader sends: a short APDU's 256 bytes and the
// status word, a transparent exchange's objects around them, and room to
// spare for a reader that sends more.
constexpr size_t kAnswerCapacity = 1024;

// How an APDU went: result 0 and the answer's bytes (size may be 0, when the
// reader broke the exchange off), or the PC/SC code of the failure.
struct Answer {
    uint32_t result = 0;
    size_t size = 0;
    uint8_t bytes[kAnswerCapacity] = {};

    bool Answered() const { return result == 0; }
};

// Bytes of an answer that identify the card or hold its data: a trace made
// to be sent to others shows stand-ins in their place.
enum class Secret : uint8_t { kIdm, kPmm, kBlockData };

class Port {
public:
    // Sends an APDU; an answer 61 xx is completed with Get Response below.
    virtual Answer Transmit(const uint8_t* apdu, size_t size) = 0;
    // Connects to the card again, leaving it as it is (after a transmit
    // that a driver failed: the handle may no longer work). 0, or the PC/SC
    // code of the failure.
    virtual uint32_t Reconnect() = 0;
    virtual void Pause(uint32_t milliseconds) = 0;
    // For the trace: an event and its text.
    virtual void Note(const char* event, const char* text) = 0;
    // For the trace: bytes just received that are the card's own.
    virtual void Reveal(Secret kind, const uint8_t* bytes, size_t size) = 0;

protected:
    Port() = default;
    ~Port() = default;
    Port(const Port&) = default;
    Port& operator=(const Port&) = default;
};

}  // namespace pcsc
