#include "session.h"

#include <stdlib.h>
#include <string.h>

#include "frames.h"

namespace pcsc {

using dialects::Dialect;
using dialects::Reply;
using dialects::Status;

bool Environment(const char* name, char* value, size_t size) {
#if defined(_WIN32)
    const DWORD length = GetEnvironmentVariableA(name, value, static_cast<DWORD>(size));
    return length > 0 && length < size;
#else
    const char* found = getenv(name);
    if (found == nullptr) return false;
    const size_t length = strlen(found);
    if (length == 0 || length >= size) return false;
    memcpy(value, found, length + 1);
    return true;
#endif
}

namespace {

constexpr uint8_t kWildcard[2] = {0xFF, 0xFF};

// The first number of blocks a Read asks for, and the steps down when the
// card refuses (status flag 2 A2) or stays silent. 12 is the largest count
// published for FeliCa Standard cards whose answer (13 + 16 × 12 bytes) still
// fits one short APDU answer in every dialect, the transparent exchange's
// TLV wrapping included. A card that takes 8 costs 12, 8, 8, 4: four Reads
// for twenty blocks, the refused one included; the count it took is kept for
// the card's later Reads.
constexpr uint8_t kLadder[] = {12, 8, 4, 2, 1};
constexpr uint8_t kFirstTry = kLadder[0];

uint8_t Smaller(uint8_t tried) {
    for (const uint8_t step : kLadder)
        if (step < tried) return step;
    return 1;
}

// A contactless card behind a PC/SC reader shows the storage-card ATR
//   3B 8F 80 01 80 4F 0C A0 00 00 03 06 <SS> <C0 C1> 00 00 00 00 <TCK>
// FeliCa is SS C0 C1 = 11 00 3B, or 03 F0 11 (212 kbps) and 03 F0 12
// (424 kbps) in the older ACR122 form. Nothing else is ours: a card with any
// other ATR gets no command from this library.
bool IsFelicaAtr(const uint8_t* atr, size_t size) {
    static const uint8_t kPrefix[] = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
    if (size != 20 || memcmp(atr, kPrefix, sizeof kPrefix) != 0) return false;
    const uint8_t* name = atr + sizeof kPrefix;
    if (name[0] == 0x11 && name[1] == 0x00 && name[2] == 0x3B) return true;
    return name[0] == 0x03 && name[1] == 0xF0 && (name[2] == 0x11 || name[2] == 0x12);
}

constexpr uint32_t Code(LONG result) { return static_cast<uint32_t>(result); }

// What a PC/SC failure means here.
Error Classify(LONG result) {
    const uint32_t code = Code(result);
    switch (code) {
        case Code(SCARD_W_REMOVED_CARD):
        case Code(SCARD_W_RESET_CARD):
        case Code(SCARD_E_NO_SMARTCARD):
        case Code(SCARD_W_UNPOWERED_CARD):
        case Code(SCARD_W_UNRESPONSIVE_CARD):
            return {kCardRemoved, LowByte(code)};
        case Code(SCARD_E_READER_UNAVAILABLE):
        case Code(SCARD_E_UNKNOWN_READER):
            return {kReaderGone, LowByte(code)};
        case Code(SCARD_E_NO_SERVICE):
        case Code(SCARD_E_SERVICE_STOPPED):
            return {kNoService, LowByte(code)};
        case Code(SCARD_E_NO_READERS_AVAILABLE):
            return {kNoReader, LowByte(code)};
        case Code(SCARD_E_SHARING_VIOLATION):
            return {kReaderBusy, LowByte(code)};
        default:
            return {kPcscFailed, LowByte(code)};
    }
}

// Whether a failure leaves the connection useless: the card, the reader or
// the service is gone, or the handle with them.
bool Gone(LONG result) {
    const Error error = Classify(result);
    return error.first == kCardRemoved || error.first == kReaderGone || error.first == kNoService ||
           Code(result) == Code(SCARD_E_INVALID_HANDLE);
}

// Whether name contains part, ASCII letters in either case alike.
bool Contains(const char* name, const char* part) {
    const size_t length = strlen(part);
    for (const char* at = name; *at != '\0'; ++at) {
        size_t i = 0;
        while (i < length && at[i] != '\0') {
            char a = at[i];
            char b = part[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
            if (a != b) break;
            ++i;
        }
        if (i == length) return true;
    }
    return length == 0;
}

void CopyName(char* to, const char* from) {
    size_t i = 0;
    for (; i + 1 < kNameSize && from[i] != '\0'; ++i) to[i] = from[i];
    to[i] = '\0';
}

}  // namespace

bool Session::Succeed() {
    error_ = {kNoError, 0};
    return true;
}

bool Session::Fail(int32_t kind, int32_t detail) {
    error_ = {kind, detail};
    return false;
}

bool Session::Initialize() {
    if (has_context_) {
        if (SCardIsValidContext(context_) == SCARD_S_SUCCESS) {
            initialized_ = true;
            return Succeed();
        }
        // The service went away under the old context (stopped, restarted):
        // let it go and start afresh.
        Release();
    }
    initialized_ = false;
    if (!Establish()) return false;
    initialized_ = true;
    return Succeed();
}

bool Session::Establish() {
    SCARDCONTEXT context = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS) return Fail(kNoService, LowByte(Code(result)));
    context_ = context;
    has_context_ = true;
    return true;
}

// Lets the context go, and the card connection with it; the context is
// released here and only here.
void Session::Release() {
    if (connected_) Drop();
    if (has_context_) SCardReleaseContext(context_);
    context_ = 0;
    has_context_ = false;
    open_ = false;
}

// Closing and disposing release; when they succeed they leave the last
// error as it stood, since a caller's one-shot read closes and disposes
// after its failing step, and that step's error is the one to report.
bool Session::Dispose() {
    if (!initialized_) return Fail(kOutOfOrder, kNotInitialized);
    Release();
    initialized_ = false;
    return true;
}

// A caller does not dispose of the library after a failed open (Pelkart
// does not): so a failed open holds nothing, and the next open establishes
// a context again.
bool Session::Open() {
    if (!initialized_) return Fail(kOutOfOrder, kNotInitialized);
    if (!has_context_ && !Establish()) return false;
    char names[kNameSize * kMaxReaders];
    const char* list[kMaxReaders];
    if (ListReaders(names, list) == 0) {
        const Error error = error_;
        Release();
        error_ = error;
        return false;
    }
    open_ = true;
    return Succeed();
}

bool Session::Close() {
    if (!initialized_) return Fail(kOutOfOrder, kNotInitialized);
    if (!open_) return Fail(kOutOfOrder, kNotOpen);
    if (connected_) Drop();
    open_ = false;
    return true;
}

bool Session::Ready() {
    if (!initialized_) return Fail(kOutOfOrder, kNotInitialized);
    if (!open_) return Fail(kOutOfOrder, kNotOpen);
    return true;
}

// The readers to use, in PC/SC's order: every reader, or those whose name
// contains PELKART_READER. Returns how many (0 with the error set).
int32_t Session::ListReaders(char* names, const char* list[kMaxReaders]) {
    DWORD length = static_cast<DWORD>(kNameSize * kMaxReaders);
    const LONG result = SCardListReaders(context_, nullptr, names, &length);
    if (result != SCARD_S_SUCCESS) {
        if (Gone(result) && connected_) Drop();
        const Error error = Classify(result);
        Fail(error.first, error.second);
        return 0;
    }
    char wanted[kNameSize];
    const bool named = Environment("PELKART_READER", wanted, sizeof wanted);
    int32_t all = 0;
    int32_t count = 0;
    // A multi-string: names one after another, each ended by a NUL, and one
    // more NUL at the end.
    for (const char* name = names; static_cast<size_t>(name - names) < length && *name != '\0';
         name += strlen(name) + 1) {
        ++all;
        if (named && !Contains(name, wanted)) continue;
        if (count < static_cast<int32_t>(kMaxReaders)) list[count++] = name;
    }
    if (all == 0) {
        Fail(kNoReader, LowByte(Code(SCARD_E_NO_READERS_AVAILABLE)));
    } else if (count == 0) {
        Fail(kNoNamedReader, all < 999 ? all : 999);
    }
    return count;
}

// Makes sure of a connection to the card on the first reader that holds a
// FeliCa card, its dialect known: the one there is, when it still stands and
// no reader before it has a FeliCa card; else a new one.
bool Session::Acquire() {
    char names[kNameSize * kMaxReaders];
    const char* list[kMaxReaders];
    const int32_t count = ListReaders(names, list);
    if (count == 0) {
        if (connected_) Drop();
        return false;
    }
    SCARD_READERSTATE states[kMaxReaders];
    memset(states, 0, sizeof states);
    for (int32_t i = 0; i < count; ++i) {
        states[i].szReader = list[i];
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    const LONG result = SCardGetStatusChange(context_, 0, states, static_cast<DWORD>(count));
    if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT) {
        const Error error = Classify(result);
        if (connected_) Drop();
        return Fail(error.first, error.second);
    }
    Error first_failure = {kNoError, 0};
    bool other_cards = false;
    for (int32_t i = 0; i < count; ++i) {
        const DWORD state = states[i].dwEventState;
        if (!(state & SCARD_STATE_PRESENT) || (state & SCARD_STATE_MUTE)) continue;
        if (!IsFelicaAtr(states[i].rgbAtr, states[i].cbAtr)) {
            other_cards = true;
            continue;
        }
        // The card connected already, if it still stands; else a new one.
        if (connected_ && strcmp(connection_.reader, list[i]) == 0 && StillThere()) return true;
        if (connected_) Drop();
        if (Connect(list[i]) && Detect()) return true;
        if (connected_) Drop();
        if (first_failure.first == kNoError) first_failure = error_;
    }
    if (connected_) Drop();
    if (first_failure.first != kNoError) return Fail(first_failure.first, first_failure.second);
    return Fail(kNoCard, other_cards ? kOnlyOtherCards : kNothingOnReaders);
}

bool Session::Connect(const char* reader) {
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    const LONG result = SCardConnect(context_, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                     &handle, &protocol);
    if (result != SCARD_S_SUCCESS) {
        const Error error = Classify(result);
        return Fail(error.first, error.second);
    }
    connection_ = {};
    connection_.handle = handle;
    connection_.protocol = protocol;
    CopyName(connection_.reader, reader);
    connection_.max_blocks = kFirstTry;
    connected_ = true;
    CopyName(last_reader_, reader);
    last_dialect_ = Dialect::kNone;
    // The card may have changed between the look at the reader and the
    // connection: its ATR decides again before a command goes to it.
    return StillThere();
}

// Whether the connection still reaches a FeliCa card: false, with the error
// set, when the card was taken away (or changed) since.
bool Session::StillThere() {
    char reader[kNameSize];
    DWORD reader_length = kNameSize;
    DWORD state = 0;
    DWORD protocol = 0;
    uint8_t atr[64];
    DWORD atr_length = sizeof atr;
    const LONG result =
        SCardStatus(connection_.handle, reader, &reader_length, &state, &protocol, atr, &atr_length);
    if (result != SCARD_S_SUCCESS) {
        const Error error = Classify(result);
        return Fail(error.first, error.second);
    }
    if (!IsFelicaAtr(atr, atr_length)) return Fail(kNoCard, kOnlyOtherCards);
    return true;
}

// Ends the card connection, leaving the card as it is; the handle is
// released here and only here.
void Session::Drop() {
    if (!connected_) return;
    if (connection_.session_started) {
        uint8_t apdu[dialects::kMaxCommand];
        const size_t size = dialects::EndSession(apdu);
        DWORD answer_length = kAnswerCapacity;
        const SCARD_IO_REQUEST request = {connection_.protocol, sizeof(SCARD_IO_REQUEST)};
        SCardTransmit(connection_.handle, &request, apdu, static_cast<DWORD>(size), nullptr, answer_,
                      &answer_length);
    }
    SCardDisconnect(connection_.handle, SCARD_LEAVE_CARD);
    connected_ = false;
    connection_ = {};
}

// After a command that some reader drivers refuse by failing the transmit
// itself (Sony's, for the transparent exchange), the handle may no longer
// work: connect to the card again, leaving it as it is.
bool Session::Reconnect() {
    DWORD protocol = 0;
    const LONG result = SCardReconnect(connection_.handle, SCARD_SHARE_SHARED,
                                       SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD, &protocol);
    if (result != SCARD_S_SUCCESS) {
        const Error error = Classify(result);
        Drop();
        return Fail(error.first, error.second);
    }
    connection_.protocol = protocol;
    connection_.session_started = false;
    return true;
}

Session::Sent Session::Send(const uint8_t* apdu, size_t size) {
    const SCARD_IO_REQUEST request = {connection_.protocol, sizeof(SCARD_IO_REQUEST)};
    DWORD answer_length = kAnswerCapacity;
    answer_size_ = 0;
    const LONG result = SCardTransmit(connection_.handle, &request, apdu, static_cast<DWORD>(size), nullptr,
                                      answer_, &answer_length);
    if (result != SCARD_S_SUCCESS) {
        const Error error = Classify(result);
        Fail(error.first, error.second);
        if (Gone(result)) {
            Drop();
            return Sent::kLost;
        }
        return Sent::kFailed;
    }
    if (answer_length > kAnswerCapacity) answer_length = kAnswerCapacity;
    if (answer_length == 0) {
        // Not even a status word: the reader broke the exchange off, as
        // when the card leaves the field in the middle of it.
        Fail(kCardRemoved, 0);
        Drop();
        return Sent::kLost;
    }
    answer_size_ = answer_length;
    return Sent::kAnswered;
}

bool Session::FailReply(const Reply& reply) {
    switch (reply.status) {
        case Status::kSilent: return Fail(kCardSilent, 0);
        case Status::kReaderRefused: return Fail(kReaderRefused, reply.detail);
        case Status::kReaderError: return Fail(kReaderError, reply.detail);
        case Status::kMalformed: return Fail(kMalformed, reply.detail);
        case Status::kOk: break;
    }
    return Fail(kMalformed, kBadWrapper);
}

// Finds the reader's dialect on a new connection. The probes, in this order
// and at this cost, each taken only when those before it found nothing:
//   1. the transparent exchange: start a session, switch to FeliCa and poll:
//      3 commands (an ACR1252 and most PC/SC 2.02 readers stop here);
//   2. the PN532 data exchange (ACR122U), which polls: 1 command;
//   3. direct transmit (ACR1252 family), which polls: 1 command;
//   4. storage-card commands (Sony): Get Data of the IDm and of the PMm:
//      2 commands.
// A reader that answers the first with a failure of the transmit itself is
// connected to again before the next. So the first polling costs 3 commands
// on a transparent reader, 2 on an ACR122U, 3 on a direct-only reader and
// 5 on Sony's; later pollings on the same card cost 1.
// A raw-frame probe tells its dialect by the reader's wrapping (a
// transparent session that starts; D5 41; 90 00 after data): once the
// dialect is found, the polling's own result stands, and a card that
// answers wrongly fails the polling rather than passing to another dialect.
bool Session::Detect() {
    const Probe transparent = ProbeTransparent();
    if (transparent != Probe::kNotThis) return transparent == Probe::kFound;
    static const Dialect kRawDialects[] = {Dialect::kPn532, Dialect::kDirect};
    for (const Dialect dialect : kRawDialects) {
        const Probe probe = ProbeRaw(dialect);
        if (probe != Probe::kNotThis) return probe == Probe::kFound;
    }
    return ProbeStorageCard() == Probe::kFound;
}

Session::Probe Session::ProbeTransparent() {
    uint8_t apdu[dialects::kMaxCommand];
    Sent sent = Send(apdu, dialects::StartSession(apdu));
    if (sent == Sent::kLost) return Probe::kFailed;
    if (sent == Sent::kFailed) return Reconnect() ? Probe::kNotThis : Probe::kFailed;
    if (dialects::CheckSessionAnswer(answer_, answer_size_).status != Status::kOk) return Probe::kNotThis;
    connection_.session_started = true;
    // A reader already in FeliCa may refuse the switch: the polling decides.
    sent = Send(apdu, dialects::SwitchToFelica(apdu));
    if (sent == Sent::kLost) return Probe::kFailed;
    if (sent == Sent::kFailed && !Reconnect()) return Probe::kFailed;
    connection_.dialect = Dialect::kTransparent;
    last_dialect_ = Dialect::kTransparent;
    uint8_t idm[8];
    uint8_t pmm[8];
    if (!PollCard(kWildcard, 0, idm, pmm, PollFor::kPolling)) return Probe::kFailed;
    connection_.fresh = true;
    return Probe::kFound;
}

Session::Probe Session::ProbeRaw(Dialect dialect) {
    uint8_t frame[frames::kPollingSize];
    const size_t frame_size = frames::BuildPolling(kWildcard, 0, frame);
    uint8_t apdu[dialects::kMaxCommand];
    const size_t size = dialects::WrapFrame(dialect, frame, frame_size, apdu, sizeof apdu);
    const Sent sent = Send(apdu, size);
    if (sent == Sent::kLost) return Probe::kFailed;
    if (sent == Sent::kFailed) return Reconnect() ? Probe::kNotThis : Probe::kFailed;
    if (!dialects::Recognized(dialect, answer_, answer_size_)) return Probe::kNotThis;
    connection_.dialect = dialect;
    last_dialect_ = dialect;
    const Reply reply = dialects::UnwrapFrame(dialect, answer_, answer_size_);
    if (reply.status != Status::kOk) {
        FailReply(reply);
        return Probe::kFailed;
    }
    const frames::Check check = frames::CheckPollingAnswer(reply.data, reply.size, connection_.idm, connection_.pmm);
    if (check != frames::Check::kOk) {
        Fail(kMalformed, check == frames::Check::kWrongLength ? kWrongLength : kWrongResponseCode);
        return Probe::kFailed;
    }
    connection_.fresh = true;
    return Probe::kFound;
}

// Sony's reader gives the PMm through Get Data with P1 = 01; other readers
// give that Get Data another meaning or refuse it, and they take raw frames,
// so they never come here. A PMm that is not exactly 8 bytes with 90 00 is
// reported as eight zero bytes.
Session::Probe Session::ProbeStorageCard() {
    uint8_t apdu[dialects::kMaxCommand];
    Sent sent = Send(apdu, dialects::GetIdm(apdu));
    if (sent != Sent::kAnswered) return Probe::kFailed;
    const Reply idm = dialects::CheckData(answer_, answer_size_, frames::kIdmSize);
    if (idm.status != Status::kOk) {
        Fail(kNoDialect, 0);
        return Probe::kFailed;
    }
    memcpy(connection_.idm, idm.data, frames::kIdmSize);
    connection_.dialect = Dialect::kStorageCard;
    last_dialect_ = Dialect::kStorageCard;
    sent = Send(apdu, dialects::GetPmm(apdu));
    if (sent == Sent::kLost) return Probe::kFailed;
    if (sent == Sent::kFailed && !Reconnect()) return Probe::kFailed;
    const Reply pmm = sent == Sent::kAnswered ? dialects::CheckData(answer_, answer_size_, frames::kPmmSize)
                                              : Reply{Status::kMalformed, 0, nullptr, 0};
    if (pmm.status == Status::kOk)
        memcpy(connection_.pmm, pmm.data, frames::kPmmSize);
    else
        memset(connection_.pmm, 0, frames::kPmmSize);
    connection_.fresh = true;
    return Probe::kFound;
}

bool Session::ExchangeFrame(const uint8_t* frame, size_t size, Reply* reply) {
    uint8_t apdu[dialects::kMaxCommand];
    const size_t apdu_size = dialects::WrapFrame(connection_.dialect, frame, size, apdu, sizeof apdu);
    if (apdu_size == 0) return Fail(kBadRequest, kBlockCount);
    if (Send(apdu, apdu_size) != Sent::kAnswered) return false;
    *reply = dialects::UnwrapFrame(connection_.dialect, answer_, answer_size_);
    return true;
}

// Polls the card on the connection (made or checked by Acquire) for the
// system code and time slot; the IDm and PMm of the card that answered.
//
// The polling of a read in one exchange sends no command when a polling
// for every system has succeeded on this connection: PC/SC ends the
// connection when the card leaves, so the card is still that one, and the
// Reads that follow are addressed to its IDm, which the card must echo (a
// storage-card reader reads the card it holds). So the exchange costs its
// Reads alone, as few as the card takes.
bool Session::PollCard(const uint8_t system_code[2], uint8_t time_slot, uint8_t idm[8], uint8_t pmm[8],
                       PollFor purpose) {
    Connection& c = connection_;
    const bool wildcard = system_code[0] == 0xFF && system_code[1] == 0xFF;
    if (wildcard && time_slot == 0 && (c.fresh || (purpose == PollFor::kRead && c.polled))) {
        // The probe polled just now, or an earlier polling of this card
        // stands, for every system, in slot 0.
        c.fresh = false;
        memcpy(idm, c.idm, 8);
        memcpy(pmm, c.pmm, 8);
        c.polled = true;
        return true;
    }
    c.fresh = false;
    if (c.dialect == Dialect::kStorageCard) {
        // The reader polls by itself, for the card's default system.
        if (!wildcard) return Fail(kBadRequest, kSystemCode);
        uint8_t apdu[dialects::kMaxCommand];
        if (Send(apdu, dialects::GetIdm(apdu)) != Sent::kAnswered) return false;
        const Reply reply = dialects::CheckData(answer_, answer_size_, frames::kIdmSize);
        if (reply.status != Status::kOk) return FailReply(reply);
        memcpy(c.idm, reply.data, 8);
        memcpy(idm, c.idm, 8);
        memcpy(pmm, c.pmm, 8);
        c.polled = true;
        return true;
    }
    uint8_t frame[frames::kPollingSize];
    const size_t size = frames::BuildPolling(system_code, time_slot, frame);
    Reply reply = {};
    if (!ExchangeFrame(frame, size, &reply)) return false;
    if (reply.status != Status::kOk) return FailReply(reply);
    uint8_t got_idm[8];
    uint8_t got_pmm[8];
    const frames::Check check = frames::CheckPollingAnswer(reply.data, reply.size, got_idm, got_pmm);
    if (check != frames::Check::kOk)
        return Fail(kMalformed, check == frames::Check::kWrongLength ? kWrongLength : kWrongResponseCode);
    memcpy(c.idm, got_idm, 8);
    memcpy(c.pmm, got_pmm, 8);
    memcpy(idm, got_idm, 8);
    memcpy(pmm, got_pmm, 8);
    c.polled = true;
    return true;
}

// The card on the first reader that holds one, polled as the request says;
// its IDm and PMm into info.
bool Session::PollInto(const polling_request* request, card_information* info, PollFor purpose) {
    if (!Ready() || !Acquire()) return false;
    uint8_t idm[8];
    uint8_t pmm[8];
    if (!PollCard(request->system_code, request->time_slot, idm, pmm, purpose)) return false;
    memcpy(info->card_idm, idm, 8);
    memcpy(info->card_pmm, pmm, 8);
    return true;
}

bool Session::Poll(const polling_request* request, uint8_t* number_of_cards, card_information* info) {
    if (number_of_cards != nullptr) *number_of_cards = 0;
    if (request == nullptr || request->system_code == nullptr || info == nullptr || info->card_idm == nullptr ||
        info->card_pmm == nullptr)
        return Fail(kBadRequest, kNullPointer);
    if (!PollInto(request, info, PollFor::kPolling)) return false;
    if (number_of_cards != nullptr) *number_of_cards = 1;
    return Succeed();
}

namespace {

bool Usable(const block_result* result) {
    return result != nullptr && result->status_flag_1 != nullptr && result->status_flag_2 != nullptr &&
           result->returned_block_count != nullptr && result->block_data != nullptr;
}

void Report(block_result* result, uint8_t flag_1, uint8_t flag_2, uint8_t count) {
    *result->status_flag_1 = flag_1;
    *result->status_flag_2 = flag_2;
    *result->returned_block_count = count;
}

}  // namespace

// The counts of a read's request, its result reported as nothing read yet.
bool Session::CheckCounts(const read_request* request, block_result* result) {
    Report(result, 0xFF, 0xFF, 0);
    if (request->number_of_services == 0 || request->number_of_services > frames::kMaxServices)
        return Fail(kBadRequest, kServiceCount);
    if (request->number_of_blocks == 0) return Fail(kBadRequest, kBlockCount);
    return true;
}

bool Session::ReadBlocks(const read_request* request, block_result* result) {
    if (request == nullptr || request->card_idm == nullptr || request->service_code_list == nullptr ||
        request->block_list == nullptr || !Usable(result))
        return Fail(kBadRequest, kNullPointer);
    if (!CheckCounts(request, result)) return false;
    size_t list_size = 0;
    if (!frames::Measure({request->block_list, request->number_of_blocks}, request->number_of_services, &list_size))
        return Fail(kBadRequest, kBlockListElement);
    if (!Ready()) return false;
    if (!connected_ || !connection_.polled) return Fail(kOutOfOrder, kNotPolled);
    return ReadOnCard(request->card_idm, request->number_of_services, request->service_code_list,
                      request->number_of_blocks, request->block_list, result);
}

bool Session::ReadService(const polling_request* polling, const read_request* request, card_information* info,
                          block_result* result) {
    if (polling == nullptr || polling->system_code == nullptr || request == nullptr ||
        request->service_code_list == nullptr || info == nullptr || info->card_idm == nullptr ||
        info->card_pmm == nullptr || !Usable(result))
        return Fail(kBadRequest, kNullPointer);
    if (!CheckCounts(request, result) || !PollInto(polling, info, PollFor::kRead)) return false;
    // No block list: blocks 0 to n - 1 of the first service, in order.
    uint8_t elements[2 * 255];
    for (uint8_t n = 0; n < request->number_of_blocks; ++n) {
        elements[2 * n] = 0x80;
        elements[2 * n + 1] = n;
    }
    return ReadOnCard(connection_.idm, 1, request->service_code_list, request->number_of_blocks, elements, result);
}

bool Session::ReadOnCard(const uint8_t idm[8], uint8_t service_count, const uint8_t* service_codes,
                         uint8_t block_count, const uint8_t* elements, block_result* result) {
    uint8_t done = 0;
    uint8_t flags[2] = {0xFF, 0xFF};
    // A storage-card reader cannot address a card: it reads the one it
    // polled, which must be the one asked for.
    if (connection_.dialect == Dialect::kStorageCard && memcmp(idm, connection_.idm, 8) != 0)
        return Fail(kBadRequest, kCardNotPolled);
    const bool read = connection_.dialect == Dialect::kStorageCard
                          ? ReadStorageCard(service_codes, block_count, elements, result->block_data, &done)
                          : ReadFrames(idm, service_count, service_codes, block_count, elements, result->block_data,
                                       &done, flags);
    if (!read) {
        Report(result, flags[0], flags[1], done);
        return false;
    }
    Report(result, 0x00, 0x00, done);
    return Succeed();
}

// One Select File for each run of blocks of one service, one Read Binary a
// block; the reader reads the card it polled, which must be the one asked.
bool Session::ReadStorageCard(const uint8_t* service_codes, uint8_t block_count, const uint8_t* elements,
                              uint8_t* blocks, uint8_t* done) {
    int selected = -1;
    size_t at = 0;
    uint8_t apdu[dialects::kMaxCommand];
    for (uint8_t n = 0; n < block_count; ++n) {
        const uint8_t* element = elements + at;
        at += frames::ElementSize(element);
        const int service = element[0] & 0x0F;
        const uint32_t block = (element[0] & 0x80) ? element[1] : (element[1] | uint32_t{element[2]} << 8);
        if (block > 0xFF) return Fail(kBadRequest, kBlockNumber);
        if (service != selected) {
            if (Send(apdu, dialects::SelectService(service_codes + 2 * service, apdu)) != Sent::kAnswered)
                return false;
            const Reply reply = dialects::CheckData(answer_, answer_size_, 0);
            if (reply.status != Status::kOk) return FailReply(reply);
            selected = service;
        }
        if (Send(apdu, dialects::ReadBinary(static_cast<uint8_t>(block), apdu)) != Sent::kAnswered) return false;
        const Reply reply = dialects::CheckData(answer_, answer_size_, frames::kBlockSize);
        if (reply.status != Status::kOk) return FailReply(reply);
        memcpy(blocks + frames::kBlockSize * n, reply.data, frames::kBlockSize);
        *done = static_cast<uint8_t>(n + 1);
    }
    return true;
}

// Reads in as few commands as the card takes: up to max_blocks a Read, fewer
// (down the ladder) when the card refuses with A2 or says nothing.
bool Session::ReadFrames(const uint8_t idm[8], uint8_t service_count, const uint8_t* service_codes,
                         uint8_t block_count, const uint8_t* elements, uint8_t* blocks, uint8_t* done,
                         uint8_t flags[2]) {
    size_t at = 0;
    while (*done < block_count) {
        const uint8_t left = static_cast<uint8_t>(block_count - *done);
        const uint8_t asked = left < connection_.max_blocks ? left : connection_.max_blocks;
        size_t chunk = 0;
        for (uint8_t i = 0; i < asked; ++i) chunk += frames::ElementSize(elements + at + chunk);
        uint8_t frame[frames::kMaxFrame];
        const size_t size =
            frames::BuildRead(idm, service_count, service_codes, asked, elements + at, chunk, frame, sizeof frame);
        if (size == 0) {
            // Too many services and blocks for one frame: fewer blocks.
            if (asked == 1) return Fail(kBadRequest, kServiceCount);
            connection_.max_blocks = Smaller(asked);
            continue;
        }
        Reply reply = {};
        if (!ExchangeFrame(frame, size, &reply)) return false;
        if (reply.status == Status::kSilent && asked > 1) {
            connection_.max_blocks = Smaller(asked);
            continue;
        }
        if (reply.status != Status::kOk) return FailReply(reply);
        frames::ReadAnswer answer = {};
        const frames::Check check = frames::CheckReadAnswer(reply.data, reply.size, idm, asked, &answer);
        if (check == frames::Check::kRefused) {
            if (answer.status_flag_2 == frames::kTooManyBlocks && asked > 1) {
                connection_.max_blocks = Smaller(asked);
                continue;
            }
            flags[0] = answer.status_flag_1;
            flags[1] = answer.status_flag_2;
            return Fail(kCardRefused, answer.status_flag_2);
        }
        switch (check) {
            case frames::Check::kOk: break;
            case frames::Check::kWrongResponseCode: return Fail(kMalformed, kWrongResponseCode);
            case frames::Check::kOtherIdm: return Fail(kMalformed, kOtherIdm);
            case frames::Check::kWrongBlockCount: return Fail(kMalformed, kWrongBlockCount);
            case frames::Check::kWrongLength:
            case frames::Check::kRefused: return Fail(kMalformed, kWrongLength);
        }
        memcpy(blocks + frames::kBlockSize * *done, answer.blocks, frames::kBlockSize * asked);
        *done = static_cast<uint8_t>(*done + asked);
        at += chunk;
    }
    return true;
}

int32_t Session::DescribeReaders(char* text, size_t size) {
    if (text == nullptr || size == 0) return -1;
    text[0] = '\0';
    SCARDCONTEXT context = context_;
    const bool own = !has_context_;
    if (own && SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return -1;
    char names[kNameSize * kMaxReaders];
    DWORD length = static_cast<DWORD>(sizeof names);
    int32_t count = 0;
    if (SCardListReaders(context, nullptr, names, &length) == SCARD_S_SUCCESS) {
        SCARD_READERSTATE states[kMaxReaders];
        memset(states, 0, sizeof states);
        for (const char* name = names; static_cast<size_t>(name - names) < length && *name != '\0' &&
                                       count < static_cast<int32_t>(kMaxReaders);
             name += strlen(name) + 1) {
            states[count].szReader = name;
            states[count].dwCurrentState = SCARD_STATE_UNAWARE;
            ++count;
        }
        const LONG result = SCardGetStatusChange(context, 0, states, static_cast<DWORD>(count));
        size_t used = 0;
        for (int32_t i = 0; i < count; ++i) {
            const DWORD state = states[i].dwEventState;
            const char* what = "no card";
            if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT) what = "state unknown";
            else if (state & SCARD_STATE_UNAVAILABLE) what = "unavailable";
            else if (!(state & SCARD_STATE_PRESENT)) what = "no card";
            else if (state & SCARD_STATE_EXCLUSIVE) what = "held by another program";
            else if (state & SCARD_STATE_MUTE) what = "a card that does not answer";
            else if (IsFelicaAtr(states[i].rgbAtr, states[i].cbAtr)) what = "a FeliCa card";
            else what = "a card that is not FeliCa";
            const size_t name_length = strlen(states[i].szReader);
            const size_t what_length = strlen(what);
            if (used + name_length + what_length + 3 > size) break;
            memcpy(text + used, states[i].szReader, name_length);
            used += name_length;
            text[used++] = '\t';
            memcpy(text + used, what, what_length);
            used += what_length;
            text[used++] = '\n';
            text[used] = '\0';
        }
    }
    if (own) SCardReleaseContext(context);
    return count;
}

}  // namespace pcsc
