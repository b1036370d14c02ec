// The conversation with the card on one connection, over a Port: finds the
// reader's dialect, polls, and reads blocks in as few commands as the card
// and the reader take. It sends what the dialect units (dialects.h) build
// and checks every answer before a byte of it is used; it keeps what it
// learnt of the connection (the dialect, the block count a Read takes,
// whether a multi-block Read Binary works, the service selected) until the
// next Begin.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "dialects.h"
#include "errors.h"
#include "frames.h"
#include "port.h"

namespace pcsc {

// A card's identity, as a polling gives it.
struct CardId {
    uint8_t idm[frames::kIdmSize];
    uint8_t pmm[frames::kPmmSize];
};

// What a step of the conversation came to: success ({0, 0}), or the error,
// and whether the card connection is gone with it (the card, the reader or
// the service left): then nothing more may be sent on it.
struct Outcome {
    Error error;
    bool lost;

    bool Ok() const { return error.first == kNoError; }
};

// A read: the card it addresses, its services (two bytes each, low byte
// first) and its block list (block_count elements of two or three bytes,
// already checked against service_count).
struct ReadJob {
    const uint8_t* idm;
    uint8_t service_count;
    const uint8_t* service_codes;
    uint8_t block_count;
    const uint8_t* elements;
};

// Where a read's blocks go (16 bytes each, in the job's order), how many
// were verified and written, and the card's status flags when it refused
// the read (FF FF for any other failure).
struct ReadProgress {
    uint8_t* blocks;
    uint8_t done;
    uint8_t flags[2];
};

class Conversation {
public:
    // A new card connection, on the reader called reader_name: tries the
    // dialects in the order the name suggests (dialects::ProbeOrder). A
    // dialect counts as found only once a FeliCa Polling through it (for
    // the storage card, Get Data of the IDm) has been answered; any failure
    // before ends what its opening started, connects again where a transmit
    // failed, and tries the next. On success, card holds the IDm and PMm the
    // polling gave. When none is found: the first failure of a dialect the
    // reader spoke, else kNoDialect.
    //
    // The first polling's cost, in commands:
    //   a PaSoRi through Sony's driver (storage card first):    2
    //   an ACR122U (PN532 first): 1; an old one, whose answers
    //     come through Get Response:                            2
    //   an ACR1252 or other ACS reader (direct first):          1
    //   another PC/SC reader with the transparent exchange
    //     (RC-S300 through its CCID driver):                    5
    //   another reader that refuses the transparent session
    //     and takes direct transmit:                            3
    //   another reader that opens a session but carries no
    //     FeliCa in it, then direct transmit:                   8
    // and on the same card later: 1 a polling.
    //
    // The probe's polling is for every system (FF FF). When the card stays
    // silent to it and system_code is another, a second polling asks for
    // that code: a phone answers its transit system and ignores FF FF.
    // Probed() then tells which code card answers for.
    Outcome Begin(Port& port, const char* reader_name, CardId* card,
                  const uint8_t system_code[2] = frames::kAnySystem);
    const uint8_t* Probed() const { return probed_; }

    // Polls the card for the system code (high byte first; FF a wildcard)
    // and time slot. A storage-card reader polls by itself, for the card's
    // default system: FF FF is its Get Data of the IDm; another code goes as
    // a raw Polling through its pass-through (FF FE), tried once a
    // connection. Refused (any status word other than 90 00, a failed
    // transmit, an answer that is no Polling answer): kNoSystemPolling, at
    // once for every later polling of a code on the connection. An answer
    // of 90 00 alone before the pass-through ever brought a frame back is
    // kNoSystemPolling too, not remembered. Once a polling went through it,
    // that card's Reads go through it as raw frames, until a polling of
    // FF FF.
    Outcome Poll(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card);

    // Reads the job's blocks into progress. Raw frames: Reads of up to
    // 12 blocks, fewer (8, 4, 2, 1) when the card refuses the count (status
    // flag 2 A2) or stays silent, the count that worked kept for the
    // connection. The storage card: one Select File for each run of blocks
    // of one service, then a Read Binary of up to 12 blocks a command while
    // the reader takes it (tried once a connection), else one a command;
    // after a polling through its pass-through, raw frames through it.
    Outcome Read(Port& port, const ReadJob& job, ReadProgress* progress);

    // Undoes the dialect's opening (ends a transparent session) before the
    // connection ends; nothing when there is none.
    void End(Port& port);
    // Forgets the connection without a word to it (the card has gone).
    void Forget() { Reset(); }

    dialects::Dialect Current() const { return dialect_; }

private:
    enum class Found : uint8_t { kYes, kNotSpoken, kFailed, kLost };
    struct Probe {
        Found found;
        Error error;
    };
    enum class MultiBlock : uint8_t { kUntried, kWorks, kRefused };
    enum class PassThrough : uint8_t { kUntried, kWorks, kRefused };

    void Reset();
    Outcome Send(Port& port, const uint8_t* apdu, size_t size, Answer* answer);
    Probe Try(Port& port, dialects::Dialect dialect, const uint8_t system_code[2], CardId* card);
    Outcome ProbePoll(Port& port, const dialects::Unit& unit, const uint8_t system_code[2], Answer* answer,
                      dialects::Reply* reply);
    Outcome PollThrough(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card);
    bool Through() const { return dialect_ == dialects::Dialect::kStorageCard; }
    Probe ProbeStorageCard(Port& port, CardId* card);
    Outcome Close(Port& port);
    Outcome Exchange(Port& port, const uint8_t* frame, size_t size, dialects::Reply* reply, Answer* answer);
    Outcome PollFrames(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card);
    Outcome GetIdm(Port& port, CardId* card);
    Outcome ReadFrames(Port& port, const ReadJob& job, ReadProgress* progress);
    Outcome ReadStorageCard(Port& port, const ReadJob& job, ReadProgress* progress);
    Outcome Select(Port& port, const uint8_t service_code[2]);

    dialects::Dialect dialect_ = dialects::Dialect::kNone;
    dialects::Dialect opened_ = dialects::Dialect::kNone;  // whose opening was sent: its closing is due
    bool transmit_failed_ = false;  // a transmit failed (not lost): the handle may no longer work
    uint8_t max_blocks_ = frames::kFirstTry;
    MultiBlock multi_block_ = MultiBlock::kUntried;
    int32_t selected_ = -1;         // the service Select File chose (its code), -1 none
    uint8_t pmm_[frames::kPmmSize] = {};  // the storage card's PMm, from the probe
    PassThrough pass_through_ = PassThrough::kUntried;
    int32_t refusal_ = 0;           // the pass-through's refusal, as kNoSystemPolling's detail
    bool raw_ = false;              // the storage card's Reads go through the pass-through
    uint8_t probed_[2] = {0xFF, 0xFF};  // the system code the probe's polling answered
};

}  // namespace pcsc
