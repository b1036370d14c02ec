/*
 * Writes a trace to a file, one line per entry, with the milliseconds since the file was opened.
 * Start or FollowEnvironment chooses the path, and Open writes the header and turns the trace on.
 * Event, Bytes and Failure keep entries in memory through Next, and Flush appends them. In a
 * masked trace, Reveal records the card's bytes as secrets, and Flush replaces each one wherever
 * it occurs, so a secret must be revealed before the flush that writes it. Append opens and closes
 * the file for every write.
 */
#include "trace.h"

#include <string.h>
#include <time.h>

#include "text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdio.h>
#include <stdlib.h>
#endif

namespace pcsc {

namespace {

const char kFull[] =
    "# It holds the IDm and PMm of every card read and every block read: the card's identity and its\n"
    "# trips. Give it only to whom you would show the card.\n";
const char kMasked[] =
    "# The IDm, PMm and block data are masked: each replaced by a stand-in, the same one every time,\n"
    "# so that the trace still replays. Reader names and ATRs are as they are.\n";

const char* Build() {
#if defined(_WIN32)
    // The pointer size tells a 64-bit Windows build from a 32-bit one.
    return sizeof(void*) == 8 ? "x64" : "x86";
#else
    return "host";
#endif
}

// Uses a monotonic clock, so entry times do not jump when the wall clock is changed.
uint64_t NowMs() {
#if defined(_WIN32)
    return GetTickCount64();
#else
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
#endif
}

// Gives 0 to 2, which indexes numbers_ and chooses the fill byte. For example, kPmm gives 1, and
// the fill is 0x22.
uint8_t KindIndex(Secret kind) {
    switch (kind) {
        case Secret::kIdm: return 0;
        case Secret::kPmm: return 1;
        case Secret::kBlockData: break;
    }
    return 2;
}

// The stand-in of a secret: its kind's byte, then its number in the last
// two bytes.
void StandIn(size_t size, Secret kind, uint16_t number, uint8_t* out) {
    // The fill is 0x11 for an IDm, 0x22 for a PMm and 0x33 for block data. A number of 258 ends
    // the bytes with 01 02.
    const uint8_t fill = static_cast<uint8_t>(0x11 * (KindIndex(kind) + 1));
    for (size_t i = 0; i < size; ++i) out[i] = fill;
    if (size >= 2) {
        out[size - 2] = static_cast<uint8_t>(number >> 8);
        out[size - 1] = static_cast<uint8_t>(number & 0xFF);
    }
}

}  // namespace

bool Trace::Open(const void* path, bool masked) {
    // Turned off first, so that a failed open leaves no trace running and drops entries kept for
    // the old file.
    on_ = false;
    count_ = 0;
#if defined(_WIN32)
    const wchar_t* wide = static_cast<const wchar_t*>(path);
    const size_t length = wcslen(wide);
    // The path must fit together with its terminator, and an empty path is refused.
    if (length == 0 || length >= sizeof path_ / sizeof path_[0]) return false;
    memcpy(path_, wide, (length + 1) * sizeof(wchar_t));
#else
    const char* narrow = static_cast<const char*>(path);
    const size_t length = strlen(narrow);
    if (length == 0 || length >= sizeof path_) return false;
    memcpy(path_, narrow, length + 1);
#endif
    masked_ = masked;
    secret_count_ = 0;
    // Each opened file forgets earlier secrets and numbers them again from 1.
    memset(numbers_, 0, sizeof numbers_);
    start_ = NowMs();
    const time_t now = time(nullptr);
    tm utc = {};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char buffer[512];
    Text header(buffer, sizeof buffer);
    header.Add("# Pelkart PC/SC reader library trace (").Add(Build()).Add("), begun ");
    // The width pads with zeros, so March is written as 03.
    header.Number(utc.tm_year + 1900, 4).Add('-').Number(utc.tm_mon + 1, 2).Add('-').Number(utc.tm_mday, 2).Add(' ');
    header.Number(utc.tm_hour, 2).Add(':').Number(utc.tm_min, 2).Add(':').Number(utc.tm_sec, 2).Add(" UTC\n");
    const char* holds = masked ? kMasked : kFull;
    // Writing the header also checks that the file can be appended to. On failure, on_ stays
    // false.
    if (!Append(header.c_str(), header.size()) || !Append(holds, strlen(holds))) return false;
    on_ = true;
    return true;
}

bool Trace::Start(const char* path, bool masked) {
    if (path == nullptr || path[0] == '\0') {
        // Lines kept for the current file are written there before the trace ends.
        Flush();
        on_ = false;
        chosen_ = false;
        return true;
    }
    Flush();
    chosen_ = true;
#if defined(_WIN32)
    wchar_t wide[sizeof path_ / sizeof path_[0]];
    // Passing -1 converts the terminator too. The call gives 0 for invalid UTF-8 or for a path too
    // long for the buffer.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide,
                                           static_cast<int>(sizeof wide / sizeof wide[0]));
    if (length <= 0) {
        on_ = false;
        return false;
    }
    return Open(wide, masked);
#else
    return Open(path, masked);
#endif
}

void Trace::FollowEnvironment() {
    // A file chosen by Start takes precedence over the environment.
    if (chosen_) return;
#if defined(_WIN32)
    wchar_t wanted[sizeof path_ / sizeof path_[0]] = {};
    const DWORD length = GetEnvironmentVariableW(L"PELKART_TRACE", wanted, sizeof wanted / sizeof wanted[0]);
    // A value too long for the buffer makes the call return the size it needs, which is at least
    // the buffer's length, so that value counts as unset.
    const bool set = length > 0 && length < sizeof wanted / sizeof wanted[0];
    const bool same = set && on_ && wcscmp(wanted, path_) == 0;
#else
    const char* wanted = getenv("PELKART_TRACE");
    const bool set = wanted != nullptr && wanted[0] != '\0';
    const bool same = set && on_ && strcmp(wanted, path_) == 0;
#endif
    // The same file, still open, keeps its kept entries and its numbering.
    if (same) return;
    Flush();
    on_ = false;
    // A trace chosen by the environment is never masked. If Open fails, the trace stays off.
    if (set) Open(wanted, false);
}

// The 32-bit count wraps after about 49 days.
uint32_t Trace::Elapsed() const { return static_cast<uint32_t>(NowMs() - start_); }

Trace::Entry* Trace::Next(const char* event) {
    if (!on_) return nullptr;
    // A full buffer is appended early, so one operation's lines may reach the file in several
    // appends.
    if (count_ == kEntries) Flush();
    Entry& entry = entries_[count_++];
    entry.ms = Elapsed();
    // An event name is cut to 15 characters.
    Text(entry.event, sizeof entry.event).Add(event);
    entry.size = 0;
    entry.cut = 0;
    entry.bytes = false;
    return &entry;
}

void Trace::Event(const char* event, const char* text) {
    Entry* entry = Next(event);
    if (entry == nullptr) return;
    size_t length = strlen(text);
    // Text past 300 bytes is dropped without a note, unlike Bytes, which records how many bytes
    // were cut.
    if (length > kEntryData) length = kEntryData;
    memcpy(entry->data, text, length);
    entry->size = static_cast<uint16_t>(length);
}

void Trace::Bytes(const char* event, const uint8_t* bytes, size_t size) {
    Entry* entry = Next(event);
    if (entry == nullptr) return;
    entry->bytes = true;
    const size_t kept = size < kEntryData ? size : kEntryData;
    memcpy(entry->data, bytes, kept);
    entry->size = static_cast<uint16_t>(kept);
    // For example, 350 bytes keeps 300 and records 50 as cut.
    entry->cut = static_cast<uint16_t>(size - kept);
}

void Trace::Failure(const char* function, uint32_t code) {
    char text[80];
    // The code is written as 8 hex digits, so 0x1F appears as 0000001F.
    Event("!", Text(text, sizeof text).Add(function).Add(' ').Hex(code, 8).c_str());
}

void Trace::Keep(Secret kind, const uint8_t* bytes, size_t size) {
    // A secret that was already kept keeps its number, so each occurrence gets the same
    // replacement.
    for (size_t i = 0; i < secret_count_; ++i)
        if (secrets_[i].kind == kind && secrets_[i].size == size && memcmp(secrets_[i].bytes, bytes, size) == 0)
            return;
    if (secret_count_ == kSecrets) {
        // No room for another stand-in: nothing more may be written, and
        // what waits may hold these bytes.
        count_ = 0;
        const char text[] = "# No room for more stand-ins: the masked trace stops here.\n";
        Append(text, sizeof text - 1);
        on_ = false;
        return;
    }
    Stored& stored = secrets_[secret_count_++];
    stored.kind = kind;
    stored.size = static_cast<uint8_t>(size);
    // Each kind counts from 1 on its own, so the first IDm and the first PMm are both number 1.
    stored.number = ++numbers_[KindIndex(kind)];
    memcpy(stored.bytes, bytes, size);
}

void Trace::Reveal(Secret kind, const uint8_t* bytes, size_t size) {
    if (!on_ || !masked_) return;
    // Block data a block at a time, and what is left as a piece of its own.
    const size_t piece = kind == Secret::kBlockData ? 16 : 8;
    // Keep may turn the trace off partway, which ends the loop. For example, 40 bytes of block
    // data are kept as pieces of 16, 16 and 8.
    for (size_t at = 0; at < size && on_; at += piece) Keep(kind, bytes + at, size - at < piece ? size - at : piece);
}

// Every secret that occurs in the entry's bytes, blocks first, replaced by
// its stand-in.
void Trace::Mask(Entry& entry) const {
    if (!masked_ || !entry.bytes) return;
    // Blocks go first because an IDm replaced inside a block would change the block's bytes, and
    // the block would no longer match.
    static const Secret kOrder[] = {Secret::kBlockData, Secret::kIdm, Secret::kPmm};
    for (const Secret kind : kOrder) {
        for (size_t s = 0; s < secret_count_; ++s) {
            const Stored& secret = secrets_[s];
            // A secret longer than the entry cannot occur in it.
            if (secret.kind != kind || secret.size > entry.size) continue;
            for (size_t at = 0; at + secret.size <= entry.size; ++at) {
                if (memcmp(entry.data + at, secret.bytes, secret.size) != 0) continue;
                StandIn(secret.size, secret.kind, secret.number, entry.data + at);
                // With the loop's increment, the search resumes just past the replaced bytes, so
                // matches never overlap.
                at += secret.size - 1u;
            }
        }
    }
}

void Trace::Flush() {
    // When the trace is off, kept entries are discarded.
    if (!on_ || count_ == 0) {
        count_ = 0;
        return;
    }
    // Room for 300 bytes at three characters each, plus the time, the event name and the cut note.
    char buffer[64 + 3 * kEntryData + 32];
    for (size_t i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        // Masking happens only here, so secrets revealed after an entry was kept still mask it.
        Mask(entry);
        Text line(buffer, sizeof buffer);
        line.Number(entry.ms).Add(' ').Add(entry.event);
        if (entry.bytes) {
            for (size_t b = 0; b < entry.size; ++b) line.Add(' ').Hex(entry.data[b], 2);
            if (entry.cut > 0) line.Add(" (and ").Number(entry.cut).Add(" bytes more)");
        } else if (entry.size > 0) {
            line.Add(' ');
            for (size_t b = 0; b < entry.size; ++b) {
                const char c = static_cast<char>(entry.data[b]);
                // Line breaks and NULs become spaces, so each entry stays on one line.
                line.Add(c == '\n' || c == '\r' || c == '\0' ? ' ' : c);
            }
        }
        line.Add('\n');
        Append(line.c_str(), line.size());
    }
    count_ = 0;
}

bool Trace::Append(const char* text, size_t size) const {
#if defined(_WIN32)
    // OPEN_ALWAYS creates the file when it is missing. The share flags let others read and write
    // it meanwhile.
    const HANDLE file = CreateFileW(path_, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure.
    return wrote && written == size;
#else
    FILE* file = fopen(path_, "ab");
    if (file == nullptr) return false;
    const size_t written = fwrite(text, 1, size, file);
    // The result of fclose counts because buffered bytes are written when the file closes.
    const bool closed = fclose(file) == 0;
    return written == size && closed;
#endif
}

}  // namespace pcsc
