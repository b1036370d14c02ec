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

}  // namespace exports
