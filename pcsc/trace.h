// The trace a user can send: every APDU and every answer, the reader's name
// and the card's ATR, the dialect chosen, PC/SC's failures, the operations
// called and what they returned, each line with the milliseconds since the
// trace began. Lines are kept while an operation runs and appended to the
// file when it returns, so a trace loses nothing when the program then
// ends; the file is opened for each append and closed again.
//
//   # comments: what the trace is and what it holds
//   <ms> call <operation>              <ms> return ok | failed <kind>,<detail>
//   <ms> connect <reader name>         <ms> atr <hex>
//   <ms> > <hex>                       an APDU sent
//   <ms> < <hex>                       its answer
//   <ms> ! <function> <code, 8 hex>    a PC/SC call that failed
//   <ms> dialect <name>, probe <what>, pause <ms>, reconnect, disconnect,
//   looked at <reader name>: <what lies on it>, ...
// Hex is two uppercase digits a byte, bytes one space apart.
//
// A trace holds the card's IDm and PMm and every block read: its identity
// and its trips. A masked trace shows stand-ins in their place, each the
// same every time it occurs (the trace still replays): IDm 11 11 11 11 11 11
// then a number of two bytes, PMm 22 ... the same way, a block 33 × 14 and
// its number.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port.h"

namespace pcsc {

class Trace {
public:
    // Traces to the file at path (UTF-8), appending, masked or not; the
    // environment's PELKART_TRACE is then no longer looked at. False, and
    // no trace, when the file cannot be opened for appending. A null or
    // empty path ends the trace and lets PELKART_TRACE choose again.
    bool Start(const char* path, bool masked);
    // Follows PELKART_TRACE (a full trace) unless Start chose a file.
    void FollowEnvironment();

    bool On() const { return on_; }
    void Event(const char* event, const char* text);
    void Bytes(const char* event, const uint8_t* bytes, size_t size);
    void Failure(const char* function, uint32_t code);
    // Bytes of an answer that are the card's own: masked from now on.
    void Reveal(Secret kind, const uint8_t* bytes, size_t size);
    // Appends the lines kept so far.
    void Flush();

private:
    static constexpr size_t kEntries = 128;
    static constexpr size_t kEntryData = 300;
    static constexpr size_t kSecrets = 1024;
    struct Entry {
        uint32_t ms;
        bool bytes;  // data is bytes, else text
        char event[16];
        uint16_t size;
        uint16_t cut;  // bytes beyond data's room, not kept
        uint8_t data[kEntryData];
    };
    struct Stored {
        Secret kind;
        uint8_t size;
        uint16_t number;  // its stand-in's number, from 1 for each kind
        uint8_t bytes[16];
    };

    bool Open(const void* path, bool masked);
    Entry* Next(const char* event);
    void Keep(Secret kind, const uint8_t* bytes, size_t size);
    void Mask(Entry& entry) const;
    bool Append(const char* text, size_t size) const;
    uint32_t Elapsed() const;

    bool on_ = false;
    bool masked_ = false;
    bool chosen_ = false;  // Start chose the file: the environment is not looked at
#if defined(_WIN32)
    wchar_t path_[520] = {};
#else
    char path_[1024] = {};
#endif
    uint64_t start_ = 0;
    Entry entries_[kEntries] = {};
    size_t count_ = 0;
    Stored secrets_[kSecrets] = {};
    size_t secret_count_ = 0;
    uint16_t numbers_[3] = {};
};

}  // namespace pcsc
