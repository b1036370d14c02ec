// The reader library's eight operations and their rules: the library's
// state from initialize_library to dispose_library, the reader opened and
// closed, the choice of reader and of card, the polling that a read in one
// exchange may stand on, the records filled, and the last error. It talks to
// PC/SC through the link and to the card through the conversation.
//
// One Session serves the whole library; the exports call it under one lock,
// so nothing here is reentered.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <felica.h>

#include "conversation.h"
#include "dialects.h"
#include "errors.h"
#include "link.h"
#include "trace.h"

namespace pcsc {

// The value of the environment variable name in value (size bytes), or
// false when it is not set, empty or longer than that.
bool Environment(const char* name, char* value, size_t size);

class Session {
public:
    // The trace is the caller's: it is large, and all zeros until used.
    explicit Session(Trace& trace) noexcept : trace_(trace), link_(&trace) {}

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
    // connection ("" and kNone before the first), one line for each reader
    // there is now (its name, a tab and what lies on it), and a trace to a
    // file of its choosing.
    const char* ReaderName() const { return last_reader_; }
    dialects::Dialect LastDialect() const { return last_dialect_; }
    int32_t DescribeReaders(char* text, size_t size);
    bool StartTrace(const char* path, bool masked);

private:
    // What a polling is for: a polling operation always asks the card; the
    // polling of a read in one exchange may stand on an earlier one.
    enum class PollFor { kPolling, kRead };

    bool Call(const char* operation);
    bool Return(bool succeeded);
    bool Succeed();
    bool Fail(Error error);
    bool Fail(int32_t kind, int32_t detail) { return Fail(Error{kind, detail}); }
    bool FailOutcome(const Outcome& outcome);
    bool Ready();
    size_t ListReaders(ReaderList* list);
    bool Acquire(const uint8_t system_code[2]);
    bool Connect(const char* reader, const uint8_t system_code[2]);
    bool StillThere();
    void Drop(bool close_dialect);
    bool PollInto(const polling_request* request, card_information* info, PollFor purpose);
    bool ReadOnCard(const ReadJob& job, block_result* result);

    Trace& trace_;
    Link link_;
    Conversation conversation_;
    bool initialized_ = false;  // between a successful initialize_library and dispose_library
    bool open_ = false;
    // The card connection's standing: a polling succeeded on it (card_
    // holds the card's IDm and PMm, as the system code system_ answered),
    // and the last one is not yet handed out (the probe polled the card
    // just now).
    bool polled_ = false;
    bool fresh_ = false;
    CardId card_ = {};
    uint8_t system_[2] = {0xFF, 0xFF};
    Error error_ = {};
    char last_reader_[kNameSize] = {};
    dialects::Dialect last_dialect_ = dialects::Dialect::kNone;
};

}  // namespace pcsc
