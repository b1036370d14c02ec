// One table of Pelkart's exports, for every test layer: the host suite, the
// Windows suites, the fuzz target and its seed writer, the benchmark and the
// checks of the VBA module and of the README read it (the Python ones
// through tests/common/export_table.py, which parses the rows below).
//
// What the DLL promises at its boundary, an export a row:
//   function  the C++ name the host builds call (for the two CPelkart members,
//             a stand-in defined below); name  the export as a caller names it
//   ordinal   in the export table (the module-definition files must agree)
//   args      the arguments in order: NoArguments, IdmPmm (idmText, pmmText),
//             BlockIdm (blockText, idmText), BlockNumberIdm (blockText,
//             blockNumber, idmText), IdmBlock (idmText, blockText), Member
//   kind      Plain (no reader call), Open, Close, LastError, Connected (a
//             read in an open connection), OneShot (a read that opens and
//             closes itself), Member
//   work      after the polling: None, Ids, OneBlock, History (twenty blocks
//             one by one), Exchange (a service in one exchange)
//   block     the blockText buffer's size (0: no such output); idmText is 17
//             bytes and pmmText 17 where the arguments have them
//   first     the blockText indexes terminated before anything else, "" none
//   service, blocks   what an exchange reads (0 elsewhere)
//   success   the result of a complete run; results  every result it can give
//   calls     its reader calls on the way to success, a letter a call
//             (I initialize, O open, P poll, R read block, S read service,
//             C close, D dispose, E last error), a count after a letter
//             repeating it: "IOPR20CD"
//
// Keep one row on one line: tests/common/export_table.py reads them.
//
// The exports that read a card of one system (ordinals 16 to 19) take
// numbers besides their texts, and a blockText sized by one of them; they
// have a table of their own below, PELKART_SYSTEM_EXPORT_TABLE, whose
// consumers call them with SystemArguments.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// clang-format off
#define PELKART_EXPORT_TABLE(X)                                                                                                              \
/* function                 name                       ord args            kind       work      block first   service blocks success results                             calls        */ \
X(CPelkartConstructor,      "CPelkart::CPelkart",       1, Member,         Member,    None,      0,   "",     0x0000, 0,     1,      "",                                 "")          \
X(CPelkartAssignment,       "CPelkart::operator=",      2, Member,         Member,    None,      0,   "",     0x0000, 0,     1,      "",                                 "")          \
X(DLLVersion,               "DLLVersion",               3, NoArguments,    Plain,     None,      0,   "",     0x0000, 0,     1,      "1",                                "")          \
X(FelicaGetLastError,       "FelicaGetLastError",       4, NoArguments,    LastError, None,      0,   "",     0x0000, 0,     0,      "",                                 "E")         \
X(FelicaIDm,                "FelicaIDm",                5, IdmPmm,         Connected, Ids,       0,   "",     0x0000, 0,     1,      "1 -12",                            "P")         \
X(FelicaRWClose,            "FelicaRWClose",            6, NoArguments,    Close,     None,      0,   "",     0x0000, 0,     1,      "1 -13 -14",                        "CD")        \
X(FelicaRWOpen,             "FelicaRWOpen",             7, NoArguments,    Open,      None,      0,   "",     0x0000, 0,     1,      "1 -10 -11",                        "IO")        \
X(FelicaSuicaBalance,       "FelicaSuicaBalance",       8, BlockIdm,       Connected, Exchange,  33,  "0",    0x008B, 1,     1,      "1 -12 -15",                        "PS")        \
X(FelicaSuicaKaisatsu,      "FelicaSuicaKaisatsu",      9, BlockIdm,       Connected, Exchange,  97,  "0",    0x108F, 3,     1,      "1 -12 -15",                        "PS")        \
X(FelicaSuicaRecord,        "FelicaSuicaRecord",       10, BlockNumberIdm, Connected, OneBlock,  33,  "0 32", 0x0000, 0,     1,      "1 -9 -12 -15",                     "PR")        \
X(FelicaSuicaRecordAll,     "FelicaSuicaRecordAll",    11, IdmBlock,       Connected, Exchange,  641, "0",    0x090F, 20,    670,    "670 -12 -15",                      "PS")        \
X(FelicaSuicaRecordAll_01,  "FelicaSuicaRecordAll_01", 12, IdmBlock,       Connected, History,   641, "0",    0x0000, 0,     1,      "1 -12 -15",                        "PR20")      \
X(GetFelicaIDm,             "GetFelicaIDm",            13, IdmPmm,         OneShot,   Ids,       0,   "",     0x0000, 0,     1,      "1 -10 -11 -12 -13 -14",            "IOPCD")     \
X(GetSuicaRecord,           "GetSuicaRecord",          14, BlockNumberIdm, OneShot,   OneBlock,  33,  "",     0x0000, 0,     1,      "1 -9 -10 -11 -12 -13 -14 -15",     "IOPRCD")    \
X(GetSuicaRecordAll,        "GetSuicaRecordAll",       15, IdmBlock,       OneShot,   History,   641, "0",    0x0000, 0,     1,      "1 -10 -11 -12 -13 -14 -15",        "IOPR20CD")

// The exports that read a card of one system:
//   args      SystemIdmPmm (systemCode, idmText, pmmText), SystemBlocks
//             (systemCode, serviceCode, firstBlock, blockCount, blockText,
//             idmText): blockText holds 32 * blockCount + 1 bytes
//   kind      Connected or OneShot
//   work      Ids, or Blocks (a run of a plain service's blocks, as few
//             reads as the card takes)
//   success, results, calls   as above; calls for SystemArguments' defaults
//             read by a card that takes them all in one read
#define PELKART_SYSTEM_EXPORT_TABLE(Y)                                                                                   \
/* function         name               ord args          kind       work    success results                      calls    */ \
Y(FelicaIDmOf,      "FelicaIDmOf",      16, SystemIdmPmm, Connected, Ids,    1,      "1 -9 -12",                    "P")      \
Y(FelicaReadBlocks, "FelicaReadBlocks", 17, SystemBlocks, Connected, Blocks, 1,      "1 -9 -12 -15",                "PR")     \
Y(GetFelicaBlocks,  "GetFelicaBlocks",  18, SystemBlocks, OneShot,   Blocks, 1,      "1 -9 -10 -11 -12 -13 -14 -15", "IOPRCD") \
Y(GetFelicaIDmOf,   "GetFelicaIDmOf",   19, SystemIdmPmm, OneShot,   Ids,    1,      "1 -9 -10 -11 -12 -13 -14",    "IOPCD")
// clang-format on

namespace exports {

enum class Args { NoArguments, IdmPmm, BlockIdm, BlockNumberIdm, IdmBlock, Member };
enum class Kind { Plain, Open, Close, LastError, Connected, OneShot, Member };
enum class Work { None, Ids, OneBlock, History, Exchange };

constexpr size_t kIdTextSize = 17;

struct Row {
    const char* name;
    int ordinal;
    Args args;
    Kind kind;
    Work work;
    size_t block_size;
    const char* first;  // "0", "0 32" or ""
    uint16_t service;
    uint8_t blocks;
    int32_t success;
    const char* results;
    const char* calls;  // "IOPR20CD"

    bool has_idm() const { return args != Args::NoArguments && args != Args::Member; }
    bool has_pmm() const { return args == Args::IdmPmm; }
    bool has_block() const { return block_size != 0; }
    bool takes_block_number() const { return args == Args::BlockNumberIdm; }
    bool reads() const { return kind == Kind::Connected || kind == Kind::OneShot; }
    bool one_shot() const { return kind == Kind::OneShot; }
    size_t idm_size() const { return has_idm() ? kIdTextSize : 0; }
    size_t pmm_size() const { return has_pmm() ? kIdTextSize : 0; }

    // The calls of a complete run, a letter a call: "IOPRRRRRRRRRRRRRRRRRRRRCD".
    std::string Calls() const;
    // The results it can give, as numbers.
    std::vector<int32_t> Results() const;
    // The blockText indexes terminated first.
    std::vector<size_t> TerminatedFirst() const;
};

// Every export, in ordinal order.
const std::vector<Row>& All();
// The row of the export named so (as in the table's name column); aborts if none.
const Row& Named(const std::string& name);

// The numbers an export of one system is called with (the IDm exports take
// the system code alone).
struct SystemArguments {
    int32_t system_code = 0x0003;
    int32_t service_code = 0x100B;
    int32_t first_block = 4;
    int32_t block_count = 20;
};

enum class SystemArgs { SystemIdmPmm, SystemBlocks };
enum class SystemWork { Ids, Blocks };

struct SystemRow {
    const char* name;
    int ordinal;
    SystemArgs args;
    Kind kind;
    SystemWork work;
    int32_t success;
    const char* results;
    const char* calls;

    bool has_pmm() const { return args == SystemArgs::SystemIdmPmm; }
    bool reads_blocks() const { return work == SystemWork::Blocks; }
    bool one_shot() const { return kind == Kind::OneShot; }
    size_t idm_size() const { return kIdTextSize; }
    size_t pmm_size() const { return has_pmm() ? kIdTextSize : 0; }
    // blockText's size for these arguments: 32 hex digits a block and the
    // terminator; for a count outside 1 to 32, which the export refuses,
    // the size of 32 blocks, so that a test sees it write nothing (0: no
    // such output).
    size_t block_size(const SystemArguments& a) const {
        if (!reads_blocks()) return 0;
        const int32_t count = a.block_count >= 1 && a.block_count <= 32 ? a.block_count : 32;
        return 32 * static_cast<size_t>(count) + 1;
    }
    std::string Calls() const;
    std::vector<int32_t> Results() const;
};

// Every export of one system, in ordinal order.
const std::vector<SystemRow>& SystemReads();
const SystemRow& SystemNamed(const std::string& name);

}  // namespace exports
