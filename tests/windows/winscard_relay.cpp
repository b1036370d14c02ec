// A winscard.dll for the tests under Wine, whose own winscard.dll is stubs:
// the PC/SC functions the PC/SC reader library calls, each carried over
// loopback to the tests' relay (tests/pcsc/pcsc_wine_test.py), which holds
// the virtual reader's slots as vpcd does and passes every APDU on
// unchanged. Never shipped: it sits beside the test program, and Wine takes
// it only with WINEDLLOVERRIDES=winscard=n.
//
// The relay's port is in PELKART_WINSCARD_RELAY. One request a line, one
// answer a line, text:
//   list                          -> <code> [<reader>|<reader>...]
//   status <slot>                 -> <code> <present 0|1> <atr hex> <generation>
//   connect <slot>                -> <code> <atr hex> <generation>
//   transmit <slot> <gen> <hex>   -> <code> [<answer hex>]   (an empty answer: the card left mid-command)
//   atr <slot> <gen>              -> <code> <atr hex>        (the card of that generation, or a PC/SC failure)
// <code> is the PC/SC result in hex, 0 for success.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../common/hex_oracle.h"

namespace {

const LONG kSuccess = 0;
const LONG kInternalError = static_cast<LONG>(0x80100001);
const LONG kInvalidHandle = static_cast<LONG>(0x80100003);
const LONG kInsufficientBuffer = static_cast<LONG>(0x80100008);
const LONG kNoService = static_cast<LONG>(0x8010001D);
const LONG kUnknownReader = static_cast<LONG>(0x80100009);

const DWORD kStatePresent = 0x0020;
const DWORD kStateEmpty = 0x0010;
const DWORD kStateChanged = 0x0002;
const DWORD kStateUnknown = 0x0004;
const DWORD kSpecific = 6;  // SCardStatus's state: a protocol is set
const DWORD kProtocolT1 = 2;

const char* const kReaders[] = {"Virtual PCD 00 00", "Virtual PCD 00 01"};

struct ReaderState {
    const char* reader;
    void* user_data;
    DWORD current_state;
    DWORD event_state;
    DWORD atr_length;
    BYTE atr[36];
};

struct IoRequest {
    DWORD protocol;
    DWORD pci_length;
};

CRITICAL_SECTION lock;
SOCKET relay = INVALID_SOCKET;
std::string pending;  // bytes received past the last line
int contexts = 0;

struct Card {
    ULONG_PTR handle;
    int slot;
    unsigned generation;
};
std::vector<Card> cards;
ULONG_PTR next_handle = 0x100;

std::vector<BYTE> Bytes(const std::string& hex) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

bool Connected() {
    if (relay != INVALID_SOCKET) return true;
    char port[16] = {};
    if (GetEnvironmentVariableA("PELKART_WINSCARD_RELAY", port, sizeof port) == 0) return false;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    DWORD timeout = 20000;  // every wait bounded
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return false;
    }
    relay = s;
    pending.clear();
    return true;
}

// One request, one answer line split at blanks; empty when the relay is gone.
std::vector<std::string> Ask(const std::string& request) {
    std::vector<std::string> words;
    if (!Connected()) return words;
    const std::string line = request + "\n";
    if (send(relay, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) return words;
    size_t end;
    while ((end = pending.find('\n')) == std::string::npos) {
        char chunk[4096];
        const int got = recv(relay, chunk, sizeof chunk, 0);
        if (got <= 0) {
            closesocket(relay);
            relay = INVALID_SOCKET;
            return words;
        }
        pending.append(chunk, static_cast<size_t>(got));
    }
    std::string answer = pending.substr(0, end);
    pending.erase(0, end + 1);
    size_t at = 0;
    while (at <= answer.size()) {
        const size_t blank = answer.find(' ', at);
        words.push_back(answer.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    return words;
}

LONG Code(const std::vector<std::string>& words) {
    if (words.empty()) return kNoService;
    return static_cast<LONG>(strtoul(words[0].c_str(), nullptr, 16));
}

int SlotOf(const char* reader) {
    for (int i = 0; i < 2; ++i)
        if (reader != nullptr && strcmp(reader, kReaders[i]) == 0) return i;
    return -1;
}

Card* Find(ULONG_PTR handle) {
    for (Card& card : cards)
        if (card.handle == handle) return &card;
    return nullptr;
}

struct Locked {
    Locked() { EnterCriticalSection(&lock); }
    ~Locked() { LeaveCriticalSection(&lock); }
};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&lock);
    return TRUE;
}

__declspec(dllexport) LONG WINAPI SCardEstablishContext(DWORD, LPCVOID, LPCVOID, ULONG_PTR* context) {
    const Locked locked;
    if (!Connected()) return kNoService;
    *context = next_handle++;
    ++contexts;
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardReleaseContext(ULONG_PTR) {
    const Locked locked;
    if (contexts == 0) return kInvalidHandle;
    --contexts;
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardIsValidContext(ULONG_PTR) {
    const Locked locked;
    return contexts > 0 ? kSuccess : kInvalidHandle;
}

__declspec(dllexport) LONG WINAPI SCardListReadersA(ULONG_PTR, LPCSTR, LPSTR readers, DWORD* length) {
    const Locked locked;
    const std::vector<std::string> answer = Ask("list");
    if (Code(answer) != kSuccess) return Code(answer);
    std::string all;
    if (answer.size() > 1) {
        std::string names;
        for (size_t i = 1; i < answer.size(); ++i) names += (i > 1 ? " " : "") + answer[i];
        size_t at = 0;
        while (at <= names.size()) {
            const size_t bar = names.find('|', at);
            all += names.substr(at, bar == std::string::npos ? std::string::npos : bar - at) + '\0';
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
    }
    all += '\0';
    if (all.size() > *length) return kInsufficientBuffer;
    memcpy(readers, all.data(), all.size());
    *length = static_cast<DWORD>(all.size());
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardGetStatusChangeA(ULONG_PTR, DWORD, ReaderState* states, DWORD count) {
    const Locked locked;
    for (DWORD i = 0; i < count; ++i) {
        const int slot = SlotOf(states[i].reader);
        states[i].atr_length = 0;
        if (slot < 0) {
            states[i].event_state = kStateUnknown | kStateChanged;
            continue;
        }
        const std::vector<std::string> answer = Ask("status " + std::to_string(slot));
        if (Code(answer) != kSuccess) return Code(answer);
        const bool present = answer.size() > 2 && answer[1] == "1";
        states[i].event_state = (present ? kStatePresent : kStateEmpty) | kStateChanged;
        if (present) {
            const std::vector<BYTE> atr = Bytes(answer[2]);
            states[i].atr_length = static_cast<DWORD>(atr.size() < 36 ? atr.size() : 36);
            memcpy(states[i].atr, atr.data(), states[i].atr_length);
        }
    }
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardConnectA(ULONG_PTR, LPCSTR reader, DWORD, DWORD, ULONG_PTR* handle, DWORD* protocol) {
    const Locked locked;
    const int slot = SlotOf(reader);
    if (slot < 0) return kUnknownReader;
    const std::vector<std::string> answer = Ask("connect " + std::to_string(slot));
    if (Code(answer) != kSuccess) return Code(answer);
    if (answer.size() < 3) return kInternalError;
    const Card card = {next_handle++, slot, static_cast<unsigned>(strtoul(answer[2].c_str(), nullptr, 10))};
    cards.push_back(card);
    *handle = card.handle;
    *protocol = kProtocolT1;
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardReconnect(ULONG_PTR handle, DWORD, DWORD, DWORD, DWORD* protocol) {
    const Locked locked;
    Card* card = Find(handle);
    if (card == nullptr) return kInvalidHandle;
    const std::vector<std::string> answer =
        Ask("atr " + std::to_string(card->slot) + " " + std::to_string(card->generation));
    *protocol = kProtocolT1;
    return Code(answer);
}

__declspec(dllexport) LONG WINAPI SCardDisconnect(ULONG_PTR handle, DWORD) {
    const Locked locked;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].handle != handle) continue;
        cards.erase(cards.begin() + static_cast<long>(i));
        return kSuccess;
    }
    return kInvalidHandle;
}

__declspec(dllexport) LONG WINAPI SCardStatusA(ULONG_PTR handle, LPSTR reader, DWORD* reader_length, DWORD* state, DWORD* protocol,
                         BYTE* atr, DWORD* atr_length) {
    const Locked locked;
    Card* card = Find(handle);
    if (card == nullptr) return kInvalidHandle;
    const std::vector<std::string> answer =
        Ask("atr " + std::to_string(card->slot) + " " + std::to_string(card->generation));
    if (Code(answer) != kSuccess) return Code(answer);
    const std::vector<BYTE> bytes = answer.size() > 1 ? Bytes(answer[1]) : std::vector<BYTE>();
    const size_t name = strlen(kReaders[card->slot]) + 2;
    if (reader != nullptr && reader_length != nullptr) {
        if (*reader_length < name) return kInsufficientBuffer;
        memcpy(reader, kReaders[card->slot], name - 1);
        reader[name - 1] = '\0';
    }
    if (reader_length != nullptr) *reader_length = static_cast<DWORD>(name);
    if (bytes.size() > *atr_length) return kInsufficientBuffer;
    memcpy(atr, bytes.data(), bytes.size());
    *atr_length = static_cast<DWORD>(bytes.size());
    if (state != nullptr) *state = kSpecific;
    if (protocol != nullptr) *protocol = kProtocolT1;
    return kSuccess;
}

__declspec(dllexport) LONG WINAPI SCardTransmit(ULONG_PTR handle, const IoRequest*, const BYTE* command, DWORD command_length, IoRequest*,
                          BYTE* answer, DWORD* answer_length) {
    const Locked locked;
    Card* card = Find(handle);
    if (card == nullptr) return kInvalidHandle;
    const std::vector<std::string> words = Ask("transmit " + std::to_string(card->slot) + " " +
                                               std::to_string(card->generation) + " " + Hex(command, command_length));
    if (Code(words) != kSuccess) return Code(words);
    const std::vector<BYTE> bytes = words.size() > 1 ? Bytes(words[1]) : std::vector<BYTE>();
    if (bytes.size() > *answer_length) return kInsufficientBuffer;
    if (!bytes.empty()) memcpy(answer, bytes.data(), bytes.size());
    *answer_length = static_cast<DWORD>(bytes.size());
    return kSuccess;
}

}  // extern "C"
