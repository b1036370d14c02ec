// The link to PC/SC (winscard.dll on Windows, pcsc-lite on Linux): the only
// code of the library that calls it. The context, the reader list and what
// lies on each reader, one card connection at a time, APDUs (an answer
// 61 xx completed with Get Response), connecting again; every call that
// fails and every APDU and answer go to the trace. Errors and answers come
// back as values: PC/SC's codes as 32-bit numbers (0 for success), which
// errors.h classifies.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform.h"
#include "port.h"
#include "sleep.h"
#include "trace.h"

namespace pcsc {

// At most this many readers are looked at, in the order PC/SC lists them.
constexpr size_t kMaxReaders = 16;
constexpr size_t kNameSize = 256;
constexpr size_t kMaxAtr = 36;

struct ReaderList {
    char names[kNameSize * kMaxReaders];
    const char* name[kMaxReaders];
    size_t count;
};

// What lies on a reader.
struct ReaderLook {
    enum class What : uint8_t { kNoCard, kCard, kHeldElsewhere, kMute, kUnavailable, kUnknown };
    What what;
    uint8_t atr[kMaxAtr];
    size_t atr_size;
};

class Link final : public Port {
public:
    explicit Link(Trace* trace) noexcept : trace_(trace) {}

    uint32_t Establish();
    bool HasContext() const { return has_context_; }
    bool ContextValid() const;
    // Lets the context go, and the card connection with it.
    void Release();

    uint32_t ListReaders(ReaderList* list);
    // What lies on each of the first count readers of the list now.
    uint32_t Look(const ReaderList& list, size_t count, ReaderLook* looks);

    // A card connection to reader (shared: other programs may use it too),
    // ending any other first.
    uint32_t Connect(const char* reader);
    bool Connected() const { return connected_; }
    const char* ReaderName() const { return reader_; }
    // The ATR of the card the connection reaches now.
    uint32_t CardAtr(uint8_t atr[kMaxAtr], size_t* size);
    // Ends the card connection, leaving the card as it is.
    void Disconnect();

    Answer Transmit(const uint8_t* apdu, size_t size) override;
    uint32_t Reconnect() override;
    void Pause(uint32_t milliseconds) override;
    void Note(const char* event, const char* text) override;
    void Reveal(Secret kind, const uint8_t* bytes, size_t size) override;

private:
    Answer Send(const uint8_t* apdu, size_t size);

    Trace* trace_;
    SCARDCONTEXT context_ = 0;
    bool has_context_ = false;
    SCARDHANDLE card_ = 0;
    DWORD protocol_ = 0;
    bool connected_ = false;
    char reader_[kNameSize] = {};
};

}  // namespace pcsc
