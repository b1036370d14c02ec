/*
 * Gives the library its only PC/SC calls: a context, the reader list and what lies on each reader,
 * one shared card connection, APDU exchange with Get Response chaining, and reconnection. Each
 * failing call goes to the trace, when there is one, and its code comes back as a 32-bit number, 0
 * for success. The context must be established before readers are listed, looked at or connected
 * to. Transmit, CardAtr and Reconnect use the handle that Connect sets, and Release disconnects
 * before it releases the context.
 */
#include "link.h"

#include <string.h>

#include "errors.h"
#include "text.h"

namespace pcsc {

namespace {

// The cast keeps the low 32 bits, so a code such as SCARD_E_TIMEOUT reads the same whether LONG is
// 32 or 64 bits wide.
constexpr uint32_t Code(LONG result) { return static_cast<uint32_t>(result); }

// errors.h keeps PC/SC's codes as numbers; they are the platform's.
static_assert(code::kRemovedCard == Code(SCARD_W_REMOVED_CARD), "PC/SC code");
static_assert(code::kSharingViolation == Code(SCARD_E_SHARING_VIOLATION), "PC/SC code");
static_assert(code::kNoService == Code(SCARD_E_NO_SERVICE), "PC/SC code");
static_assert(code::kNoReadersAvailable == Code(SCARD_E_NO_READERS_AVAILABLE), "PC/SC code");
static_assert(code::kReaderUnavailable == Code(SCARD_E_READER_UNAVAILABLE), "PC/SC code");
static_assert(code::kInvalidHandle == Code(SCARD_E_INVALID_HANDLE), "PC/SC code");
static_assert(code::kTimeout == Code(SCARD_E_TIMEOUT), "PC/SC code");

// The most Get Responses one answer may take.
constexpr int kMaxGetResponses = 8;

}  // namespace

uint32_t Link::Establish() {
    SCARDCONTEXT context = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardEstablishContext", Code(result));
        return Code(result);
    }
    // The members change only on success, so a failed call leaves them as they stood.
    context_ = context;
    has_context_ = true;
    return 0;
}

// The flag is checked first so that a zero context never reaches SCardIsValidContext; the call
// turns false once the service under the context is gone.
bool Link::ContextValid() const { return has_context_ && SCardIsValidContext(context_) == SCARD_S_SUCCESS; }

// The context is released here and only here.
void Link::Release() {
    Disconnect();
    if (has_context_) SCardReleaseContext(context_);
    context_ = 0;
    has_context_ = false;
}

uint32_t Link::ListReaders(ReaderList* list) {
    // The count is cleared first, so a failure leaves an empty list.
    list->count = 0;
    // In and out: the buffer's capacity goes in, and the bytes written, the final NUL included,
    // come out. For "A\0B\0\0", length is 5 and the loop keeps A at 0 and B at 2, then stops at
    // the NUL at 4. The name pointers point into list->names.
    DWORD length = static_cast<DWORD>(sizeof list->names);
    const LONG result = SCardListReaders(context_, nullptr, list->names, &length);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardListReaders", Code(result));
        return Code(result);
    }
    // A multi-string: names one after another, each ended by a NUL, and one
    // more NUL at the end.
    for (const char* name = list->names;
         static_cast<size_t>(name - list->names) < length && *name != '\0' && list->count < kMaxReaders;
         name += strlen(name) + 1)
        list->name[list->count++] = name;
    return 0;
}

uint32_t Link::Look(const ReaderList& list, size_t count, ReaderLook* looks) {
    // The states array is fixed, so count must not exceed kMaxReaders.
    SCARD_READERSTATE states[kMaxReaders];
    memset(states, 0, sizeof states);
    for (size_t i = 0; i < count; ++i) {
        states[i].szReader = list.name[i];
        // With UNAWARE and a timeout of 0 the call reports each reader's state at once instead of
        // waiting for a change, which is why a timeout below counts as no failure.
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    const LONG result = SCardGetStatusChange(context_, 0, states, static_cast<DWORD>(count));
    if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT) {
        if (trace_ != nullptr) trace_->Failure("SCardGetStatusChange", Code(result));
        return Code(result);
    }
    for (size_t i = 0; i < count; ++i) {
        const DWORD state = states[i].dwEventState;
        ReaderLook& look = looks[i];
        look.atr_size = 0;
        // The order matters: unavailable wins over no card, and no card over mute. Only a present
        // card, held elsewhere or not, gets its ATR.
        if (state & SCARD_STATE_UNAVAILABLE) {
            look.what = ReaderLook::What::kUnavailable;
        } else if (!(state & SCARD_STATE_PRESENT)) {
            look.what = ReaderLook::What::kNoCard;
        } else if (state & SCARD_STATE_MUTE) {
            look.what = ReaderLook::What::kMute;
        } else {
            look.what = (state & SCARD_STATE_EXCLUSIVE) ? ReaderLook::What::kHeldElsewhere : ReaderLook::What::kCard;
            look.atr_size = states[i].cbAtr < kMaxAtr ? states[i].cbAtr : kMaxAtr;
            memcpy(look.atr, states[i].rgbAtr, look.atr_size);
        }
    }
    return 0;
}

uint32_t Link::Connect(const char* reader) {
    // Any earlier connection ends before the new one, so at most one handle is ever held.
    Disconnect();
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (trace_ != nullptr) trace_->Event("connect", reader);
    const LONG result = SCardConnect(context_, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                     &card, &protocol);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardConnect", Code(result));
        return Code(result);
    }
    card_ = card;
    // The protocol the reader chose is kept for Send's request header.
    protocol_ = protocol;
    connected_ = true;
    Text(reader_, sizeof reader_).Add(reader);
    return 0;
}

uint32_t Link::CardAtr(uint8_t atr[kMaxAtr], size_t* size) {
    char reader[kNameSize];
    DWORD reader_length = kNameSize;
    DWORD state = 0;
    DWORD protocol = 0;
    // The buffer is larger than kMaxAtr; a longer ATR is cut to 36 bytes below.
    uint8_t bytes[64];
    DWORD length = sizeof bytes;
    *size = 0;
    const LONG result = SCardStatus(card_, reader, &reader_length, &state, &protocol, bytes, &length);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardStatus", Code(result));
        return Code(result);
    }
    *size = length < kMaxAtr ? length : kMaxAtr;
    memcpy(atr, bytes, *size);
    if (trace_ != nullptr) trace_->Bytes("atr", atr, *size);
    return 0;
}

// The card handle is released here and only here.
void Link::Disconnect() {
    // The guard lets Release, Connect and Reconnect call this with no connection.
    if (!connected_) return;
    SCardDisconnect(card_, SCARD_LEAVE_CARD);
    if (trace_ != nullptr) trace_->Event("disconnect", "");
    connected_ = false;
    card_ = 0;
}

Answer Link::Send(const uint8_t* apdu, size_t size) {
    Answer answer;
    if (trace_ != nullptr) trace_->Bytes(">", apdu, size);
    const SCARD_IO_REQUEST request = {protocol_, sizeof(SCARD_IO_REQUEST)};
    DWORD length = kAnswerCapacity;
    const LONG result =
        SCardTransmit(card_, &request, apdu, static_cast<DWORD>(size), nullptr, answer.bytes, &length);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardTransmit", Code(result));
        answer.result = Code(result);
        return answer;
    }
    // A longer answer is cut to the capacity.
    answer.size = length < kAnswerCapacity ? length : kAnswerCapacity;
    if (trace_ != nullptr) trace_->Bytes("<", answer.bytes, answer.size);
    return answer;
}

// An answer that ends 61 xx has xx bytes more to give: Get Response
// (FF C0 00 00 xx, as the ACR122U takes it) fetches them, and the data of
// each answer is joined before the last status word.
Answer Link::Transmit(const uint8_t* apdu, size_t size) {
    Answer answer = Send(apdu, size);
    for (int round = 0; round < kMaxGetResponses; ++round) {
        // The loop stops on a failed exchange, an answer shorter than a status word, or an SW1
        // other than 61. After eight rounds the answer may still end 61 xx. For example, 10 data
        // bytes plus 61 08 keeps 10 and sends FF C0 00 00 08; a reply of 8 bytes plus 90 00 is
        // copied at offset 10, giving size 20.
        if (!answer.Answered() || answer.size < 2 || answer.bytes[answer.size - 2] != 0x61) break;
        const size_t kept = answer.size - 2;
        const uint8_t get_response[] = {0xFF, 0xC0, 0x00, 0x00, answer.bytes[answer.size - 1]};
        const Answer more = Send(get_response, sizeof get_response);
        // A failed or empty Get Response is returned in place of the data joined so far.
        if (!more.Answered() || more.size == 0) return more;
        const size_t room = kAnswerCapacity - kept;
        const size_t taken = more.size < room ? more.size : room;
        memcpy(answer.bytes + kept, more.bytes, taken);
        answer.size = kept + taken;
    }
    return answer;
}

// After a command that some reader drivers refuse by failing the transmit
// itself, the handle may no longer work: connect to the card again.
uint32_t Link::Reconnect() {
    DWORD protocol = 0;
    if (trace_ != nullptr) trace_->Event("reconnect", "");
    const LONG result =
        SCardReconnect(card_, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol);
    if (result != SCARD_S_SUCCESS) {
        if (trace_ != nullptr) trace_->Failure("SCardReconnect", Code(result));
        // A failed reconnect also drops the handle, so Connected() is false afterwards.
        Disconnect();
        return Code(result);
    }
    protocol_ = protocol;
    return 0;
}

void Link::Pause(uint32_t milliseconds) { Sleep(milliseconds); }

void Link::Note(const char* event, const char* text) {
    // A Link made with no trace, as DescribeReaders' scratch one, drops these.
    if (trace_ != nullptr) trace_->Event(event, text);
}

void Link::Reveal(Secret kind, const uint8_t* bytes, size_t size) {
    if (trace_ != nullptr) trace_->Reveal(kind, bytes, size);
}

}  // namespace pcsc
