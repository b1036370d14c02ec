/*
 * Stands in for the PC/SC calls inside the test process, answering from one shared World that
 * tests fill with readers (name, ATR, exclusive flag, respond callback) and with result codes to
 * force. Contexts and card handles come from a single counter and are tracked in two maps, a card
 * handle mapping to its reader's index. The calls keep counts of open contexts and cards,
 * reconnects and bad releases, and log each transmitted APDU with the reader it went to. A context
 * must be established before readers are listed, watched or connected, and a card must be
 * connected before status, reconnect or transmit. Reset clears all of this except the handle
 * counter.
 */
#include "fake_winscard.h"

#include <cstring>
#include <map>

namespace fake_pcsc {

namespace {

World world;
std::map<SCARDCONTEXT, bool> live_contexts;
// Card handles store the reader's index, not a copy of the reader, so world.readers must not be
// reordered or shortened while cards are connected.
std::map<SCARDHANDLE, size_t> live_cards;  // handle -> reader index
// Contexts and cards share this counter, so no card handle ever equals a context handle. Reset
// leaves it alone, so handles from an earlier test stay unknown.
long next_handle = 100;

}  // namespace

World& TheWorld() { return world; }

void Reset() {
    // Only the reader list, counters and logs are cleared. Handles keep counting on from
    // next_handle.
    world = World{};
    live_contexts.clear();
    live_cards.clear();
}

Bytes FelicaAtr() {
    return {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
            0x03, 0x06, 0x11, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x42};
}

Bytes ContactAtr() { return {0x3B, 0x88, 0x80, 0x01, 0x00, 0x73, 0xC8, 0x40, 0x13, 0x00, 0x90, 0x00, 0x71}; }

}  // namespace fake_pcsc

using fake_pcsc::live_cards;
using fake_pcsc::live_contexts;
using fake_pcsc::world;

extern "C" {

LONG SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context) {
    // A forced failure returns before a handle is taken, so neither the counter nor the context
    // count moves.
    if (world.establish != SCARD_S_SUCCESS) return world.establish;
    *context = fake_pcsc::next_handle++;
    live_contexts[*context] = true;
    ++world.contexts;
    return SCARD_S_SUCCESS;
}

LONG SCardReleaseContext(SCARDCONTEXT context) {
    // Releasing an unknown context, or releasing one twice, is counted in bad_releases rather than
    // lowering the context count.
    if (live_contexts.erase(context) == 0) {
        ++world.bad_releases;
        return SCARD_E_INVALID_HANDLE;
    }
    --world.contexts;
    return SCARD_S_SUCCESS;
}

LONG SCardIsValidContext(SCARDCONTEXT context) {
    return live_contexts.count(context) ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

LONG SCardListReaders(SCARDCONTEXT context, LPCSTR, LPSTR readers, LPDWORD length) {
    if (!live_contexts.count(context)) return SCARD_E_INVALID_HANDLE;
    if (world.list != SCARD_S_SUCCESS) return world.list;
    std::string all;
    // Builds the multi-string list of names, each ended by a NUL, with one more NUL at the end.
    // For readers "A" and "BC" that gives "A\0BC\0\0", 6 bytes, which is compared against *length.
    for (const fake_pcsc::Reader& reader : world.readers) all += reader.name + '\0';
    all += '\0';
    // No readers fails before the buffer size is checked.
    if (world.readers.empty()) return SCARD_E_NO_READERS_AVAILABLE;
    if (all.size() > *length) return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(readers, all.data(), all.size());
    *length = static_cast<DWORD>(all.size());
    return SCARD_S_SUCCESS;
}

LONG SCardGetStatusChange(SCARDCONTEXT context, DWORD, SCARD_READERSTATE* states, DWORD count) {
    if (!live_contexts.count(context)) return SCARD_E_INVALID_HANDLE;
    // Every entry starts as unknown with no ATR. An entry whose name matches a reader is marked
    // empty or present, plus exclusive if set, and is always flagged as changed. The call returns
    // at once.
    for (DWORD i = 0; i < count; ++i) {
        states[i].dwEventState = SCARD_STATE_UNKNOWN;
        states[i].cbAtr = 0;
        for (const fake_pcsc::Reader& reader : world.readers) {
            if (reader.name != states[i].szReader) continue;
            DWORD state = reader.atr.empty() ? SCARD_STATE_EMPTY : SCARD_STATE_PRESENT;
            if (reader.exclusive) state |= SCARD_STATE_EXCLUSIVE;
            states[i].dwEventState = state | SCARD_STATE_CHANGED;
            if (!reader.atr.empty()) std::memcpy(states[i].rgbAtr, reader.atr.data(), reader.atr.size());
            states[i].cbAtr = static_cast<DWORD>(reader.atr.size());
        }
    }
    return SCARD_S_SUCCESS;
}

LONG SCardConnect(SCARDCONTEXT context, LPCSTR name, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD protocol) {
    if (!live_contexts.count(context)) return SCARD_E_INVALID_HANDLE;
    for (size_t i = 0; i < world.readers.size(); ++i) {
        const fake_pcsc::Reader& reader = world.readers[i];
        if (reader.name != name) continue;
        // A reader with no card is reported before the exclusive flag is checked. Each connection
        // reports protocol T1.
        if (reader.atr.empty()) return SCARD_E_NO_SMARTCARD;
        if (reader.exclusive) return SCARD_E_SHARING_VIOLATION;
        *card = fake_pcsc::next_handle++;
        *protocol = SCARD_PROTOCOL_T1;
        live_cards[*card] = i;
        ++world.cards;
        return SCARD_S_SUCCESS;
    }
    return SCARD_E_UNKNOWN_READER;
}

LONG SCardReconnect(SCARDHANDLE card, DWORD, DWORD, DWORD, LPDWORD protocol) {
    if (!live_cards.count(card)) return SCARD_E_INVALID_HANDLE;
    // Each reconnect is counted, even one that finds the card gone.
    ++world.reconnects;
    *protocol = SCARD_PROTOCOL_T1;
    return world.readers[live_cards[card]].atr.empty() ? SCARD_W_REMOVED_CARD : SCARD_S_SUCCESS;
}

LONG SCardDisconnect(SCARDHANDLE card, DWORD) {
    if (live_cards.erase(card) == 0) {
        ++world.bad_releases;
        return SCARD_E_INVALID_HANDLE;
    }
    --world.cards;
    return SCARD_S_SUCCESS;
}

LONG SCardStatus(SCARDHANDLE card, LPSTR, LPDWORD, LPDWORD state, LPDWORD protocol, LPBYTE atr, LPDWORD atr_length) {
    if (!live_cards.count(card)) return SCARD_E_INVALID_HANDLE;
    const fake_pcsc::Reader& reader = world.readers[live_cards[card]];
    if (reader.atr.empty()) return SCARD_W_REMOVED_CARD;
    if (reader.atr.size() > *atr_length) return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(atr, reader.atr.data(), reader.atr.size());
    *atr_length = static_cast<DWORD>(reader.atr.size());
    *state = SCARD_SPECIFIC;
    *protocol = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

LONG SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD command_length,
                   SCARD_IO_REQUEST*, LPBYTE answer, LPDWORD answer_length) {
    if (!live_cards.count(card)) return SCARD_E_INVALID_HANDLE;
    const size_t index = live_cards[card];
    const fake_pcsc::Bytes apdu(command, command + command_length);
    // The command is logged before the reader answers, so commands whose answers fail are logged
    // too.
    world.sent.push_back(apdu);
    world.sent_to.push_back(static_cast<int>(index));
    const fake_pcsc::Reader& reader = world.readers[index];
    // A reader without a respond callback answers 6D 00.
    const fake_pcsc::Reply reply = reader.respond ? reader.respond(apdu) : fake_pcsc::Reply{SCARD_S_SUCCESS, {0x6D, 0x00}};
    // A forced failure returns without touching the answer buffer or its length.
    if (reply.result != SCARD_S_SUCCESS) return reply.result;
    if (reply.answer.size() > *answer_length) return SCARD_E_INSUFFICIENT_BUFFER;
    if (!reply.answer.empty()) std::memcpy(answer, reply.answer.data(), reply.answer.size());
    *answer_length = static_cast<DWORD>(reply.answer.size());
    return SCARD_S_SUCCESS;
}

}  // extern "C"
