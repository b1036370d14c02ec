// The PC/SC tests' driver: Pelkart's own code over the PC/SC reader library
// over pcsc-lite, driven a line at a time from standard input by
// tests/pcsc/pcsc_test.py, one line of answer per command. Every PC/SC call
// the library makes passes through counting wrappers (linked with --wrap),
// so the tests see every context and card handle, and every APDU.
//
// Commands:
//   <export> [<block number>]     one of Pelkart's exports, its buffers exactly
//                                 the documented size, prefilled, with guard bytes:
//                                 rc=<result> idm=<text> pmm=<text> block=<text> last=<FelicaGetLastError> guard=ok
//                                 (a text is "untouched" when not a byte was written)
//   lib init|dispose|open|close   one of the reader library's operations, directly
//   lib poll [<system code hex4> <time slot>]
//   lib read <service hex4> <first block> <count>      read_block_without_encryption, two-byte elements
//   lib readservice <service hex4> <count>              polling_and_read_service_without_encryption
//                                 ok=<0|1> ... last=<first>,<second> guard=ok
//   handles                       contexts=<live> cards=<live> bad_releases=<n>
//   apdus                         the APDUs transmitted since the last "apdus": count=<n> <apdu hex>,...
//   wait present|absent <ms> <reader part>   on a context of the driver's own
//   hold <reader part> / release  hold the reader exclusively, as another program would
//                                 (a reader part is the rest of the line, blanks and all)
//   threads <n> <calls>           n threads each calling FelicaIDm, FelicaSuicaBalance and
//                                 FelicaSuicaRecordAll calls times; the distinct outcomes, counted
//   bench <export> <calls>        APDUs and CPU time a call (the library's own and PC/SC's)
//   quit
#include <pthread.h>
#include <time.h>
#include <winscard.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <felica.h>
#include "export_call.h"
#include "export_table.h"
#include "hex_oracle.h"
#include "exports/pelkart.h"
#include "linked_exports.h"

// The counting wrappers. The library's calls to SCardX reach __wrap_SCardX
// (the linker's --wrap), which counts and passes them on to __real_SCardX.
namespace {

// Guards every counter below, because the wrappers run on whichever thread calls PC/SC, including
// the threads of the "threads" command.
std::mutex counting;
// These hold the handles that were got with success and not yet released. Releasing a handle that
// is not in its set adds to bad_releases.
std::set<SCARDCONTEXT> live_contexts;
std::set<SCARDHANDLE> live_cards;
int bad_releases = 0;
// The hex text of each APDU since the last "apdus" command. transmits counts every one and is
// never cleared, so Bench can take differences.
std::vector<std::string> apdus;
long transmits = 0;
// CPU time spent inside PC/SC calls, this process's threads together.
double pcsc_cpu_seconds = 0;

// The calling thread's CPU time in seconds, not the process's.
double ThreadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Adds the thread CPU time between its construction and its destruction to pcsc_cpu_seconds. Each
// wrapper declares one first, so the real call falls inside it. The lock is taken only at the end,
// so it is not held during the call.
struct Timed {
    double start = ThreadCpu();
    ~Timed() {
        const double spent = ThreadCpu() - start;
        const std::lock_guard<std::mutex> lock(counting);
        pcsc_cpu_seconds += spent;
    }
};

}  // namespace

extern "C" {
LONG __real_SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT);
LONG __real_SCardReleaseContext(SCARDCONTEXT);
LONG __real_SCardIsValidContext(SCARDCONTEXT);
LONG __real_SCardListReaders(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD);
LONG __real_SCardGetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD);
LONG __real_SCardConnect(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE, LPDWORD);
LONG __real_SCardReconnect(SCARDHANDLE, DWORD, DWORD, DWORD, LPDWORD);
LONG __real_SCardDisconnect(SCARDHANDLE, DWORD);
LONG __real_SCardStatus(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
LONG __real_SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE, DWORD, SCARD_IO_REQUEST*, LPBYTE, LPDWORD);

LONG __wrap_SCardEstablishContext(DWORD scope, LPCVOID r1, LPCVOID r2, LPSCARDCONTEXT context) {
    const Timed timed;
    const LONG result = __real_SCardEstablishContext(scope, r1, r2, context);
    if (result == SCARD_S_SUCCESS) {
        const std::lock_guard<std::mutex> lock(counting);
        // The handle is read only after a successful real call has written it.
        live_contexts.insert(*context);
    }
    return result;
}

LONG __wrap_SCardReleaseContext(SCARDCONTEXT context) {
    const Timed timed;
    {
        const std::lock_guard<std::mutex> lock(counting);
        // The handle is struck before the real release, so the count follows the library's calls
        // even when the release fails. A handle released twice counts one bad release.
        if (live_contexts.erase(context) == 0) ++bad_releases;
    }
    return __real_SCardReleaseContext(context);
}

LONG __wrap_SCardIsValidContext(SCARDCONTEXT context) {
    const Timed timed;
    return __real_SCardIsValidContext(context);
}

LONG __wrap_SCardListReaders(SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length) {
    const Timed timed;
    return __real_SCardListReaders(context, groups, readers, length);
}

LONG __wrap_SCardGetStatusChange(SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATE* states, DWORD count) {
    const Timed timed;
    return __real_SCardGetStatusChange(context, timeout, states, count);
}

LONG __wrap_SCardConnect(SCARDCONTEXT context, LPCSTR reader, DWORD share, DWORD protocols, LPSCARDHANDLE card,
                         LPDWORD protocol) {
    const Timed timed;
    const LONG result = __real_SCardConnect(context, reader, share, protocols, card, protocol);
    if (result == SCARD_S_SUCCESS) {
        const std::lock_guard<std::mutex> lock(counting);
        // Only connections that succeeded are counted as live cards.
        live_cards.insert(*card);
    }
    return result;
}

LONG __wrap_SCardReconnect(SCARDHANDLE card, DWORD share, DWORD protocols, DWORD initialization, LPDWORD protocol) {
    const Timed timed;
    // Only timed: live_cards is left unchanged, and reconnects are not counted here.
    return __real_SCardReconnect(card, share, protocols, initialization, protocol);
}

LONG __wrap_SCardDisconnect(SCARDHANDLE card, DWORD disposition) {
    const Timed timed;
    {
        const std::lock_guard<std::mutex> lock(counting);
        if (live_cards.erase(card) == 0) ++bad_releases;
    }
    return __real_SCardDisconnect(card, disposition);
}

LONG __wrap_SCardStatus(SCARDHANDLE card, LPSTR reader, LPDWORD reader_length, LPDWORD state, LPDWORD protocol,
                        LPBYTE atr, LPDWORD atr_length) {
    const Timed timed;
    return __real_SCardStatus(card, reader, reader_length, state, protocol, atr, atr_length);
}

LONG __wrap_SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST* send_pci, LPCBYTE command, DWORD command_length,
                          SCARD_IO_REQUEST* receive_pci, LPBYTE answer, LPDWORD answer_length) {
    const Timed timed;
    {
        const std::lock_guard<std::mutex> lock(counting);
        ++transmits;
        // The APDU is logged before it is sent, so transmits that fail are logged too.
        apdus.push_back(Hex(command, command_length));
    }
    return __real_SCardTransmit(card, send_pci, command, command_length, receive_pci, answer, answer_length);
}

}  // extern "C"

namespace {

using export_call::Buffer;
using export_call::kGuard;
using export_call::kSentinel;

// The buffers are sized from the export's row, and the last error is read right after the call,
// before anything else can change it.
std::string CallExport(const std::string& name, int32_t block_number) {
    const exports::Row& row = exports::Named(name);
    Buffer idm(row.idm_size()), pmm(row.pmm_size()), block(row.block_size);
    const int32_t result = exports::CallLinked(row, idm.data(), pmm.data(), block.data(), block_number);
    return export_call::Outcome(result, idm, pmm, block, FelicaGetLastError());
}

// A byte with guard bytes on both sides, for the library's records.
struct Guarded {
    // The bytes hold kGuard sentinel bytes, then size data bytes, then kGuard more. The data bytes
    // start as sentinels too, so unwritten output shows as such. Kept checks both guard runs.
    explicit Guarded(size_t size) : size(size), bytes(size + 2 * kGuard, static_cast<uint8_t>(kSentinel)) {}
    uint8_t* data() { return bytes.data() + kGuard; }
    bool Kept() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != static_cast<uint8_t>(kSentinel) || bytes[kGuard + size + i] != static_cast<uint8_t>(kSentinel))
                return false;
        return true;
    }
    // Reads count bytes from the start of the data, which may be fewer than size.
    std::string Hex(size_t count) const { return ::Hex(bytes.data() + kGuard, count); }
    size_t size;
    std::vector<uint8_t> bytes;
};

// The IDm of the last poll that found a card, used by the read commands. It stays all zero until
// such a poll.
uint8_t last_idm[8] = {};

std::string LastError() {
    // A -1 shows in the reply for any type that get_last_error_types does not write.
    int32_t first = -1, second = -1;
    get_last_error_types(&first, &second);
    return std::to_string(first) + "," + std::to_string(second);
}

// Turns hex text into two bytes, high byte first: "090F" gives 09 0F. Only the low 16 bits of the
// value are kept, and stoul throws on text with no hex digits.
void ParseCode(const std::string& text, uint8_t out[2]) {
    const unsigned long value = std::stoul(text, nullptr, 16);
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value & 0xFF);
}

std::string Library(std::istringstream& words) {
    std::string op;
    words >> op;
    std::ostringstream out;
    if (op == "init" || op == "dispose" || op == "open" || op == "close") {
        const int32_t result = op == "init"      ? initialize_library()
                               : op == "dispose" ? dispose_library()
                               : op == "open"    ? open_reader_writer_auto()
                                                 : close_reader_writer();
        out << "ok=" << result << " last=" << LastError();
        return out.str();
    }
    if (op == "poll") {
        std::string code = "FFFF";
        int slot = 0;
        // Missing words leave the defaults: a failed string extraction keeps "FFFF", and the slot
        // stays 0.
        words >> code >> slot;
        Guarded system(2), cards(1), idm(8), pmm(8);
        // A service code is written low byte first, a system code high byte first.
        ParseCode(code, system.data());
        polling_request request{system.data(), static_cast<uint8_t>(slot)};
        card_information info{idm.data(), pmm.data()};
        const int32_t result = polling_and_get_card_information(&request, cards.data(), &info);
        // The IDm is remembered only when the result's low byte is nonzero.
        if (result & 0xFF) std::memcpy(last_idm, idm.data(), 8);
        const bool kept = system.Kept() && cards.Kept() && idm.Kept() && pmm.Kept();
        // The card count is widened to int so that it prints as a number and not as a character.
        out << "ok=" << result << " cards=" << int{cards.data()[0]} << " idm=" << idm.Hex(8) << " pmm=" << pmm.Hex(8)
            << " last=" << LastError() << " guard=" << (kept ? "ok" : "broken");
        return out.str();
    }
    if (op == "read" || op == "readservice") {
        std::string code;
        int first = 0, count = 0;
        words >> code;
        if (op == "read") words >> first;
        words >> count;
        uint8_t service_bytes[2];
        ParseCode(code, service_bytes);
        // The block list takes two bytes per block and the area 16 bytes per block.
        Guarded service(2), list(2 * static_cast<size_t>(count)), flag_1(1), flag_2(1), returned(1),
            area(16 * static_cast<size_t>(count)), idm(8), pmm(8), system(2);
        // ParseCode yields high first, so the bytes are swapped here: "090F" becomes 0F 09.
        service.data()[0] = service_bytes[1];  // low byte first
        service.data()[1] = service_bytes[0];
        for (int n = 0; n < count; ++n) {
            list.data()[2 * n] = 0x80;
            // Each element is 0x80 and then the block number. The number is cast to one byte, so
            // first + n above 255 wraps.
            list.data()[2 * n + 1] = static_cast<uint8_t>(first + n);
        }
        std::memcpy(idm.data(), last_idm, 8);
        // readservice passes no block list.
        read_request request{idm.data(), 1, service.data(), static_cast<uint8_t>(count),
                             op == "read" ? list.data() : nullptr};
        block_result result{flag_1.data(), flag_2.data(), returned.data(), area.data()};
        int32_t ok = 0;
        if (op == "read") {
            ok = read_block_without_encryption(&request, &result);
        } else {
            // readservice polls with the wildcard FFFF in slot 0. Its card information writes into
            // the same idm buffer, over the remembered IDm copied in above.
            system.data()[0] = 0xFF;
            system.data()[1] = 0xFF;
            polling_request polling{system.data(), 0};
            card_information info{idm.data(), pmm.data()};
            ok = polling_and_read_service_without_encryption(&polling, &request, &info, &result);
        }
        const uint8_t got = returned.data()[0];
        const bool kept = service.Kept() && list.Kept() && flag_1.Kept() && flag_2.Kept() && returned.Kept() &&
                          area.Kept() && idm.Kept() && pmm.Kept() && system.Kept();
        out << "ok=" << ok << " flags=" << flag_1.Hex(1) << flag_2.Hex(1) << " count=" << int{got}
            << " data=" << area.Hex(16 * (got <= count ? got : 0)) << " idm=" << idm.Hex(8)
            << " last=" << LastError() << " guard=" << (kept ? "ok" : "broken");
        return out.str();
    }
    return "error unknown lib operation " + op;
}

// The driver's own context, apart from the library's: the wrappers' real
// functions, so that nothing of it is counted.
bool FindReader(SCARDCONTEXT context, const std::string& part, std::string& name) {
    char readers[4096];
    DWORD length = sizeof readers;
    if (__real_SCardListReaders(context, nullptr, readers, &length) != SCARD_S_SUCCESS) return false;
    // The reader list is a run of NUL-terminated names ended by an empty one. The first name
    // containing part wins.
    for (const char* at = readers; *at != '\0'; at += std::strlen(at) + 1) {
        if (std::strstr(at, part.c_str()) != nullptr) {
            name = at;
            return true;
        }
    }
    return false;
}

// Polls the reader's state in steps of 100 ms until its presence matches what, or until the time
// is past milliseconds.
std::string Wait(const std::string& part, const std::string& what, int milliseconds) {
    SCARDCONTEXT context = 0;
    if (__real_SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return "error no service";
    std::string name;
    std::string answer = "error no such reader";
    if (FindReader(context, part, name)) {
        SCARD_READERSTATE state{};
        state.szReader = name.c_str();
        // UNAWARE makes the first call return the current state at once.
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        answer = "timeout";
        for (;;) {
            const LONG result = __real_SCardGetStatusChange(context, 100, &state, 1);
            if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT) {
                answer = "error status";
                break;
            }
            const bool present = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
            if (present == (what == "present")) {
                answer = "ok";
                break;
            }
            // The event state becomes the known state with CHANGED cleared, so the next call waits
            // for a new change or the 100 ms timeout.
            state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Elapsed milliseconds; e.g. a start at 1.900 s and now at 2.050 s gives 1000 +
            // (50,000,000 - 900,000,000) / 1,000,000 = 150.
            if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > milliseconds) break;
        }
    }
    // The context is released on every path once it has been established.
    __real_SCardReleaseContext(context);
    return answer;
}

// These are kept from "hold" until "release".
SCARDCONTEXT hold_context = 0;
SCARDHANDLE hold_card = 0;

std::string Hold(const std::string& part) {
    if (__real_SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hold_context) != SCARD_S_SUCCESS)
        return "error no service";
    std::string name;
    if (!FindReader(hold_context, part, name)) return "error no such reader";
    DWORD protocol = 0;
    // Exclusive sharing makes other connections to this reader fail with a sharing violation for
    // as long as it is held.
    const LONG result = __real_SCardConnect(hold_context, name.c_str(), SCARD_SHARE_EXCLUSIVE,
                                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &hold_card, &protocol);
    return result == SCARD_S_SUCCESS ? "ok" : "error " + std::to_string(result);
}

std::string Release() {
    // The results are ignored, and "ok" is answered whatever they were.
    __real_SCardDisconnect(hold_card, SCARD_LEAVE_CARD);
    __real_SCardReleaseContext(hold_context);
    return "ok";
}

std::string Threads(int count, int calls) {
    std::mutex outcomes_lock;
    std::map<std::string, int> outcomes;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        // Each thread makes calls rounds of the three exports.
        threads.emplace_back([&] {
            for (int c = 0; c < calls; ++c) {
                for (const char* name : {"FelicaIDm", "FelicaSuicaBalance", "FelicaSuicaRecordAll"}) {
                    const std::string outcome = name + std::string(" ") + CallExport(name, 0);
                    const std::lock_guard<std::mutex> lock(outcomes_lock);
                    // The key is cut at " last=", so outcomes that differ only in the last error
                    // fall together; a text without it is kept whole.
                    ++outcomes[outcome.substr(0, outcome.find(" last="))];
                }
            }
        });
    }
    // All threads are joined before outcomes is read and before the locals they capture go out of
    // scope.
    for (std::thread& thread : threads) thread.join();
    std::ostringstream out;
    out << "outcomes=" << outcomes.size();
    for (const auto& [outcome, times] : outcomes) out << " | " << times << " " << outcome;
    return out.str();
}

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The counters are snapshotted before and after the calls. Own CPU is this thread's CPU time less
// the PC/SC time over the same span; e.g. 10 calls and 30 transmits give apdus_per_call=3.00.
std::string Bench(const std::string& name, int calls) {
    const exports::Row& row = exports::Named(name);
    long transmits_before = 0;
    double pcsc_before = 0;
    {
        const std::lock_guard<std::mutex> lock(counting);
        transmits_before = transmits;
        pcsc_before = pcsc_cpu_seconds;
    }
    const double cpu_before = ThreadCpu();
    const double wall_before = WallSeconds();
    int failures = 0;
    for (int c = 0; c < calls; ++c) {
        Buffer idm(row.idm_size()), pmm(row.pmm_size()), block(row.block_size);
        // Every call asks for block 0. A result other than the row's success value counts as a
        // failure.
        if (exports::CallLinked(row, idm.data(), pmm.data(), block.data(), 0) != row.success) ++failures;
    }
    const double cpu = ThreadCpu() - cpu_before;
    const double wall = WallSeconds() - wall_before;
    const std::lock_guard<std::mutex> lock(counting);
    const double sent = static_cast<double>(transmits - transmits_before);
    const double pcsc = pcsc_cpu_seconds - pcsc_before;
    char text[300];
    std::snprintf(text, sizeof text,
                  "calls=%d failures=%d apdus_per_call=%.2f own_cpu_us_per_call=%.2f pcsc_cpu_us_per_call=%.2f "
                  "wall_us_per_apdu=%.1f",
                  calls, failures, sent / calls, 1e6 * (cpu - pcsc) / calls, 1e6 * pcsc / calls,
                  sent > 0 ? 1e6 * wall / sent : 0.0);
    return text;
}

std::string Handles() {
    const std::lock_guard<std::mutex> lock(counting);
    std::ostringstream out;
    out << "contexts=" << live_contexts.size() << " cards=" << live_cards.size() << " bad_releases=" << bad_releases;
    return out.str();
}

std::string Apdus() {
    const std::lock_guard<std::mutex> lock(counting);
    std::ostringstream out;
    out << "count=" << apdus.size();
    // The log is cleared after it is printed, so each "apdus" reports only what came since the
    // last one.
    for (size_t i = 0; i < apdus.size(); ++i) out << (i == 0 ? " " : ",") << apdus[i];
    apdus.clear();
    return out.str();
}

// Dispatches on the first word. Any other word is tried as an export name, skipping Member rows,
// with the block number 0 when none follows.
std::string Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "lib") return Library(words);
    if (command == "handles") return Handles();
    if (command == "apdus") return Apdus();
    if (command == "wait") {
        std::string what, part;
        int milliseconds = 0;
        // std::ws skips the blanks, so the reader part starts at its first character and keeps its
        // inner blanks.
        words >> what >> milliseconds >> std::ws;
        std::getline(words, part);
        return Wait(part, what, milliseconds);
    }
    if (command == "hold") {
        std::string part;
        words >> std::ws;
        std::getline(words, part);
        return Hold(part);
    }
    if (command == "release") return Release();
    if (command == "threads") {
        int count = 0, calls = 0;
        words >> count >> calls;
        return Threads(count, calls);
    }
    if (command == "bench") {
        std::string name;
        int calls = 0;
        words >> name >> calls;
        return Bench(name, calls);
    }
    for (const exports::Row& row : exports::All()) {
        if (command == row.name && row.kind != exports::Kind::Member) {
            int32_t block_number = 0;
            words >> block_number;
            return CallExport(command, block_number);
        }
    }
    return "error unknown command " + command;
}

}  // namespace

// Prints one reply per non-empty line until "quit" or the end of input. endl flushes each reply,
// so the script reading the pipe gets it at once.
int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        if (line.empty()) continue;
        std::cout << Run(line) << std::endl;
    }
    return 0;
}
