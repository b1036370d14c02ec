#include "session.h"

#include <stdlib.h>
#include <string.h>

#include <felica_records.h>

#include "text.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pcsc {

using dialects::Dialect;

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

// A contactless card behind a PC/SC reader shows the storage-card ATR
//   3B 8F 80 01 80 4F 0C A0 00 00 03 06 <SS> <C0 C1> 00 00 00 00 <TCK>
// SS = 11 is FeliCa, whatever the card name (00 3B from the RC-S300 and the
// ACR1252 family, F0 12 from some readers' own forms); in the older ACR122
// form SS = 03 and the name is F0 11 (212 kbps) or F0 12 (424 kbps).
// Nothing else is ours: a card with any other ATR gets no command.
bool IsFelicaAtr(const uint8_t* atr, size_t size) {
    static const uint8_t kPrefix[] = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
    if (size != 20 || memcmp(atr, kPrefix, sizeof kPrefix) != 0) return false;
    const uint8_t* name = atr + sizeof kPrefix;
    if (name[0] == 0x11) return true;
    return name[0] == 0x03 && name[1] == 0xF0 && (name[2] == 0x11 || name[2] == 0x12);
}

// What lies on a reader, in words for people (the reader check shows them).
const char* Words(const ReaderLook& look) {
    switch (look.what) {
        case ReaderLook::What::kUnavailable: return "unavailable";
        case ReaderLook::What::kNoCard: return "no card";
        case ReaderLook::What::kHeldElsewhere: return "held by another program";
        case ReaderLook::What::kMute: return "a card that does not answer";
        case ReaderLook::What::kCard: return IsFelicaAtr(look.atr, look.atr_size) ? "a FeliCa card" : "a card that is not FeliCa";
        case ReaderLook::What::kUnknown: break;
    }
    return "state unknown";
}

}  // namespace

bool Session::Call(const char* operation) {
    trace_.Event("call", operation);
    return true;
}

bool Session::Return(bool succeeded) {
    char buffer[48];
    Text text(buffer, sizeof buffer);
    if (succeeded)
        text.Add("ok");
    else
        text.Add("failed ").Number(error_.first).Add(',').Number(error_.second);
    trace_.Event("return", text.c_str());
    trace_.Flush();
    return succeeded;
}

bool Session::Succeed() {
    error_ = {kNoError, 0};
    return true;
}

bool Session::Fail(Error error) {
    error_ = error;
    return false;
}

// A failure of the conversation; a connection gone with it is let go.
bool Session::FailOutcome(const Outcome& outcome) {
    if (outcome.lost) Drop(false);
    return Fail(outcome.error);
}

bool Session::Initialize() {
    trace_.FollowEnvironment();
    Call("initialize_library");
    if (link_.HasContext()) {
        if (link_.ContextValid()) {
            initialized_ = true;
            return Return(Succeed());
        }
        // The service went away under the old context (stopped, restarted):
        // let it go and start afresh.
        Drop(false);
        link_.Release();
        open_ = false;
    }
    initialized_ = false;
    const uint32_t result = link_.Establish();
    if (result != 0) return Return(Fail(kNoService, LowByte(result)));
    initialized_ = true;
    return Return(Succeed());
}

// Closing and disposing release; when they succeed they leave the last
// error as it stood, since a caller's one-shot read closes and disposes
// after its failing step, and that step's error is the one to report.
bool Session::Dispose() {
    Call("dispose_library");
    if (!initialized_) return Return(Fail(kOutOfOrder, kNotInitialized));
    Drop(true);
    link_.Release();
    open_ = false;
    initialized_ = false;
    return Return(true);
}

// A caller does not dispose of the library after a failed open (Pelkart
// does not): so a failed open holds nothing, and the next open establishes
// a context again.
bool Session::Open() {
    Call("open_reader_writer_auto");
    if (!initialized_) return Return(Fail(kOutOfOrder, kNotInitialized));
    if (!link_.HasContext()) {
        const uint32_t result = link_.Establish();
        if (result != 0) return Return(Fail(kNoService, LowByte(result)));
    }
    ReaderList list = {};
    if (ListReaders(&list) == 0) {
        link_.Release();
        return Return(false);
    }
    open_ = true;
    return Return(Succeed());
}

bool Session::Close() {
    Call("close_reader_writer");
    if (!initialized_) return Return(Fail(kOutOfOrder, kNotInitialized));
    if (!open_) return Return(Fail(kOutOfOrder, kNotOpen));
    Drop(true);
    open_ = false;
    return Return(true);
}

bool Session::Ready() {
    if (!initialized_) return Fail(kOutOfOrder, kNotInitialized);
    if (!open_) return Fail(kOutOfOrder, kNotOpen);
    return true;
}

// The readers to use, in PC/SC's order: every reader, or those whose name
// contains PELKART_READER. Returns how many (0 with the error set).
size_t Session::ListReaders(ReaderList* list) {
    const uint32_t result = link_.ListReaders(list);
    if (result != 0) {
        if (Gone(result)) Drop(false);
        Fail(Classify(result));
        return 0;
    }
    char wanted[kNameSize];
    const size_t all = list->count;
    if (Environment("PELKART_READER", wanted, sizeof wanted)) {
        size_t kept = 0;
        for (size_t i = 0; i < all; ++i)
            if (Mentions(list->name[i], wanted)) list->name[kept++] = list->name[i];
        list->count = kept;
    }
    if (all == 0) {
        Fail(kNoReader, LowByte(code::kNoReadersAvailable));
    } else if (list->count == 0) {
        Fail(kNoNamedReader, all < 999 ? static_cast<int32_t>(all) : 999);
    }
    return list->count;
}

// Makes sure of a connection to the card on the first reader that holds a
// FeliCa card, its dialect known: the one there is, when it still stands and
// no reader before it has a FeliCa card; else a new one.
bool Session::Acquire(const uint8_t system_code[2]) {
    ReaderList list = {};
    const size_t count = ListReaders(&list);
    if (count == 0) {
        Drop(false);
        return false;
    }
    ReaderLook looks[kMaxReaders];
    const uint32_t result = link_.Look(list, count, looks);
    if (result != 0) {
        Drop(false);
        return Fail(Classify(result));
    }
    Error first_failure = {kNoError, 0};
    bool other_cards = false;
    bool noted = false;
    for (size_t i = 0; i < count; ++i) {
        const ReaderLook& look = looks[i];
        if (look.what != ReaderLook::What::kCard && look.what != ReaderLook::What::kHeldElsewhere) continue;
        if (!IsFelicaAtr(look.atr, look.atr_size)) {
            other_cards = true;
            continue;
        }
        // The card connected already, if it still stands; else a new one.
        if (link_.Connected() && strcmp(link_.ReaderName(), list.name[i]) == 0 && StillThere()) return true;
        Drop(link_.Connected() && strcmp(link_.ReaderName(), list.name[i]) != 0);
        if (!noted) {
            for (size_t n = 0; n < count; ++n) {
                char line[kNameSize + 48];
                trace_.Event("looked at", Text(line, sizeof line).Add(list.name[n]).Add(": ").Add(Words(looks[n])).c_str());
            }
            noted = true;
        }
        if (Connect(list.name[i], system_code)) return true;
        Drop(false);
        if (first_failure.first == kNoError) first_failure = error_;
    }
    // The card of the connection there was is not on its reader any more.
    Drop(false);
    if (first_failure.first != kNoError) return Fail(first_failure);
    return Fail(kNoCard, other_cards ? kOnlyOtherCards : kNothingOnReaders);
}

bool Session::Connect(const char* reader, const uint8_t system_code[2]) {
    const uint32_t result = link_.Connect(reader);
    if (result != 0) return Fail(Classify(result));
    Text(last_reader_, sizeof last_reader_).Add(reader);
    last_dialect_ = Dialect::kNone;
    polled_ = false;
    fresh_ = false;
    // The card may have changed between the look at the reader and the
    // connection: its ATR decides again before a command goes to it.
    if (!StillThere()) return false;
    CardId card = {};
    const Outcome found = conversation_.Begin(link_, reader, &card, system_code);
    if (!found.Ok()) return FailOutcome(found);
    last_dialect_ = conversation_.Current();
    card_ = card;
    memcpy(system_, conversation_.Probed(), sizeof system_);
    fresh_ = true;
    return true;
}

// Whether the connection still reaches a FeliCa card: false, with the error
// set, when the card was taken away (or changed) since.
bool Session::StillThere() {
    uint8_t atr[kMaxAtr];
    size_t size = 0;
    const uint32_t result = link_.CardAtr(atr, &size);
    if (result != 0) return Fail(Classify(result));
    if (!IsFelicaAtr(atr, size)) return Fail(kNoCard, kOnlyOtherCards);
    return true;
}

// Ends the card connection: the dialect's closing first (a transparent
// session ended) where the card may still be there to take it, then the
// handle.
void Session::Drop(bool close_dialect) {
    if (close_dialect && link_.Connected())
        conversation_.End(link_);
    else
        conversation_.Forget();
    link_.Disconnect();
    polled_ = false;
    fresh_ = false;
}

// The card on the first reader that holds one, polled as the request says;
// its IDm and PMm into info.
//
// The polling of a read in one exchange sends no command when a polling for
// the same system code has succeeded on this connection: PC/SC ends the
// connection when the card leaves, so the card is still that one, and the
// Reads that follow are addressed to its IDm, which the card must echo (a
// storage-card reader reads the card it holds). So the exchange costs its
// Reads alone. A polling of another system code asks the card again: a
// phone answers each system with an IDm of its own.
bool Session::PollInto(const polling_request* request, card_information* info, PollFor purpose) {
    const uint8_t* system_code = request->system_code;
    if (!Ready() || !Acquire(system_code)) return false;
    const bool same = system_code[0] == system_[0] && system_code[1] == system_[1];
    if (same && request->time_slot == 0 && (fresh_ || (purpose == PollFor::kRead && polled_))) {
        // The probe polled just now, or an earlier polling of this card
        // stands, for this system code, in slot 0.
        fresh_ = false;
    } else {
        fresh_ = false;
        CardId card = {};
        const Outcome polled = conversation_.Poll(link_, system_code, request->time_slot, &card);
        if (!polled.Ok()) return FailOutcome(polled);
        card_ = card;
        memcpy(system_, system_code, sizeof system_);
    }
    polled_ = true;
    memcpy(info->card_idm, card_.idm, frames::kIdmSize);
    memcpy(info->card_pmm, card_.pmm, frames::kPmmSize);
    return true;
}

bool Session::Poll(const polling_request* request, uint8_t* number_of_cards, card_information* info) {
    Call("polling_and_get_card_information");
    if (number_of_cards != nullptr) *number_of_cards = 0;
    if (request == nullptr || request->system_code == nullptr || info == nullptr || info->card_idm == nullptr ||
        info->card_pmm == nullptr)
        return Return(Fail(kBadRequest, kNullPointer));
    if (!PollInto(request, info, PollFor::kPolling)) return Return(false);
    if (number_of_cards != nullptr) *number_of_cards = 1;
    return Return(Succeed());
}

namespace {

// The counts of a read's request, its result reported as nothing read yet.
Error CheckCounts(const read_request* request, block_result* result) {
    felica_records::Report(result, 0xFF, 0xFF, 0);
    if (request->number_of_services == 0 || request->number_of_services > frames::kMaxServices)
        return {kBadRequest, kServiceCount};
    if (request->number_of_blocks == 0) return {kBadRequest, kBlockCount};
    return {kNoError, 0};
}

}  // namespace

bool Session::ReadBlocks(const read_request* request, block_result* result) {
    Call("read_block_without_encryption");
    if (request == nullptr || request->card_idm == nullptr || request->service_code_list == nullptr ||
        request->block_list == nullptr || !felica_records::Usable(result))
        return Return(Fail(kBadRequest, kNullPointer));
    const Error counts = CheckCounts(request, result);
    if (counts.first != kNoError) return Return(Fail(counts));
    size_t list_size = 0;
    if (!frames::Measure({request->block_list, request->number_of_blocks}, request->number_of_services, &list_size))
        return Return(Fail(kBadRequest, kBlockListElement));
    if (!Ready()) return Return(false);
    if (!link_.Connected() || !polled_) return Return(Fail(kOutOfOrder, kNotPolled));
    const ReadJob job = {request->card_idm, request->number_of_services, request->service_code_list,
                         request->number_of_blocks, request->block_list};
    return Return(ReadOnCard(job, result));
}

bool Session::ReadService(const polling_request* polling, const read_request* request, card_information* info,
                          block_result* result) {
    Call("polling_and_read_service_without_encryption");
    if (polling == nullptr || polling->system_code == nullptr || request == nullptr ||
        request->service_code_list == nullptr || info == nullptr || info->card_idm == nullptr ||
        info->card_pmm == nullptr || !felica_records::Usable(result))
        return Return(Fail(kBadRequest, kNullPointer));
    const Error counts = CheckCounts(request, result);
    if (counts.first != kNoError) return Return(Fail(counts));
    if (!PollInto(polling, info, PollFor::kRead)) return Return(false);
    // No block list: blocks 0 to n - 1 of the first service, in order.
    uint8_t elements[2 * 255];
    for (size_t n = 0; n < request->number_of_blocks; ++n) {
        elements[2 * n] = 0x80;
        elements[2 * n + 1] = static_cast<uint8_t>(n);
    }
    const ReadJob job = {card_.idm, 1, request->service_code_list, request->number_of_blocks, elements};
    return Return(ReadOnCard(job, result));
}

bool Session::ReadOnCard(const ReadJob& job, block_result* result) {
    // A storage-card reader cannot address a card: it reads the one it
    // polled, which must be the one asked for.
    if (conversation_.Current() == Dialect::kStorageCard && memcmp(job.idm, card_.idm, frames::kIdmSize) != 0)
        return Fail(kBadRequest, kCardNotPolled);
    ReadProgress progress = {result->block_data, 0, {0xFF, 0xFF}};
    const Outcome read = conversation_.Read(link_, job, &progress);
    if (!read.Ok()) {
        felica_records::Report(result, progress.flags[0], progress.flags[1], progress.done);
        return FailOutcome(read);
    }
    felica_records::Report(result, 0x00, 0x00, progress.done);
    return Succeed();
}

int32_t Session::DescribeReaders(char* text, size_t size) {
    if (text == nullptr || size == 0) return -1;
    text[0] = '\0';
    Link scratch(nullptr);
    const bool own = !link_.HasContext();
    Link& link = own ? scratch : link_;
    if (own && scratch.Establish() != 0) return -1;
    ReaderList list = {};
    int32_t count = 0;
    if (link.ListReaders(&list) == 0) {
        count = static_cast<int32_t>(list.count);
        ReaderLook looks[kMaxReaders];
        const bool looked = link.Look(list, list.count, looks) == 0;
        size_t used = 0;
        for (size_t i = 0; i < list.count; ++i) {
            const char* what = looked ? Words(looks[i]) : "state unknown";
            const size_t name_length = strlen(list.name[i]);
            const size_t what_length = strlen(what);
            if (used + name_length + what_length + 3 > size) break;
            memcpy(text + used, list.name[i], name_length);
            used += name_length;
            text[used++] = '\t';
            memcpy(text + used, what, what_length);
            used += what_length;
            text[used++] = '\n';
            text[used] = '\0';
        }
    }
    if (own) scratch.Release();
    return count;
}

bool Session::StartTrace(const char* path, bool masked) { return trace_.Start(path, masked); }

}  // namespace pcsc
