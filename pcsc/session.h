// The PC/SC side of the reader library: the context, the choice of reader,
// the card connection and its dialect, and the last error. The only code of
// the library that calls PC/SC (winscard.dll on Windows, pcsc-lite on Linux).
//
// One Session serves the whole library; the exports call it under one lock,
// so nothing here is reentered.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "../src/reader/felica.h"
#include "dialects.h"
#include "errors.h"
#include "platform.h"

namespace pcsc {

// At most this many readers are looked at, in the order PC/SC lists them.
constexpr size_t kMaxReaders = 16;
constexpr size_t kNameSize = 256;
// An answer as large as any reader sends (a short APDU's 256 bytes and the
// status word, with room to spare for a reader that sends more).
constexpr size_t kAnswerCapacity = 1024;

class Session {
public:
    // The eight operations' work. A failure sets the last error; a success
    // sets it to 0 and 0, but for Close and Dispose, which leave it as it
    // stood (a one-shot read closes and disposes after its failing step).
    bool Initialize();
    bool Dispose();
    bool Open();
    bool Close();
    bool Poll(const polling_request* request, uint8_t* number_of_cards, card_information* info);
    bool ReadBlocks(const read_request* request, block_result* result);
    bool ReadService(const polling_request* polling, const read_request* request, card_information* info,
                     block_result* result);
    Error LastError() const { return error_; }

    // For the reader check: the reader and the dialect of the latest card
    // connection ("" and kNone before the first), and one line for each
    // reader there is now: its name, a tab and what lies on it.
    const char* ReaderName() const { return last_reader_; }
    dialects::Dialect LastDialect() const { return last_dialect_; }
    int32_t DescribeReaders(char* text, size_t size);

private:
    struct Connection {
        SCARDHANDLE handle;
        DWORD protocol;
        char reader[kNameSize];
        dialects::Dialect dialect;
        bool session_started;  // a transparent session is open
        bool polled;           // a polling succeeded on this connection: idm holds the card's IDm
        uint8_t idm[8];
        uint8_t pmm[8];        // the card's PMm at the last polling (a storage-card reader's, zeros where it gives none)
        uint8_t max_blocks;    // the most blocks a Read is tried with on this card
        bool fresh;            // the probe's polling answer, in idm and pmm, not yet handed out
    };
    // How sending an APDU ended.
    enum class Sent {
        kAnswered,  // an answer is in answer_
        kLost,      // the card, the reader or the service is gone: the error is set, the connection dropped
        kFailed,    // another PC/SC failure: the error is set
    };
    // How a probe for a dialect ended.
    enum class Probe { kNotThis, kFound, kFailed };

    bool Succeed();
    bool Fail(int32_t kind, int32_t detail);
    bool Establish();
    void Release();
    bool Ready();
    int32_t ListReaders(char* names, const char* list[kMaxReaders]);
    bool Acquire();
    bool Connect(const char* reader);
    bool StillThere();
    void Drop();
    bool Reconnect();
    bool Detect();
    Probe ProbeTransparent();
    Probe ProbeRaw(dialects::Dialect dialect);
    Probe ProbeStorageCard();
    Sent Send(const uint8_t* apdu, size_t size);
    bool FailReply(const dialects::Reply& reply);
    // What a polling is for: a polling operation always asks the card; the
    // polling of a read in one exchange may stand on an earlier one.
    enum class PollFor { kPolling, kRead };
    bool PollCard(const uint8_t system_code[2], uint8_t time_slot, uint8_t idm[8], uint8_t pmm[8], PollFor purpose);
    bool PollInto(const polling_request* request, card_information* info, PollFor purpose);
    bool CheckCounts(const read_request* request, block_result* result);
    bool ExchangeFrame(const uint8_t* frame, size_t size, dialects::Reply* reply);
    bool ReadOnCard(const uint8_t idm[8], uint8_t service_count, const uint8_t* service_codes,
                    uint8_t block_count, const uint8_t* elements, block_result* result);
    bool ReadStorageCard(const uint8_t* service_codes, uint8_t block_count, const uint8_t* elements,
                         uint8_t* blocks, uint8_t* done);
    bool ReadFrames(const uint8_t idm[8], uint8_t service_count, const uint8_t* service_codes,
                    uint8_t block_count, const uint8_t* elements, uint8_t* blocks, uint8_t* done,
                    uint8_t flags[2]);

    bool initialized_ = false;  // between a successful initialize_library and dispose_library
    SCARDCONTEXT context_ = 0;
    bool has_context_ = false;  // the context, held while initialized but for after a failed open
    bool open_ = false;
    bool connected_ = false;
    Connection connection_ = {};
    Error error_ = {};
    char last_reader_[kNameSize] = {};
    dialects::Dialect last_dialect_ = dialects::Dialect::kNone;
    uint8_t answer_[kAnswerCapacity] = {};
    size_t answer_size_ = 0;
};

}  // namespace pcsc
