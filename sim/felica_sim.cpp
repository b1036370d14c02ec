// A reader/writer with a card on it, behind the reader library's eight
// operations: a stand-in for felica.dll that serves a card image, so that
// Pelkart and its callers can be run without a reader or a card.
//
// The card image comes, at each initialize_library, from the file named by
// FELICA_SIM_CARD, else from felica-card.txt beside this DLL or in the folder
// above it, else from the built-in sample card. initialize_library fails on
// an image that is malformed, or whose transit services do not hold the
// blocks Pelkart reads of them (WhatTheCardLacks).
//
// A card holds one system or several (a phone: its transit system 0003, the
// common area FE00, ...), each with its own IDm, PMm and services. The lines
// of an image before any system line make system 0, which has no code of its
// own: it answers a polling of any code that no system line names, so an
// image without system lines is a card that answers every polling. A polling
// names a system code, FF in either byte a wildcard: a wildcard is answered
// by the first system it fits (FFFF: system 0), unless the card ignores
// wildcards (ignores-wildcard: an iPhone, which opens Wallet for FFFF and
// answers only 0003); a code is answered by its system. A card that does not
// answer the polling is not found: 2003 where no system has the code, 2004
// where the card ignores the wildcard. A read addresses the system polled
// last, whose IDm it must carry.
//
// read_block_without_encryption reads one service's blocks, several a call,
// up to the card's read limit (read-limit; 12 where the image gives none, as
// most FeliCa Standard chips take): more is refused with status flags 01 A2
// (3003), a service the polled system lacks 01 A6 (3001), a block the
// service lacks 01 A8 (3002). The one-exchange read
// (polling_and_read_service_without_encryption) reads the first blocks of a
// service whatever their number, as a library that splits the read itself.
//
// A user edits the image while the reader stays open (Office keeps this DLL
// loaded until it closes): each operation that looks at the card (opening
// the reader, a polling, a read) first asks Windows for the file's size and
// last write time, and reads the file again when either differs from what it
// was when last read. So the next polling sees the card taken off (absent),
// put back, or another card put on (another IDm). A read that follows a
// polling sees the change as a real card taken off mid-read is seen: no card
// (2001) where the image is now absent, not the card found (2002) where its
// IDm changed; where the IDm is the same, the card is the same and its blocks
// are read as the image now gives them. An image that became unreadable,
// malformed or short of blocks makes every such operation fail with its
// error until the file changes again; a file that could not be read (gone,
// or held by an editor saving it) is tried again at the next operation. The
// built-in sample and a test's card (felica_sim_use_card) never change, and
// which of the files serves is decided at initialize_library alone.
//
// Errors (get_last_error_types; Pelkart's FelicaGetLastError gives
// 1000 x first + second):
//    1 1  called before initialize_library      1 2  the reader is not open
//    2 1  no card on the reader                 2 2  a read addressed another IDm
//    2 3  no system of the card has the code    2 4  the card ignores a wildcard polling
//    3 1  the card has no such service          3 2  the service has no such block
//    3 3  more blocks than the card reads at once (its read limit)
//    4 1  a malformed request                   9 9  a failure a test injected
//    5 0  the card image's file cannot be read
//    6 n  the history service 090F holds n blocks, not twenty
//    7 0  the balance service 008B holds no block
//    8 n  the ticket-gate service 108F holds n blocks, fewer than three
// A malformed card image: the fault, and the line where it lies (1 to 999;
// 0 for a line past the 999th, which a second type below 1000 cannot carry):
//   10 line  a word that is none of idm, pmm, service, block, absent, system,
//            ignores-wildcard, read-limit
//   11 line  more words than the item takes (a value split by a blank, a
//            comment without its #, absent followed by anything; a block
//            takes a 2-digit number before its 32 digits)
//   12 line  a character that is not a hex digit in a value
//   13 line  an idm or pmm that is not 16 hex digits (or none)
//   14 line  a service code that is not 4 hex digits (or none)
//   15 line  a block that is not 32 hex digits (or none)
//   16 line  a block before any service line (of its system)
//   17 line  a service given a second time in one system
//   18 line  a service's block past FE (a service holds at most 255)
//   19 line  an idm or pmm given a second time in one system
//   20 1     no idm line                       20 2  no pmm line
//            (of system 0, the lines before any system line)
//   21 0     the file is UTF-16 text (Notepad's "Unicode"), not ASCII or UTF-8
//   22 line  a system code that is not 4 hex digits, or has FF in a byte
//   23 line  a system given a second time
//   24 line  a block number that is not past the service's block before it,
//            or is FF
//   25 line  a read-limit that is not a number from 1 to 255
//   26 line  a system line whose system has no idm line
//   27 line  a system line whose system has no pmm line
//   28 line  a read-limit given a second time
#define FELICA_SIM_BUILD
#define FELICA_IMPORT __declspec(dllexport)

#include <windows.h>

#include <cstring>
#include <map>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include <felica.h>
#include <felica_records.h>
#include "felica_sim.h"

namespace {

const char kSampleCard[] =
#include "sample_card.inc"
    ;

// The error types get_last_error_types reports: a distinct pair for each
// kind of failure.
struct ErrorTypes {
    int32_t first;
    int32_t second;
};
constexpr ErrorTypes kNoError = {0, 0};
constexpr ErrorTypes kNotInitialized = {1, 1};
constexpr ErrorTypes kReaderNotOpen = {1, 2};
constexpr ErrorTypes kNoCard = {2, 1};
constexpr ErrorTypes kOtherCard = {2, 2};
constexpr ErrorTypes kNoSuchSystem = {2, 3};
constexpr ErrorTypes kWildcardIgnored = {2, 4};
constexpr ErrorTypes kNoSuchService = {3, 1};
constexpr ErrorTypes kNoSuchBlock = {3, 2};
constexpr ErrorTypes kPastReadLimit = {3, 3};
constexpr ErrorTypes kBadRequest = {4, 1};
constexpr ErrorTypes kUnreadableImage = {5, 0};
// A transit service of the card image that holds fewer blocks than Pelkart
// reads of it (or more, for the usage history): the second type is the
// number of blocks it holds.
constexpr int32_t kWrongHistory = 6;
constexpr int32_t kNoBalanceBlock = 7;
constexpr int32_t kShortTicketGate = 8;
constexpr ErrorTypes kInjected = {9, 9};

// The faults of a card image's form (the list at the top of this file):
// the first type; the second is the line, where there is one.
enum ImageFault : int32_t {
    kUnknownWord = 10,
    kTooManyWords = 11,
    kNotHex = 12,
    kIdLength = 13,
    kServiceLength = 14,
    kBlockLength = 15,
    kBlockBeforeService = 16,
    kServiceTwice = 17,
    kTooManyBlocks = 18,
    kIdTwice = 19,
    kSystemCode = 22,
    kSystemTwice = 23,
    kBlockNumber = 24,
    kReadLimit = 25,
    kSystemWithoutIdm = 26,
    kSystemWithoutPmm = 27,
    kReadLimitTwice = 28,
};
constexpr ErrorTypes kNoIdm = {20, 1};
constexpr ErrorTypes kNoPmm = {20, 2};
constexpr ErrorTypes kUtf16Image = {21, 0};

// A fault on a line: the line goes in the second type, which stays below
// 1000 so that FelicaGetLastError's number keeps its first type; a line past
// the 999th is given as 0.
ErrorTypes AtLine(ImageFault fault, int32_t line) { return {fault, line <= 999 ? line : 0}; }

// A service's blocks by their numbers (00 to FE).
using Service = std::map<uint8_t, std::vector<uint8_t>>;

// One system of a card: the one its image's first lines give (no code: it
// answers any code no other system has), or one a system line names.
struct CardSystem {
    bool named = false;
    uint8_t code[2] = {};  // high byte first, as a polling names it
    int32_t line = 0;      // its system line
    bool have_idm = false, have_pmm = false;
    uint8_t idm[8] = {};
    uint8_t pmm[8] = {};
    std::map<uint16_t, Service> services;
};

// The blocks a read takes at once where the card image gives no read-limit:
// most FeliCa Standard chips take twelve.
constexpr int32_t kDefaultReadLimit = 12;

struct CardImage {
    bool present = true;
    bool ignores_wildcard = false;
    int32_t read_limit = kDefaultReadLimit;
    std::vector<CardSystem> systems;  // never empty once read
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the value of line into count bytes, or gives its fault: a character
// that is not a hex digit first (the value is no hex number at all), then a
// count of digits other than 2 * count (length is the fault of the item).
ErrorTypes ParseHex(const std::string& text, size_t count, uint8_t* out, ImageFault length, int32_t line) {
    for (char c : text)
        if (HexDigit(c) < 0) return AtLine(kNotHex, line);
    if (text.size() != 2 * count) return AtLine(length, line);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    return kNoError;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A read-limit's value: a decimal number from 1 to 255, else 0.
int32_t ReadLimit(const std::string& text) {
    if (text.empty() || text.size() > 3) return 0;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 255 ? value : 0;
}

// The items of a card image, and how many values each takes at most.
struct Item {
    const char* word;
    size_t values;
};
constexpr Item kItems[] = {
    {"idm", 1}, {"pmm", 1}, {"service", 1}, {"block", 2}, {"absent", 0},
    {"system", 1}, {"ignores-wildcard", 0}, {"read-limit", 1},
};

// Reads a card image: kNoError, or the first fault of its form (a missing
// IDm or PMm once every line has been read).
ErrorTypes ParseCard(std::string text, CardImage& card) {
    // Notepad's "Unicode" is UTF-16: a byte order mark, or (without one) a
    // zero byte beside the first character.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0 ||
        (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')))
        return kUtf16Image;
    // A card image saved as UTF-8 by Notepad starts with a byte order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    int32_t number = 0;
    bool have_limit = false;
    Service* service = nullptr;
    int32_t next_block = 0;  // the number of the service's next block
    // The system the lines are about: the last system line's, else system 0
    // (made by its first idm, pmm or service line).
    const auto system = [&card]() -> CardSystem& {
        if (card.systems.empty()) card.systems.emplace_back();
        return card.systems.back();
    };
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::vector<std::string> words = Words(line.substr(0, line.find('#')));
        if (words.empty()) continue;
        const std::string& keyword = words[0];
        const Item* item = nullptr;
        for (const Item& known : kItems)
            if (keyword == known.word) item = &known;
        if (item == nullptr) return AtLine(kUnknownWord, number);
        // A block's number comes before its 32 digits: two digits, else the
        // value is split by a blank.
        if (words.size() > 1 + item->values || (words.size() == 3 && words[1].size() != 2))
            return AtLine(kTooManyWords, number);
        const std::string value = words.size() > 1 ? words.back() : "";
        ErrorTypes fault = kNoError;
        if (keyword == "absent") {
            card.present = false;
        } else if (keyword == "ignores-wildcard") {
            card.ignores_wildcard = true;
        } else if (keyword == "read-limit") {
            if ((card.read_limit = ReadLimit(value)) == 0) return AtLine(kReadLimit, number);
            if (have_limit) return AtLine(kReadLimitTwice, number);
            have_limit = true;
        } else if (keyword == "system") {
            CardSystem named;
            if ((fault = ParseHex(value, 2, named.code, kSystemCode, number)).first != 0) return fault;
            if (named.code[0] == 0xFF || named.code[1] == 0xFF) return AtLine(kSystemCode, number);
            for (const CardSystem& other : card.systems)
                if (other.named && std::memcmp(other.code, named.code, 2) == 0)
                    return AtLine(kSystemTwice, number);
            named.named = true;
            named.line = number;
            card.systems.push_back(std::move(named));
            service = nullptr;
        } else if (keyword == "idm" || keyword == "pmm") {
            const bool idm = keyword == "idm";
            CardSystem& owner = system();
            bool& had = idm ? owner.have_idm : owner.have_pmm;
            if ((fault = ParseHex(value, 8, idm ? owner.idm : owner.pmm, kIdLength, number)).first != 0)
                return fault;
            if (had) return AtLine(kIdTwice, number);
            had = true;
        } else if (keyword == "service") {
            uint8_t code[2];
            if ((fault = ParseHex(value, 2, code, kServiceLength, number)).first != 0) return fault;
            const uint16_t service_code = static_cast<uint16_t>(code[0] << 8 | code[1]);
            CardSystem& owner = system();
            if (owner.services.count(service_code)) return AtLine(kServiceTwice, number);
            service = &owner.services[service_code];
            next_block = 0;
        } else {
            std::vector<uint8_t> block(kBlockSize);
            int32_t block_number = next_block;
            if (words.size() == 3) {
                uint8_t given = 0;
                if ((fault = ParseHex(words[1], 1, &given, kBlockNumber, number)).first != 0) return fault;
                if (given < next_block || given == 0xFF) return AtLine(kBlockNumber, number);
                block_number = given;
            }
            if ((fault = ParseHex(value, kBlockSize, block.data(), kBlockLength, number)).first != 0) return fault;
            if (service == nullptr) return AtLine(kBlockBeforeService, number);
            if (block_number >= 255) return AtLine(kTooManyBlocks, number);
            (*service)[static_cast<uint8_t>(block_number)] = block;
            next_block = block_number + 1;
        }
    }
    // System 0 as an image without system lines has it; a named system
    // lacking its IDm or PMm is named by its line.
    if (card.systems.empty() || !card.systems[0].named) {
        if (card.systems.empty() || !card.systems[0].have_idm) return kNoIdm;
        if (!card.systems[0].have_pmm) return kNoPmm;
    }
    for (const CardSystem& named : card.systems) {
        if (!named.named) continue;
        if (!named.have_idm) return AtLine(kSystemWithoutIdm, named.line);
        if (!named.have_pmm) return AtLine(kSystemWithoutPmm, named.line);
    }
    return kNoError;
}

// What Pelkart reads of each transit service a card holds: the usage
// history's twenty blocks (a card holds exactly twenty, all-zero blocks for
// the entries it has not used yet), the balance block, the three ticket-gate
// blocks. A card image whose service holds fewer would fail that read with
// "no such block" (3002) and leave its author guessing why; one whose
// history holds more would show less than it holds. A card without such a
// service is a FeliCa card of another kind: its IDm reads.
struct ServiceNeed {
    uint16_t code;
    size_t fewest;
    size_t most;
    int32_t error_type;
};
constexpr ServiceNeed kServiceNeeds[] = {
    {0x090F, 20, 20, kWrongHistory},
    {0x008B, 1, 255, kNoBalanceBlock},
    {0x108F, 3, 255, kShortTicketGate},
};

// kNoError, or the error types of the first service of kServiceNeeds that
// a system of the card holds with a number of blocks outside its bounds: too
// few counts the blocks from 0 on up to the first gap, which is where a read
// of them would fail, too many counts them all.
ErrorTypes WhatTheCardLacks(const CardImage& card) {
    for (const CardSystem& system : card.systems) {
        for (const ServiceNeed& need : kServiceNeeds) {
            auto service = system.services.find(need.code);
            if (service == system.services.end()) continue;
            size_t from_0 = 0;
            while (from_0 < 255 && service->second.count(static_cast<uint8_t>(from_0))) ++from_0;
            if (from_0 < need.fewest) return {need.error_type, static_cast<int32_t>(from_0)};
            if (service->second.size() > need.most)
                return {need.error_type, static_cast<int32_t>(service->second.size())};
        }
    }
    return kNoError;
}

// Whether a polling's system code (FF in a byte: any) fits a system's code.
bool Fits(const uint8_t polled[2], const uint8_t code[2]) {
    return (polled[0] == 0xFF || polled[0] == code[0]) && (polled[1] == 0xFF || polled[1] == code[1]);
}

// The system of the card that answers a polling of code, or the error of a
// card that does not answer: a wildcard is answered by the first system it
// fits, a code by its named system, else by system 0 where the image's first
// lines made one without a code.
ErrorTypes Answering(const CardImage& card, const uint8_t code[2], size_t& answering) {
    const bool wildcard = code[0] == 0xFF || code[1] == 0xFF;
    if (wildcard && card.ignores_wildcard) return kWildcardIgnored;
    for (size_t i = 0; i < card.systems.size(); ++i) {
        const CardSystem& system = card.systems[i];
        if (system.named ? Fits(code, system.code) : wildcard) {
            answering = i;
            return kNoError;
        }
    }
    if (!card.systems.empty() && !card.systems[0].named) {
        answering = 0;
        return kNoError;
    }
    return kNoSuchSystem;
}

// The size and last write time of a file, as Windows gives them without
// opening it: a card image's file is read again when either has changed.
struct FileStamp {
    uint64_t size = 0;
    uint64_t written = 0;
    bool operator==(const FileStamp& other) const { return size == other.size && written == other.written; }
};

bool StampOf(const std::wstring& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    stamp.size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    stamp.written = uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

// The whole of a file, or false if it cannot be read. The file stays open
// to others for writing and deleting, so that an editor saving it meanwhile
// is not refused.
bool ReadWholeFile(const std::wstring& path, std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char chunk[4096];
    DWORD got = 0;
    bool read = true;
    while ((read = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    return read;
}

// An error as FelicaGetLastError gives it.
int32_t Number(ErrorTypes error) { return 1000 * error.first + error.second; }

SimCall Started(int32_t op) {
    SimCall call{};
    call.op = op;
    return call;
}

class Reader {
public:
    int32_t Initialize();
    int32_t Dispose();
    int32_t Open();
    int32_t Close();
    int32_t Poll(polling_request* request, uint8_t* number_of_cards, card_information* info);
    int32_t ReadBlock(read_request* request, block_result* result);
    int32_t ReadService(polling_request* polling, read_request* request, card_information* info,
                        block_result* result);
    int32_t LastError(int32_t* first, int32_t* second);

    void Reset();
    void Inject(int32_t op, int32_t nth, int32_t result) { injected_[{op, nth}] = result; }
    const std::vector<SimCall>& Log() const { return log_; }
    int32_t UseCard(const char* text);
    int32_t UseCardOnThisThread(const char* text);

    std::mutex mutex;
    HMODULE module = nullptr;

private:
    // Starts a call: logs it and tells whether a failure is injected.
    bool Injected(SimCall& call);
    int32_t Fail(SimCall& call, ErrorTypes error);
    int32_t Succeed(SimCall& call);
    bool CardAnswers(SimCall& call, polling_request* request, card_information* info, const CardSystem*& system);
    static void Note(SimCall& call, const read_request* request, const block_result* result);
    static void NotePolling(SimCall& call, const polling_request* request, const card_information* info);
    // The card image's file as initialize_library chooses it; empty where
    // none is named or found.
    std::wstring ImageFile() const;
    // Chooses the card image and takes it, as initialize_library does.
    void ChooseImage();
    void TakeImage(const std::string& text);
    void ReadImageFile();
    // Reads the card image's file again where it changed since it was read.
    void FollowImageFile();
    // The card the calling thread sees (its own, if it was given one, else
    // the card image's, its file followed) and the index of its system
    // polled last, or the card image's fault.
    ErrorTypes LookAtCard(const CardImage*& card, size_t*& polled);

    // A card put before one thread, and its system polled last.
    struct ThreadCard {
        CardImage card;
        size_t polled = 0;
    };

    bool initialized_ = false;
    bool open_ = false;
    CardImage card_;
    ErrorTypes image_error_ = kNoError;  // the card image's fault; kNoError: card_ is its card
    std::wstring image_path_;            // the card image's file; empty for the sample or a test's card
    FileStamp image_stamp_;              // the file's as it was when read,
    bool stamp_known_ = false;           // if it did not change while it was read
    size_t polled_ = 0;  // card_'s system polled last
    std::map<DWORD, ThreadCard> thread_cards_;
    bool override_ = false;
    std::string override_text_;
    ErrorTypes last_error_ = kNoError;
    std::map<std::pair<int32_t, int32_t>, int32_t> injected_;
    int32_t counts_[kSimOpCount] = {};
    std::vector<SimCall> log_;
};

Reader reader;

bool Reader::Injected(SimCall& call) {
    const int32_t nth = counts_[call.op]++;
    auto it = injected_.find({call.op, nth});
    if (it == injected_.end()) return false;
    call.result = it->second;
    last_error_ = kInjected;
    log_.push_back(call);
    return true;
}

int32_t Reader::Fail(SimCall& call, ErrorTypes error) {
    last_error_ = error;
    call.result = 0;
    log_.push_back(call);
    return 0;
}

int32_t Reader::Succeed(SimCall& call) {
    call.result = 1;
    log_.push_back(call);
    return 1;
}

std::wstring Reader::ImageFile() const {
    const DWORD needed = GetEnvironmentVariableW(L"FELICA_SIM_CARD", nullptr, 0);
    if (needed > 1) {
        std::wstring named(needed, L'\0');
        named.resize(GetEnvironmentVariableW(L"FELICA_SIM_CARD", &named[0], needed));
        if (!named.empty()) return named;
    }
    // Beside this DLL, else in the folder above it, which the package's
    // 32- and 64-bit simulators share.
    std::wstring folder(32768, L'\0');
    folder.resize(GetModuleFileNameW(module, &folder[0], static_cast<DWORD>(folder.size())));
    for (int up = 0; up < 2; ++up) {
        folder = folder.substr(0, folder.find_last_of(L"\\/"));
        const std::wstring candidate = folder + L"\\felica-card.txt";
        if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    }
    return L"";
}

void Reader::ChooseImage() {
    image_path_.clear();
    stamp_known_ = false;
    if (override_) return TakeImage(override_text_);
    image_path_ = ImageFile();
    if (image_path_.empty()) return TakeImage(kSampleCard);
    ReadImageFile();
}

void Reader::TakeImage(const std::string& text) {
    CardImage card;
    ErrorTypes fault = ParseCard(text, card);
    if (fault.first == 0) fault = WhatTheCardLacks(card);
    image_error_ = fault;
    if (fault.first == 0) card_ = std::move(card);
}

void Reader::ReadImageFile() {
    FileStamp before, after;
    std::string text;
    stamp_known_ = false;
    if (!StampOf(image_path_, before) || !ReadWholeFile(image_path_, text)) {
        image_error_ = kUnreadableImage;  // tried again at the next look
        return;
    }
    // A file that changed while it was read (an editor saving it) may have
    // been read in part: its stamp stays unknown, so the next look reads it
    // again.
    image_stamp_ = before;
    stamp_known_ = StampOf(image_path_, after) && after == before;
    TakeImage(text);
}

void Reader::FollowImageFile() {
    if (image_path_.empty()) return;
    FileStamp now;
    if (stamp_known_ && StampOf(image_path_, now) && now == image_stamp_) return;
    ReadImageFile();
}

ErrorTypes Reader::LookAtCard(const CardImage*& card, size_t*& polled) {
    auto own = thread_cards_.find(GetCurrentThreadId());
    if (own != thread_cards_.end()) {
        card = &own->second.card;
        polled = &own->second.polled;
        return kNoError;
    }
    FollowImageFile();
    card = &card_;
    polled = &polled_;
    return image_error_;
}

int32_t Reader::Initialize() {
    SimCall call = Started(kSimInitialize);
    if (Injected(call)) return call.result;
    ChooseImage();
    if (image_error_.first != 0) return Fail(call, image_error_);
    initialized_ = true;
    return Succeed(call);
}

int32_t Reader::Dispose() {
    SimCall call = Started(kSimDispose);
    if (Injected(call)) return call.result;
    if (!initialized_) return Fail(call, kNotInitialized);
    initialized_ = false;
    open_ = false;
    return Succeed(call);
}

int32_t Reader::Open() {
    SimCall call = Started(kSimOpen);
    if (Injected(call)) return call.result;
    if (!initialized_) return Fail(call, kNotInitialized);
    // The card image is looked at as initialize_library looks at it: one
    // that went wrong since fails the opening too.
    const CardImage* card = nullptr;
    size_t* polled = nullptr;
    if (const ErrorTypes fault = LookAtCard(card, polled); fault.first != 0) return Fail(call, fault);
    open_ = true;
    return Succeed(call);
}

int32_t Reader::Close() {
    SimCall call = Started(kSimClose);
    if (Injected(call)) return call.result;
    if (!initialized_) return Fail(call, kNotInitialized);
    if (!open_) return Fail(call, kReaderNotOpen);
    open_ = false;
    return Succeed(call);
}

// The part of a polling that both polling operations share: the system of
// the card that answers the system code gives its IDm and PMm, and the reads
// that follow address it.
bool Reader::CardAnswers(SimCall& call, polling_request* request, card_information* info,
                         const CardSystem*& system) {
    if (!initialized_) return Fail(call, kNotInitialized), false;
    if (!open_) return Fail(call, kReaderNotOpen), false;
    if (request == nullptr || request->system_code == nullptr || info == nullptr ||
        info->card_idm == nullptr || info->card_pmm == nullptr)
        return Fail(call, kBadRequest), false;
    const CardImage* card = nullptr;
    size_t* polled = nullptr;
    if (const ErrorTypes fault = LookAtCard(card, polled); fault.first != 0) return Fail(call, fault), false;
    if (!card->present) return Fail(call, kNoCard), false;
    size_t answering = 0;
    if (const ErrorTypes fault = Answering(*card, request->system_code, answering); fault.first != 0)
        return Fail(call, fault), false;
    *polled = answering;
    system = &card->systems[answering];
    std::memcpy(info->card_idm, system->idm, 8);
    std::memcpy(info->card_pmm, system->pmm, 8);
    if (call.op == kSimPoll) {
        std::memcpy(call.idm, system->idm, 8);
        std::memcpy(call.pmm, system->pmm, 8);
    }
    return true;
}

void Reader::Note(SimCall& call, const read_request* request, const block_result* result) {
    if (request != nullptr) {
        call.card_idm_pointer = reinterpret_cast<uintptr_t>(request->card_idm);
        if (request->card_idm != nullptr) std::memcpy(call.card_idm, request->card_idm, 8);
        call.number_of_services = request->number_of_services;
        if (request->service_code_list != nullptr)
            std::memcpy(call.service_code, request->service_code_list, 2);
        call.number_of_blocks = request->number_of_blocks;
        call.has_block_list = request->block_list != nullptr;
        const size_t blocks = request->number_of_blocks < kSimLoggedBlocks ? request->number_of_blocks
                                                                           : size_t{kSimLoggedBlocks};
        if (request->block_list != nullptr) {
            std::memcpy(call.block_list_element, request->block_list, 2);
            std::memcpy(call.block_list, request->block_list, 2 * blocks);
        }
        call.area_size = static_cast<uint16_t>(kBlockSize * blocks);
    }
    if (result != nullptr) {
        if (result->status_flag_1 != nullptr) call.status_before[0] = *result->status_flag_1;
        if (result->status_flag_2 != nullptr) call.status_before[1] = *result->status_flag_2;
        if (result->returned_block_count != nullptr)
            call.status_before[2] = *result->returned_block_count;
    }
}

void Reader::NotePolling(SimCall& call, const polling_request* request, const card_information* info) {
    call.polling_request = reinterpret_cast<uintptr_t>(request);
    call.card_information = reinterpret_cast<uintptr_t>(info);
    if (request != nullptr && request->system_code != nullptr) {
        std::memcpy(call.system_code, request->system_code, 2);
        call.time_slot = request->time_slot;
    }
}

int32_t Reader::Poll(polling_request* request, uint8_t* number_of_cards, card_information* info) {
    SimCall call = Started(kSimPoll);
    NotePolling(call, request, info);
    if (info != nullptr) {
        call.idm_buffer = reinterpret_cast<uintptr_t>(info->card_idm);
        call.pmm_buffer = reinterpret_cast<uintptr_t>(info->card_pmm);
    }
    if (number_of_cards != nullptr) call.number_of_cards_before = *number_of_cards;
    if (Injected(call)) return call.result;
    if (number_of_cards == nullptr) return Fail(call, kBadRequest);
    const CardSystem* system = nullptr;
    if (!CardAnswers(call, request, info, system)) return (*number_of_cards = 0), 0;
    *number_of_cards = 1;
    return Succeed(call);
}

namespace {
using felica_records::Report;
using felica_records::Usable;
uint16_t ServiceCode(const read_request* request) { return felica_records::ServiceCode(request->service_code_list); }
}  // namespace

int32_t Reader::ReadBlock(read_request* request, block_result* result) {
    SimCall call = Started(kSimReadBlock);
    Note(call, request, result);
    if (Injected(call)) return call.result;
    if (!initialized_) return Fail(call, kNotInitialized);
    if (!open_) return Fail(call, kReaderNotOpen);
    if (request == nullptr || request->card_idm == nullptr || request->service_code_list == nullptr ||
        request->block_list == nullptr || request->number_of_services != 1 ||
        request->number_of_blocks == 0 || !Usable(result))
        return Fail(call, kBadRequest);
    // Two-byte elements of the one service: 80, the block number.
    const size_t blocks = request->number_of_blocks;
    for (size_t n = 0; n < blocks; ++n)
        if (request->block_list[2 * n] != 0x80) return Fail(call, kBadRequest);
    // The card image may have changed since the polling: a card taken off,
    // or another put on, fails the read as a real one taken off mid-read.
    const CardImage* card = nullptr;
    size_t* polled = nullptr;
    if (const ErrorTypes fault = LookAtCard(card, polled); fault.first != 0)
        return Report(result, 0xFF, 0xFF, 0), Fail(call, fault);
    if (!card->present) return Report(result, 0xFF, 0xFF, 0), Fail(call, kNoCard);
    if (*polled >= card->systems.size() || std::memcmp(request->card_idm, card->systems[*polled].idm, 8) != 0)
        return Report(result, 0xFF, 0xFF, 0), Fail(call, kOtherCard);
    const CardSystem& system = card->systems[*polled];
    // The card answers, refusing what it cannot read: too many blocks at
    // once (flag 1 FF: no one element is at fault), a service the system
    // lacks, a block the service lacks.
    if (static_cast<int32_t>(blocks) > card->read_limit)
        return Report(result, 0x01, 0xA2, 0), Fail(call, kPastReadLimit);
    auto service = system.services.find(ServiceCode(request));
    if (service == system.services.end()) return Report(result, 0x01, 0xA6, 0), Fail(call, kNoSuchService);
    for (size_t n = 0; n < blocks; ++n)
        if (!service->second.count(request->block_list[2 * n + 1]))
            return Report(result, 0x01, 0xA8, 0), Fail(call, kNoSuchBlock);
    for (size_t n = 0; n < blocks; ++n) {
        const std::vector<uint8_t>& block = service->second.at(request->block_list[2 * n + 1]);
        std::memcpy(result->block_data + kBlockSize * n, block.data(), kBlockSize);
        if (n < static_cast<size_t>(kSimLoggedBlocks)) std::memcpy(call.area + kBlockSize * n, block.data(), kBlockSize);
    }
    Report(result, 0x00, 0x00, static_cast<uint8_t>(blocks));
    return Succeed(call);
}

int32_t Reader::ReadService(polling_request* polling, read_request* request, card_information* info,
                            block_result* result) {
    SimCall call = Started(kSimReadService);
    NotePolling(call, polling, info);
    Note(call, request, result);
    if (Injected(call)) return call.result;
    if (request == nullptr || request->service_code_list == nullptr ||
        request->number_of_services != 1 || !Usable(result))
        return Fail(call, kBadRequest);
    const CardSystem* system = nullptr;
    if (!CardAnswers(call, polling, info, system)) return 0;
    auto service = system->services.find(ServiceCode(request));
    if (service == system->services.end()) return Report(result, 0x01, 0xA6, 0), Fail(call, kNoSuchService);
    const size_t blocks = request->number_of_blocks;
    if (blocks == 0) return Report(result, 0x01, 0xA8, 0), Fail(call, kNoSuchBlock);
    for (size_t n = 0; n < blocks; ++n)
        if (!service->second.count(static_cast<uint8_t>(n)))
            return Report(result, 0x01, 0xA8, 0), Fail(call, kNoSuchBlock);
    for (size_t n = 0; n < blocks; ++n) {
        const std::vector<uint8_t>& block = service->second.at(static_cast<uint8_t>(n));
        std::memcpy(result->block_data + kBlockSize * n, block.data(), kBlockSize);
        if (n < static_cast<size_t>(kSimLoggedBlocks)) std::memcpy(call.area + kBlockSize * n, block.data(), kBlockSize);
    }
    Report(result, 0x00, 0x00, static_cast<uint8_t>(blocks));
    return Succeed(call);
}

int32_t Reader::LastError(int32_t* first, int32_t* second) {
    SimCall call = Started(kSimLastError);
    if (Injected(call)) return call.result;
    if (first != nullptr) *first = call.first_error_type = last_error_.first;
    if (second != nullptr) *second = call.second_error_type = last_error_.second;
    call.error_types_written = static_cast<uint8_t>((first != nullptr ? 1 : 0) | (second != nullptr ? 2 : 0));
    return Succeed(call);
}

void Reader::Reset() {
    initialized_ = false;
    open_ = false;
    override_ = false;
    override_text_.clear();
    image_error_ = kNoError;
    image_path_.clear();
    stamp_known_ = false;
    last_error_ = kNoError;
    injected_.clear();
    thread_cards_.clear();
    polled_ = 0;
    for (int32_t& count : counts_) count = 0;
    log_.clear();
}

int32_t Reader::UseCard(const char* text) {
    if (text == nullptr) {
        override_ = false;
        return 0;
    }
    CardImage card;
    override_ = true;
    override_text_ = text;
    return Number(ParseCard(text, card));
}

int32_t Reader::UseCardOnThisThread(const char* text) {
    const DWORD thread = GetCurrentThreadId();
    if (text == nullptr) {
        thread_cards_.erase(thread);
        return 0;
    }
    CardImage card;
    if (const ErrorTypes fault = ParseCard(text, card); fault.first != 0) return Number(fault);
    thread_cards_[thread] = ThreadCard{std::move(card), 0};
    return 0;
}

}  // namespace

// Every operation runs under the simulator's one lock, so that calls from
// several threads see a consistent reader.
#define SIM_LOCKED(expression)                         \
    std::lock_guard<std::mutex> lock(reader.mutex);    \
    return expression

extern "C" {

int32_t initialize_library(void) { SIM_LOCKED(reader.Initialize()); }
int32_t dispose_library(void) { SIM_LOCKED(reader.Dispose()); }
int32_t open_reader_writer_auto(void) { SIM_LOCKED(reader.Open()); }
int32_t close_reader_writer(void) { SIM_LOCKED(reader.Close()); }
int32_t polling_and_get_card_information(polling_request* request, uint8_t* number_of_cards,
                                         card_information* info) {
    SIM_LOCKED(reader.Poll(request, number_of_cards, info));
}
int32_t read_block_without_encryption(read_request* request, block_result* result) {
    SIM_LOCKED(reader.ReadBlock(request, result));
}
int32_t polling_and_read_service_without_encryption(polling_request* polling, read_request* request,
                                                    card_information* info, block_result* result) {
    SIM_LOCKED(reader.ReadService(polling, request, info, result));
}
int32_t get_last_error_types(int32_t* first, int32_t* second) {
    SIM_LOCKED(reader.LastError(first, second));
}

void felica_sim_reset(void) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    reader.Reset();
}
void felica_sim_inject(int32_t op, int32_t nth, int32_t result) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    reader.Inject(op, nth, result);
}
int32_t felica_sim_log_count(void) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    return static_cast<int32_t>(reader.Log().size());
}
int32_t felica_sim_log_entry(int32_t index, SimCall* call) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    const std::vector<SimCall>& log = reader.Log();
    if (index < 0 || static_cast<size_t>(index) >= log.size() || call == nullptr) return 0;
    *call = log[static_cast<size_t>(index)];
    return 1;
}
int32_t felica_sim_use_card(const char* text) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    return reader.UseCard(text);
}
int32_t felica_sim_use_card_on_this_thread(const char* text) {
    std::lock_guard<std::mutex> lock(reader.mutex);
    return reader.UseCardOnThisThread(text);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) reader.module = instance;
    return TRUE;
}

}  // extern "C"
