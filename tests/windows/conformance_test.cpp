// Pelkart.dll as a VB or VBA program meets it: loaded beside the reader
// simulator under Wine, every export found by name and by ordinal, called
// with the stack and registers checked, and read end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <felica.h>

#include "export_table.h"
#include "fault_matrix.h"
#include "hex_oracle.h"
#include "model.h"
#include "model_check.h"
#include "out_buffer.h"
#include "pelkart_load.h"
#include "pelkart_module.h"

namespace {

std::string dist;    // the folder holding this build's Pelkart.dll, Windows form
std::string readme;  // the project's README.md, Windows form
std::string samples;  // the package's simulator folder, with its sample cards, Windows form
HMODULE pelkart = nullptr;
HMODULE reader = nullptr;
Simulator sim;

// A test that cannot run where it is says why and counts itself here; a run
// in which no selected test could run ends with kSkipped, which CTest
// declares its SKIP_RETURN_CODE. (Not GTEST_SKIP: reporting a skip starts a
// thread of GoogleTest's own, which 32-bit Wine under qemu cannot start.)
constexpr int kSkipped = 77;
int not_run = 0;
void NotRun(const char* why) {
    std::printf("not run: %s\n", why);
    ++not_run;
}

// The CPelkart members under the decorations of the platform's compiler.
#if defined(_WIN64)
const char kConstructor[] = "??0CPelkart@@QEAA@XZ";
const char kAssignment[] = "??4CPelkart@@QEAAAEAV0@AEBV0@@Z";
#else
const char kConstructor[] = "??0CPelkart@@QAE@XZ";
const char kAssignment[] = "??4CPelkart@@QAEAAV0@ABV0@@Z";
#endif

// The name a caller finds an export by.
const char* ExportedName(const exports::Row& row) {
    if (row.kind != exports::Kind::Member) return row.name;
    return std::string(row.name) == "CPelkart::CPelkart" ? kConstructor : kAssignment;
}

// The values an export takes, besides the object of a member.
int ArgumentCount(const exports::Row& row) {
    switch (row.args) {
        case exports::Args::NoArguments: return 0;
        case exports::Args::BlockNumberIdm: return 3;
        case exports::Args::Member: return std::string(row.name) == "CPelkart::CPelkart" ? 0 : 1;
        default: return 2;
    }
}

void* Export(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(pelkart, name));
}
template <typename F>
F Function(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(pelkart, name));
}

// Calls a function export of the table as a Declare does: found by name,
// its arguments in its own order.
int32_t CallLoaded(const exports::Row& row, char* idm, char* pmm, char* block, int32_t block_number) {
    switch (row.args) {
        case exports::Args::NoArguments: return Function<NoArguments>(row.name)();
        case exports::Args::IdmPmm: return Function<TwoTexts>(row.name)(idm, pmm);
        case exports::Args::BlockIdm: return Function<TwoTexts>(row.name)(block, idm);
        case exports::Args::BlockNumberIdm: return Function<TextNumberText>(row.name)(block, block_number, idm);
        case exports::Args::IdmBlock: return Function<TwoTexts>(row.name)(idm, block);
        case exports::Args::Member: break;
    }
    std::abort();
}

int32_t CallLoaded(const exports::Row& row, int32_t block_number, ExportOutputs& out) {
    return CallLoaded(row, out.idm(), out.pmm(), out.block(), block_number);
}

// The simulator's log, since the last reset, as the model reads it.
std::vector<ReaderCall> ReaderCalls(size_t from = 0) {
    std::vector<ReaderCall> calls;
    for (int32_t i = static_cast<int32_t>(from); i < sim.log_count(); ++i) {
        const SimCall s = sim.Entry(i);
        ReaderCall c;
        c.op = static_cast<Op>(s.op);
        c.result = s.result;
        std::memcpy(c.system_code, s.system_code, 2);
        c.time_slot = s.time_slot;
        c.polling_request = reinterpret_cast<const void*>(s.polling_request);
        c.card_information = reinterpret_cast<const void*>(s.card_information);
        c.number_of_cards_before = s.number_of_cards_before;
        c.idm_buffer = reinterpret_cast<const uint8_t*>(s.idm_buffer);
        c.pmm_buffer = reinterpret_cast<const uint8_t*>(s.pmm_buffer);
        std::memcpy(c.idm, s.idm, 8);
        std::memcpy(c.pmm, s.pmm, 8);
        c.card_idm_pointer = reinterpret_cast<const uint8_t*>(s.card_idm_pointer);
        std::memcpy(c.card_idm, s.card_idm, 8);
        c.number_of_services = s.number_of_services;
        std::memcpy(c.service_code, s.service_code, 2);
        c.number_of_blocks = s.number_of_blocks;
        c.has_block_list = s.has_block_list != 0;
        std::memcpy(c.block_list_element, s.block_list_element, 2);
        if (c.has_block_list) {
            const size_t logged = s.number_of_blocks < kSimLoggedBlocks ? s.number_of_blocks : kSimLoggedBlocks;
            c.block_list.assign(s.block_list, s.block_list + 2 * logged);
        }
        std::memcpy(c.status_before, s.status_before, 3);
        c.area.assign(s.area, s.area + s.area_size);
        c.first_written = (s.error_types_written & 1) != 0;
        c.second_written = (s.error_types_written & 2) != 0;
        c.first_error_type = s.first_error_type;
        c.second_error_type = s.second_error_type;
        calls.push_back(c);
    }
    return calls;
}

// A card whose every block differs, with bytes below 0x10, letters and 0xFF;
// cards of other seeds differ from it in every byte.
struct Card {
    uint8_t idm[8] = {0x01, 0x2E, 0x4C, 0x7F, 0xA0, 0xB1, 0x0A, 0xFF};
    uint8_t pmm[8] = {0x03, 0x01, 0x4B, 0x02, 0x4F, 0x49, 0x93, 0xFF};
    uint8_t balance[16];
    uint8_t gate[48];
    uint8_t history[320];

    explicit Card(uint8_t seed = 0) {
        for (int i = 0; i < 8; ++i) idm[i] = static_cast<uint8_t>(idm[i] + seed);
        for (int i = 0; i < 8; ++i) pmm[i] = static_cast<uint8_t>(pmm[i] + 3 * seed);
        for (int i = 0; i < 16; ++i) balance[i] = static_cast<uint8_t>(0xB0 + i + seed);
        for (int i = 0; i < 48; ++i) gate[i] = static_cast<uint8_t>(0x60 + 5 * i + seed);
        for (int i = 0; i < 320; ++i) history[i] = static_cast<uint8_t>(7 * i + seed);
    }

    // The block text a complete read by the export of row gives.
    std::string BlockText(const exports::Row& row) const {
        if (row.work == exports::Work::OneBlock) return Hex(history + 16 * faults::kBlock, 16);
        if (row.block_size == 33) return Hex(balance, 16);
        if (row.block_size == 97) return Hex(gate, 48);
        return Hex(history, 320);
    }

    std::string Image() const {
        std::string text = "idm " + Hex(idm, 8) + "\npmm " + Hex(pmm, 8) + "\n";
        text += "service 008B\nblock " + Hex(balance, 16) + "\n";
        text += "service 108F\n";
        for (int n = 0; n < 3; ++n) text += "block " + Hex(gate + 16 * n, 16) + "\n";
        text += "service 090F\n";
        for (int n = 0; n < 20; ++n) text += "block " + Hex(history + 16 * n, 16) + "\n";
        return text;
    }
};

const Card card;

// A fresh reader with the test card on it.
void FreshReader() {
    sim.reset();
    ASSERT_EQ(sim.use_card(card.Image().c_str()), 0);
}

TEST(Exports, EveryExportIsFoundByNameAndByOrdinalAtTheSameAddress) {
    for (const exports::Row& row : exports::All()) {
        FARPROC by_name = GetProcAddress(pelkart, ExportedName(row));
        FARPROC by_ordinal = GetProcAddress(pelkart, MAKEINTRESOURCEA(row.ordinal));
        EXPECT_NE(by_name, nullptr) << row.name;
        EXPECT_EQ(by_name, by_ordinal) << row.name;
    }
    for (const exports::SystemRow& row : exports::SystemReads()) {
        FARPROC by_name = GetProcAddress(pelkart, row.name);
        FARPROC by_ordinal = GetProcAddress(pelkart, MAKEINTRESOURCEA(row.ordinal));
        EXPECT_NE(by_name, nullptr) << row.name;
        EXPECT_EQ(by_name, by_ordinal) << row.name;
    }
    EXPECT_EQ(GetProcAddress(pelkart, MAKEINTRESOURCEA(20)), nullptr);
}

// The exports of one system as a Declare calls them: found by name, the
// numbers as Longs by value, then the texts.
using NumberTwoTexts = int32_t(__stdcall*)(int32_t, char*, char*);
using FourNumbersTwoTexts = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t, char*, char*);

int32_t CallLoaded(const exports::SystemRow& row, const exports::SystemArguments& a, ExportOutputs& out) {
    if (row.args == exports::SystemArgs::SystemIdmPmm)
        return Function<NumberTwoTexts>(row.name)(a.system_code, out.idm(), out.pmm());
    return Function<FourNumbersTwoTexts>(row.name)(a.system_code, a.service_code, a.first_block, a.block_count,
                                                   out.block(), out.idm());
}

// The stack and registers of the exports of one system, with every Long
// handed over with other bits above its low 32 (x64; on x86 a slot is the
// Long): each is read as its low 32 bits.
TEST(Exports, TheExportsOfOneSystemLeaveTheStackAndRegistersAndTakeTheLow32Bits) {
    const uintptr_t above = ~uintptr_t{0xFFFFFFFFu};
    for (bool open : {false, true}) {
        for (const exports::SystemRow& row : exports::SystemReads()) {
            SCOPED_TRACE(std::string(row.name) + (open ? ", reader open" : ", reader closed"));
            FreshReader();
            if (open) {
                ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
            }
            const size_t opened = sim.log_count();
            OutBuffer idm(17), pmm(17), block(32 * 3 + 1);
            std::vector<uintptr_t> arguments = {above | 0x0003u};
            if (row.reads_blocks()) {
                arguments.insert(arguments.end(), {above | 0x090Fu, above | 5u, above | 3u,
                                                   reinterpret_cast<uintptr_t>(block.data())});
            }
            arguments.push_back(reinterpret_cast<uintptr_t>(idm.data()));
            if (!row.reads_blocks()) arguments.push_back(reinterpret_cast<uintptr_t>(pmm.data()));
            int32_t left = -1, kept = 0;
            const intptr_t result = call_checked(Export(row.name), nullptr, arguments.data(),
                                                 static_cast<int>(arguments.size()), &left, &kept);
            EXPECT_EQ(left, 0);
            EXPECT_EQ(kept, 1);
            if (!open && !row.one_shot()) {
                EXPECT_EQ(static_cast<int32_t>(result), -12);
                continue;
            }
            EXPECT_EQ(static_cast<int32_t>(result), 1);
            EXPECT_TRUE(idm.Holds(Hex(card.idm, 8)));
            if (row.reads_blocks()) {
                EXPECT_TRUE(block.Holds(Hex(card.history + 16 * 5, 48)));
            }
            const std::vector<ReaderCall> calls = ReaderCalls(opened);
            for (const ReaderCall& call : calls) {
                if (call.op != Op::Poll) continue;
                EXPECT_EQ(call.system_code[0], 0x00);
                EXPECT_EQ(call.system_code[1], 0x03);
            }
        }
    }
}

// VB raises "Bad DLL calling convention" when a function leaves the stack
// pointer elsewhere than where it found it. On x86 each function removes its
// own arguments (stdcall); on x64 the caller removes them. On both the
// callee must keep every nonvolatile register of the caller.
TEST(Exports, EveryFunctionLeavesTheCallersStackAndRegistersAsTheyWere) {
    for (bool open : {false, true}) {
        for (const exports::Row& row : exports::All()) {
            if (row.kind == exports::Kind::Member) continue;  // they take the object: below
            SCOPED_TRACE(std::string(row.name) + (open ? ", reader open" : ", reader closed"));
            FreshReader();
            if (open) {
                ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
            }
            static char first[700], second[700];
            // Texts go as pointers, blockNumber as a Long by value.
            const bool numbered = row.takes_block_number();
            const uintptr_t arguments[3] = {
                reinterpret_cast<uintptr_t>(first),
                numbered ? 3u : reinterpret_cast<uintptr_t>(second),
                reinterpret_cast<uintptr_t>(second)};
            int32_t left = -1, kept = 0;
            call_checked(Export(row.name), nullptr, arguments, ArgumentCount(row), &left, &kept);
            EXPECT_EQ(left, 0);
            EXPECT_EQ(kept, 1);
        }
    }
}

// A Long reaches a 64-bit function in the low half of a 64-bit register or
// stack slot, and nothing says what lies above it: blockNumber is the low
// 32 bits alone. (On x86 the slot is the Long itself.)
TEST(Exports, ABlockNumberIsTheLow32BitsOfItsArgument) {
    const uintptr_t block_three = ~uintptr_t{0xFFFFFFFFu} | 3u;
    for (const std::string name : {"FelicaSuicaRecord", "GetSuicaRecord"}) {
        SCOPED_TRACE(name);
        FreshReader();
        const bool connected = name == "FelicaSuicaRecord";
        if (connected) {
            ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
        }
        OutBuffer block(33), idm(17);
        const uintptr_t arguments[3] = {reinterpret_cast<uintptr_t>(block.data()), block_three,
                                        reinterpret_cast<uintptr_t>(idm.data())};
        int32_t left = -1, kept = 0;
        const intptr_t result = call_checked(Export(name.c_str()), nullptr, arguments, 3, &left, &kept);
        EXPECT_EQ(static_cast<int32_t>(result), 1);
        EXPECT_TRUE(block.Holds(Hex(card.history + 16 * 3, 16)));
        EXPECT_TRUE(idm.Holds(Hex(card.idm, 8)));
    }
}

// The members take the object as a C++ compiler passes this (thiscall on
// x86, the first argument on x64) and return it.
TEST(Exports, CPelkartMembersTakeTheObjectAndReturnItWritingNothing) {
    OutBuffer left(8), right(8);
    int32_t stack_left = -1, kept = 0;
    const intptr_t constructed =
        call_checked(Export(kConstructor), left.data(), nullptr, 0, &stack_left, &kept);
    EXPECT_EQ(constructed, reinterpret_cast<intptr_t>(left.data()));
    EXPECT_EQ(stack_left, 0);
    EXPECT_EQ(kept, 1);

    const uintptr_t from[1] = {reinterpret_cast<uintptr_t>(right.data())};
    const intptr_t assigned = call_checked(Export(kAssignment), left.data(),
                                           from, 1, &stack_left, &kept);
    EXPECT_EQ(assigned, reinterpret_cast<intptr_t>(left.data()));
    EXPECT_EQ(stack_left, 0);  // the assignment removed its one argument
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(left.Untouched());
    EXPECT_TRUE(right.Untouched());
}

TEST(Module, EntryReturnsTrueForEveryNotificationAndCallsNothing) {
    auto base = reinterpret_cast<const uint8_t*>(pelkart);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    void* entry = const_cast<uint8_t*>(base + nt->OptionalHeader.AddressOfEntryPoint);
    sim.reset();
    for (uint32_t reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        const uintptr_t arguments[3] = {reinterpret_cast<uintptr_t>(pelkart), reason, 0};
        int32_t left = -1, kept = 0;
        // A BOOL is 32 bits: what lies above them in RAX on x64 means nothing.
        EXPECT_EQ(static_cast<int32_t>(call_checked(entry, nullptr, arguments, 3, &left, &kept)),
                  TRUE) << reason;
        EXPECT_EQ(left, 0);
    }
    EXPECT_EQ(sim.log_count(), 0);
}

std::string VersionString(const std::vector<char>& info, const std::string& key) {
    char* value = nullptr;
    UINT length = 0;
    const std::string path = "\\StringFileInfo\\041104b0\\" + key;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        return "(missing)";
    return std::string(value);
}

TEST(Module, VersionRecordReadsAsWindowsShowsIt) {
    const std::string path = dist + "Pelkart.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The project's version (VERSION), as the build passes it: 1.0.0.1.
    const DWORD ms = PELKART_VERSION_MAJOR << 16 | PELKART_VERSION_MINOR;
    const DWORD ls = PELKART_VERSION_PATCH << 16 | PELKART_VERSION_TWEAK;
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x17u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);

    const std::string description = "Read Felica IDm and SFCard(Suica etc.) for VB and VBA";
    EXPECT_EQ(VersionString(info, "Comments"), description);
    EXPECT_EQ(VersionString(info, "FileDescription"), description);
    const std::string version = std::to_string(PELKART_VERSION_MAJOR) + ", " +
                                std::to_string(PELKART_VERSION_MINOR) + ", " +
                                std::to_string(PELKART_VERSION_PATCH) + ", " +
                                std::to_string(PELKART_VERSION_TWEAK);
    EXPECT_EQ(VersionString(info, "FileVersion"), version);
    EXPECT_EQ(VersionString(info, "ProductName"), "Pelkart");
    EXPECT_EQ(VersionString(info, "ProductVersion"), version);
}

// A fresh reader with the card, opened for a connected export; the log then
// starts again where the export's own calls begin.
size_t Prepare(const exports::Row& row) {
    FreshReader();
    if (row.kind != exports::Kind::Connected && row.kind != exports::Kind::Close) return 0;
    EXPECT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
    EXPECT_EQ(sim.Calls(), "IO");
    return 2;
}

TEST(EndToEnd, EveryReadGivesTheCardsTextsThroughTheReaderLibrary) {
    for (const exports::Row& row : exports::All()) {
        if (!row.reads()) continue;
        SCOPED_TRACE(row.name);
        const size_t opened = Prepare(row);
        ExportOutputs out(row);
        const model::Buffers before = out.Now();
        const int32_t result = CallLoaded(row, faults::kBlock, out);
        EXPECT_EQ(result, row.success);
        EXPECT_TRUE(out.idm_buffer().Holds(Hex(card.idm, 8)));
        if (row.has_pmm()) {
            EXPECT_TRUE(out.pmm_buffer().Holds(Hex(card.pmm, 8)));
        }
        if (row.has_block()) {
            EXPECT_TRUE(out.block_buffer().Holds(card.BlockText(row)));
        }
        // The records the reader library received, field by field as it
        // read them: their layout crosses from one compiler to another here.
        EXPECT_TRUE(MatchesModel(result, model::Replay(row, faults::kBlock, ReaderCalls(opened), before), out));
    }
}

// The exports of one system through the simulator, a reader written apart
// from them: the polling of a code, a run of blocks the card reads at once
// (checked against the model), a run it takes in several reads (12 blocks a
// read where its image gives no read-limit; checked against the numbers
// written here), and every argument outside its range refused before any
// reader call.
TEST(EndToEnd, TheExportsOfOneSystemReadTheSimulatorsCard) {
    struct Case {
        const char* name;
        exports::SystemArguments a;
        int32_t result;
        std::vector<int> asked;  // blocks a read, in order
        int first, count;        // the history blocks blockText holds
    };
    const Case cases[] = {
        {"FelicaIDmOf", {0x0003, 0, 0, 1}, 1, {}, 0, 0},
        {"GetFelicaIDmOf", {0xFE00, 0, 0, 1}, 1, {}, 0, 0},
        {"FelicaReadBlocks", {0x0003, 0x090F, 3, 10}, 1, {10}, 3, 10},
        {"GetFelicaBlocks", {0xFFFF, 0x090F, 8, 12}, 1, {12}, 8, 12},
        {"FelicaReadBlocks", {0x0003, 0x090F, 0, 20}, 1, {20, 10, 10}, 0, 20},
        {"GetFelicaBlocks", {0x0003, 0x090F, 1, 19}, 1, {19, 9, 9, 1}, 1, 19},
        {"FelicaReadBlocks", {0x0003, 0x090F, 18, 4}, -15, {4}, 0, 0},  // blocks 20, 21: none
        {"GetFelicaBlocks", {0x0003, 0x1234, 0, 1}, -15, {1}, 0, 0},   // no such service
        {"FelicaIDmOf", {-1, 0, 0, 1}, -9, {}, 0, 0},
        {"GetFelicaIDmOf", {0x10000, 0, 0, 1}, -9, {}, 0, 0},
        {"FelicaReadBlocks", {0x0003, 0x090F, 250, 7}, -9, {}, 0, 0},
        {"GetFelicaBlocks", {0x0003, 0x090F, 0, 33}, -9, {}, 0, 0},
        {"GetFelicaBlocks", {0x0003, -1, 0, 1}, -9, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const exports::SystemRow& row = exports::SystemNamed(c.name);
        SCOPED_TRACE(std::string(c.name) + " returning " + std::to_string(c.result));
        FreshReader();
        size_t opened = 0;
        if (!row.one_shot()) {
            ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
            opened = 2;
        }
        ExportOutputs out(row, c.a);
        const model::Buffers before = out.Now();
        const int32_t result = CallLoaded(row, c.a, out);
        EXPECT_EQ(result, c.result);
        const std::vector<ReaderCall> calls = ReaderCalls(opened);
        std::vector<int> asked;
        for (const ReaderCall& call : calls)
            if (call.op == Op::ReadBlock) asked.push_back(call.number_of_blocks);
        EXPECT_EQ(asked, c.asked);
        if (c.result == -9) {
            EXPECT_EQ(calls.size(), 0u);
            EXPECT_TRUE(out.idm_buffer().Untouched());
            EXPECT_TRUE(out.block_buffer().Untouched());
            continue;
        }
        EXPECT_TRUE(out.idm_buffer().Holds(Hex(card.idm, 8)));
        if (row.has_pmm()) {
            EXPECT_TRUE(out.pmm_buffer().Holds(Hex(card.pmm, 8)));
        }
        if (row.reads_blocks()) {
            EXPECT_TRUE(out.block_buffer().Holds(c.result == 1 ? Hex(card.history + 16 * c.first, 16 * c.count) : ""));
        }
        // Where no read was refused for its count, the model follows the log.
        if (asked.size() <= 1) {
            EXPECT_TRUE(MatchesModel(result, model::Replay(row, c.a, calls, before), out));
        }
    }
}

// The package's phone and Lite-S cards, read through the exports of one
// system in one-shot mode, as a workbook reads them with the simulator: the
// phone answers its transit system and its common area, each with its own
// IDm, and no wildcard (as an iPhone); the Lite-S card's fourteen user
// blocks come four a read, and its ID block holds its IDm. The values are
// the sample files' own lines.
TEST(EndToEnd, TheShippedPhoneAndLiteSCardsReadThroughTheExportsOfOneSystem) {
    using SystemIds = int32_t(__stdcall*)(int32_t, char*, char*);
    using SystemBlocks = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t, char*, char*);
    const auto ids_of = [](int32_t system_code, std::string& idm_text) {
        OutBuffer idm(17), pmm(17);
        const int32_t result = Function<SystemIds>("GetFelicaIDmOf")(system_code, idm.data(), pmm.data());
        idm_text = result == 1 ? std::string(idm.data()) : "";
        return result;
    };
    sim.reset();
    SetEnvironmentVariableA("FELICA_SIM_CARD", (samples + "felica-card.phone.txt").c_str());
    std::string idm;
    EXPECT_EQ(ids_of(0x0003, idm), 1);
    EXPECT_EQ(idm, "0114B3C2D1E0F001");
    EXPECT_EQ(ids_of(0xFE00, idm), 1);
    EXPECT_EQ(idm, "0116A5B4C3D2E1F0");
    EXPECT_EQ(ids_of(0xFFFF, idm), -12);
    OutBuffer any_idm(17), any_pmm(17);
    EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(any_idm.data(), any_pmm.data()), -12);
    OutBuffer number(33), number_idm(17);
    EXPECT_EQ(Function<SystemBlocks>("GetFelicaBlocks")(0xFE00, 0x1A8B, 0, 1, number.data(), number_idm.data()), 1);
    EXPECT_TRUE(number.Holds("53323032363030343731312020202020"));  // "S2026004711" and blanks

    sim.reset();
    SetEnvironmentVariableA("FELICA_SIM_CARD", (samples + "felica-card.lite-s.txt").c_str());
    OutBuffer user(14 * 32 + 1), user_idm(17);
    EXPECT_EQ(Function<SystemBlocks>("GetFelicaBlocks")(0x88B4, 0x000B, 0, 14, user.data(), user_idm.data()), 1);
    EXPECT_TRUE(user.Holds("50454C4B4152542D4C532D3030303432"     // PELKART-LS-00042
                           "50656C6B6172742073616D706C652020"     // "Pelkart sample  "
                           "20261213000000000000000000000000" +
                           std::string(11 * 32, '0')));
    EXPECT_TRUE(user_idm.Holds("012E45A2B3C4D5E6"));
    std::vector<int> asked;
    for (const ReaderCall& call : ReaderCalls(0))
        if (call.op == Op::ReadBlock) asked.push_back(call.number_of_blocks);
    EXPECT_EQ(asked, (std::vector<int>{14, 7, 3, 3, 3, 3, 2}));
    OutBuffer id(33), id_idm(17);
    EXPECT_EQ(Function<SystemBlocks>("GetFelicaBlocks")(0x88B4, 0x000B, 0x82, 1, id.data(), id_idm.data()), 1);
    EXPECT_TRUE(id.Holds("012E45A2B3C4D5E60000000000000000"));
    SetEnvironmentVariableA("FELICA_SIM_CARD", nullptr);
}

// The fault matrix against the reader simulator: every export failed at
// each reader call of its complete run, the failure injected in the
// simulator, each call checked against the model.
class SimulatorSuite {
public:
    void Prepare(const exports::Row& row) { opened_ = ::Prepare(row); }
    void Fail(Op op, int nth) { sim.inject(static_cast<int32_t>(op), nth, 0); }
    int32_t Call(const exports::Row& row, int32_t block_number, ExportOutputs& out) {
        return CallLoaded(row, block_number, out);
    }
    std::vector<ReaderCall> Log() const { return ReaderCalls(opened_); }

private:
    size_t opened_ = 0;
};

TEST(EndToEnd, EveryExportFailedAtEachReaderCall) {
    SimulatorSuite suite;
    const int covered = faults::Run(suite);
    std::printf("fault points covered: %d\n", covered);
}

// Eight threads read at once through one open reader, each with a card of
// its own before it: every text a thread receives is its own card's. The
// module keeps no state of its own between or across calls; this shows it.
TEST(Concurrency, EightThreadsEachReceiveOnlyTheirOwnCardsTexts) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    if (sizeof(void*) == 4 && std::getenv("PELKART_WINE_EMULATED") != nullptr) {
        NotRun("32-bit Wine runs under qemu's user-mode emulator here, "
               "and there a program cannot start a second thread");
        return;
    }
    FreshReader();
    ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);

    std::vector<std::string> wrong(kThreads);  // what each thread saw go wrong
    std::vector<int> calls(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Card mine(static_cast<uint8_t>(0x11 * (t + 1)));
            if (sim.use_card_on_this_thread(mine.Image().c_str()) != 0) {
                wrong[t] = "the simulator refused the thread's card";
                return;
            }
            for (int round = 0; round < kRounds; ++round) {
                for (const exports::Row& row : exports::All()) {
                    if (row.kind != exports::Kind::Connected) continue;
                    ExportOutputs out(row);
                    const int32_t result = CallLoaded(row, faults::kBlock, out);
                    ++calls[t];
                    std::string seen;
                    if (result != row.success) seen += " result " + std::to_string(result) + ";";
                    if (!out.idm_buffer().Holds(Hex(mine.idm, 8))) seen += " IDm;";
                    if (row.has_pmm() && !out.pmm_buffer().Holds(Hex(mine.pmm, 8))) seen += " PMm;";
                    if (row.has_block() && !out.block_buffer().Holds(mine.BlockText(row))) seen += " blocks;";
                    if (!seen.empty() && wrong[t].empty())
                        wrong[t] = std::string(row.name) + " in round " + std::to_string(round) + ":" + seen;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);

    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], "") << "thread " << t;
        total += calls[t];
    }
    std::printf("threads x calls: %d x %d\n", kThreads, total / kThreads);
}

// The README's table of reader round trips per export is what the
// simulator counted: a row for every export that calls the reader library.
TEST(RoundTrips, TheReadmeTableIsWhatTheSimulatorCounted) {
    std::vector<std::string> rows;
    const auto row_of = [&](const std::string& name, const std::string& calls) {
        std::string runs;  // "I O P R×20 C D"
        for (size_t i = 0; i < calls.size();) {
            size_t j = i;
            while (j < calls.size() && calls[j] == calls[i]) ++j;
            if (!runs.empty()) runs += ' ';
            runs += calls[i];
            if (j - i > 1) runs += "\xC3\x97" + std::to_string(j - i);  // ×, in UTF-8
            i = j;
        }
        rows.push_back("| `" + name + "` | " + std::to_string(calls.size()) + " | " + runs + " |");
    };
    for (const exports::Row& row : exports::All()) {
        if (row.Calls().empty()) continue;
        const size_t opened = Prepare(row);
        ExportOutputs out(row);
        ASSERT_EQ(CallLoaded(row, faults::kBlock, out), row.success) << row.name;
        row_of(row.name, sim.Calls().substr(opened));
    }
    FILE* file = std::fopen(readme.c_str(), "rb");
    ASSERT_NE(file, nullptr) << readme;
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
    // The exports of one system: a run the card reads at once (12 blocks
    // where its image gives no limit).
    for (const exports::SystemRow& row : exports::SystemReads()) {
        FreshReader();
        size_t opened = 0;
        if (!row.one_shot()) {
            ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
            opened = 2;
        }
        const exports::SystemArguments a{0x0003, 0x090F, 0, 12};
        ExportOutputs out(row, a);
        ASSERT_EQ(CallLoaded(row, a, out), row.success) << row.name;
        row_of(row.name, sim.Calls().substr(opened));
    }
    for (const std::string& line : rows) {
        std::printf("%s\n", line.c_str());
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << "README.md lacks the row: " << line;
    }
}

TEST(Connection, ReadsWithoutAnOpenReaderFailAndTheLastErrorSaysWhy) {
    FreshReader();
    OutBuffer idm(17), pmm(17);
    EXPECT_EQ(Function<TwoTexts>("FelicaIDm")(idm.data(), pmm.data()), -12);
    EXPECT_TRUE(idm.Untouched());
    EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), 1001);  // not initialised
    EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), -13);
    ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
    ASSERT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
    EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), -13);
    EXPECT_EQ(Function<NoArguments>("DLLVersion")(), 1);
    EXPECT_EQ(sim.Calls(), "PEC" "IOCD" "C");
}

TEST(Simulator, ServesTheBuiltInSampleCardAndACardImageFromAFile) {
    sim.reset();  // no card given: the built-in sample, as a user's first run gets it
    OutBuffer idm(17), pmm(17);
    EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(idm.data(), pmm.data()), 1);
    EXPECT_TRUE(idm.Holds("0101012EA40B3C7E"));

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "pelkart-card.txt";
    const auto write = [&](const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs(text.c_str(), file);
        std::fclose(file);
    };
    SetEnvironmentVariableA("FELICA_SIM_CARD", path.c_str());
    write(card.Image());
    OutBuffer idm2(17), pmm2(17);
    EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(idm2.data(), pmm2.data()), 1);
    EXPECT_TRUE(idm2.Holds(Hex(card.idm, 8)));

    // As Notepad saves it: UTF-8 with a byte order mark, a comment in
    // Japanese ("# 残高"), Windows line ends.
    std::string windows_text = card.Image();
    for (size_t at = windows_text.find('\n'); at != std::string::npos; at = windows_text.find('\n', at + 2))
        windows_text.replace(at, 1, "\r\n");
    write("\xEF\xBB\xBF# \xE6\xAE\x8B\xE9\xAB\x98\r\n" + windows_text);
    OutBuffer idm3(17), pmm3(17);
    EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(idm3.data(), pmm3.data()), 1);
    EXPECT_TRUE(idm3.Holds(Hex(card.idm, 8)));

    write("idm 0123\npmm 0011223344556677\n");  // line 1: an IDm of 4 hex digits
    EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(idm.data(), pmm.data()), -10);
    EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), 13001);
    SetEnvironmentVariableA("FELICA_SIM_CARD", nullptr);
    DeleteFileA(path.c_str());
}

TEST(Simulator, NoCardOnTheReaderFailsThePolling) {
    sim.reset();
    ASSERT_EQ(sim.use_card((card.Image() + "absent\n").c_str()), 0);
    OutBuffer idm(17), block(33);
    EXPECT_EQ(Function<TextNumberText>("GetSuicaRecord")(block.data(), 0, idm.data()), -12);
    EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), 2001);
    EXPECT_EQ(sim.Calls(), "IOPCDE");
}

// Block n of a service in the card images below: the service code, zeros,
// then n; 32 hex digits.
std::string BlockOf(const std::string& service, int n) {
    char number[3];
    std::snprintf(number, sizeof number, "%02X", n);
    return service + std::string(26, '0') + number;
}

// A card image holding the balance (008B), ticket-gate (108F) and
// usage-history (090F) services with so many blocks each; -1: no such service.
std::string TransitCardImage(int balance, int gate, int history) {
    std::string text = "idm 0123456789ABCDEF\npmm 0011223344556677\n";
    for (const auto& [service, blocks] : {std::pair<std::string, int>{"008B", balance}, {"108F", gate},
                                          {"090F", history}}) {
        if (blocks < 0) continue;
        text += "service " + service + "\n";
        for (int n = 0; n < blocks; ++n) text += "block " + BlockOf(service, n) + "\n";
    }
    return text;
}

// The transit services a card image has hold the blocks Pelkart reads of
// them: else initialize_library fails, so FelicaRWOpen and a one-shot read
// give -10, and FelicaGetLastError says which service falls short and how
// many blocks it holds. A card without them is a FeliCa card of another
// kind: it opens, its IDm reads, and a read of a service it lacks fails as
// such (3001).
TEST(Simulator, ATransitServiceOfTheCardImageHoldsTheBlocksPelkartReads) {
    struct Case {
        const char* what;
        int balance, gate, history;  // blocks; -1: no such service
        int32_t last_error;          // of the failed FelicaRWOpen; 0: it opens
    };
    const Case cases[] = {
        {"three history blocks", 1, 3, 3, 6003},
        {"twenty-one history blocks", 1, 3, 21, 6021},
        {"a history service without blocks", 1, 3, 0, 6000},
        {"three history blocks, no other service", -1, -1, 3, 6003},
        {"a balance service without blocks", 0, 3, 20, 7000},
        {"two ticket-gate blocks", 1, 2, 20, 8002},
        {"a ticket-gate service without blocks", 1, 0, 20, 8000},
        {"twenty history blocks", 1, 3, 20, 0},
        {"more balance and ticket-gate blocks than Pelkart reads", 2, 4, 20, 0},
        {"no history service", 1, 3, -1, 0},
        {"twenty history blocks alone", -1, -1, 20, 0},
        {"no transit service at all", -1, -1, -1, 0},
    };
    const auto blocks_of = [](const std::string& service, int count) {
        std::string text;
        for (int n = 0; n < count; ++n) text += BlockOf(service, n);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        // Well formed: the simulator takes it, and checks it at initialize_library.
        ASSERT_EQ(sim.use_card(TransitCardImage(c.balance, c.gate, c.history).c_str()), 0);
        OutBuffer idm(17), pmm(17);
        if (c.last_error != 0) {
            EXPECT_EQ(Function<NoArguments>("FelicaRWOpen")(), -10);
            EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), c.last_error);
            EXPECT_EQ(Function<TwoTexts>("GetFelicaIDm")(idm.data(), pmm.data()), -10);
            EXPECT_TRUE(idm.Untouched());
            EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), c.last_error);
            EXPECT_EQ(sim.Calls(), "IE" "IE");
            continue;
        }
        ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
        EXPECT_EQ(Function<TwoTexts>("FelicaIDm")(idm.data(), pmm.data()), 1);
        EXPECT_TRUE(idm.Holds("0123456789ABCDEF"));
        EXPECT_TRUE(pmm.Holds("0011223344556677"));
        // Each service read: the blocks Pelkart reads where the card has
        // the service, -15 and "no such service" where it has not.
        struct Read {
            const char* name;
            int blocks_held;
            const char* service;
            int blocks_read;
            int32_t success;
        };
        const Read reads[] = {{"FelicaSuicaBalance", c.balance, "008B", 1, 1},
                              {"FelicaSuicaKaisatsu", c.gate, "108F", 3, 1},
                              {"FelicaSuicaRecordAll", c.history, "090F", 20, 670}};
        for (const Read& read : reads) {
            SCOPED_TRACE(read.name);
            OutBuffer block(32 * read.blocks_read + 1), read_idm(17);
            const bool history = read.blocks_read == 20;  // its arguments come idm first
            const int32_t result = history ? Function<TwoTexts>(read.name)(read_idm.data(), block.data())
                                           : Function<TwoTexts>(read.name)(block.data(), read_idm.data());
            if (read.blocks_held < 0) {
                EXPECT_EQ(result, -15);
                EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), 3001);
            } else {
                EXPECT_EQ(result, read.success);
                EXPECT_TRUE(block.Holds(blocks_of(read.service, read.blocks_read)));
            }
        }
        EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
    }
}

// The card image's file as a user edits it while Office keeps the simulator
// loaded: FELICA_SIM_CARD names it, and each save writes it whole and gives
// it a last write time of its own, a second after the save before (or the
// same time, where a case changes the size alone), so that no case hangs on
// how finely the file system stamps a write.
class CardFile {
public:
    CardFile() {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        path_ = std::string(folder) + "pelkart-card-session.txt";
        SetEnvironmentVariableA("FELICA_SIM_CARD", path_.c_str());
    }
    ~CardFile() {
        SetEnvironmentVariableA("FELICA_SIM_CARD", nullptr);
        DeleteFileA(path_.c_str());
    }
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    void Save(const std::string& text, bool later = true) {
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path_;
        Write(file, text, later);
        CloseHandle(file);
    }

    // Writes the whole file through a handle the test holds, as an editor
    // holding the file open saves it.
    void Write(HANDLE file, const std::string& text, bool later = true) {
        if (later) ++saves_;
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_TRUE(SetEndOfFile(file));
        // 2026-01-01 00:00 UTC, in 100-nanosecond steps since 1601, and a
        // second a save.
        const uint64_t time = 134116992000000000ull + 10000000ull * static_cast<uint64_t>(saves_);
        FILETIME stamp = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    }

    void Delete() { DeleteFileA(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int saves_ = 0;
};

// What a polling through Pelkart finds: the IDm read, or "error" and the
// number FelicaGetLastError gives. Connected: FelicaIDm on the open reader;
// else the one-shot GetFelicaIDm.
std::string Found(bool connected) {
    OutBuffer idm(17), pmm(17);
    const int32_t result = connected ? Function<TwoTexts>("FelicaIDm")(idm.data(), pmm.data())
                                     : Function<TwoTexts>("GetFelicaIDm")(idm.data(), pmm.data());
    if (result != 1) return "error " + std::to_string(Function<NoArguments>("FelicaGetLastError")());
    return std::string(idm.Contents().data());
}

std::string Error(int32_t number) { return "error " + std::to_string(number); }

// The card image is read again when its file changes, also while the reader
// stays open: the next polling finds the card taken off, another put on,
// the first put back. A change of the size alone, or of the last write time
// alone, is a change.
TEST(Simulator, ThePollingAfterTheCardImageIsSavedSeesTheCardItGives) {
    const Card other(0x21);
    struct Step {
        const char* what;
        std::string image;
        bool later;  // saved a second after the step before; else at the same time
        std::string found;
    };
    const Step steps[] = {
        {"the card on the reader", card.Image(), true, Hex(card.idm, 8)},
        {"taken off: absent added (a longer file, the same time)", card.Image() + "absent\n", false, Error(2001)},
        {"another card put on", other.Image(), true, Hex(other.idm, 8)},
        {"the first put back (a file of the same size, a later time)", card.Image(), true, Hex(card.idm, 8)},
        {"taken off again", card.Image() + "absent\n", true, Error(2001)},
        {"put back", card.Image(), true, Hex(card.idm, 8)},
    };
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected: FelicaRWOpen once" : "one-shot");
        CardFile file;
        sim.reset();
        file.Save(steps[0].image);
        if (connected) {
            ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            file.Save(step.image, step.later);
            EXPECT_EQ(Found(connected), step.found);
        }
        if (connected) {
            EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
            // One session: the reader was initialised once.
            EXPECT_EQ(sim.Calls().find('I', 1), std::string::npos) << sim.Calls();
        }
    }
}

// A card image saved wrong in the middle of a session (half written, emptied
// by an editor before it writes, as UTF-16, short of history blocks, deleted)
// fails the next polling with its error, never with the card it gave
// before; the next save that mends it is read.
TEST(Simulator, ACardImageSavedWrongMidSessionFailsThePollingUntilItIsMended) {
    const std::string image = card.Image();
    size_t line_12 = 0;  // where line 12 starts: a history block
    for (int line = 1; line < 12; ++line) line_12 = image.find('\n', line_12) + 1;
    std::string utf16 = "\xFF\xFE";
    for (char c : image) utf16 += std::string{c, '\0'};
    struct Case {
        const char* what;
        std::string image;  // empty with deleted: no file
        bool deleted;
        int32_t last_error;
    };
    const Case cases[] = {
        {"read half written: line 12 cut after 14 hex digits", image.substr(0, line_12 + 20), false, 15012},
        {"emptied before it is written", "", false, 20001},
        {"saved as UTF-16", utf16, false, 21000},
        {"three history blocks", TransitCardImage(1, 3, 3), false, 6003},
        {"deleted", "", true, 5000},
    };
    CardFile file;
    sim.reset();
    file.Save(image);
    ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
    ASSERT_EQ(Found(true), Hex(card.idm, 8));
    uint8_t seed = 0x31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleted) {
            file.Delete();
        } else {
            file.Save(c.image);
        }
        EXPECT_EQ(Found(true), Error(c.last_error));
        EXPECT_EQ(Found(true), Error(c.last_error)) << "a second polling, nothing saved between";
        const Card mended(seed++);
        file.Save(mended.Image());
        EXPECT_EQ(Found(true), Hex(mended.idm, 8));
    }
    EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
}

// An editor may hold the card image's file open so that nobody else can
// open it. While the file has not changed the simulator does not read it: the
// pollings go on. Saved through the editor's handle, the file changed but
// cannot be read: the polling fails with 5000; once the editor lets go, the
// next polling reads it, with nothing saved since.
TEST(Simulator, AFileHeldByAnEditorIsReadOnceItIsLetGo) {
    const Card other(0x41);
    CardFile file;
    sim.reset();
    file.Save(card.Image());
    ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
    EXPECT_EQ(Found(true), Hex(card.idm, 8));
    HANDLE editor = CreateFileA(file.path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Found(true), Hex(card.idm, 8)) << "the file held, unchanged";
    file.Write(editor, other.Image());
    EXPECT_EQ(Found(true), Error(5000)) << "the file held, changed";
    CloseHandle(editor);
    EXPECT_EQ(Found(true), Hex(other.idm, 8)) << "the file let go";
    EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
}

// Between a polling and the read that follows it the card image is saved
// again: the read fails as a read of a real card taken off mid-read fails
// (no card where the image is now absent, not the card found where its IDm
// changed), and reads the blocks as they now are where the card is the
// same. The reader library's own operations are called here, since
// Pelkart's exports poll and read in one call.
TEST(Simulator, AReadAfterThePollingSeesTheCardImageAsItIsSavedSince) {
    const auto poll = reinterpret_cast<decltype(&polling_and_get_card_information)>(
        GetProcAddress(reader, "polling_and_get_card_information"));
    const auto read = reinterpret_cast<decltype(&read_block_without_encryption)>(
        GetProcAddress(reader, "read_block_without_encryption"));
    const auto last_error = reinterpret_cast<decltype(&get_last_error_types)>(
        GetProcAddress(reader, "get_last_error_types"));
    ASSERT_TRUE(poll && read && last_error);
    Card rewritten = card;
    for (int i = 0; i < 16; ++i) rewritten.history[i] = static_cast<uint8_t>(0xE0 + i);
    struct Case {
        const char* what;
        std::string image;
        bool deleted;
        int32_t result;      // of the read
        int32_t last_error;  // 1000 x first + second
        std::string block;   // history block 0, where it reads
    };
    const Case cases[] = {
        {"the card taken off", card.Image() + "absent\n", false, 0, 2001, ""},
        {"another card put on", Card(0x51).Image(), false, 0, 2002, ""},
        {"the same card, its history rewritten", rewritten.Image(), false, 1, 0, Hex(rewritten.history, 16)},
        {"the file emptied", "", false, 0, 20001, ""},
        {"the file deleted", "", true, 0, 5000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardFile file;
        sim.reset();
        file.Save(card.Image());
        ASSERT_EQ(Function<NoArguments>("FelicaRWOpen")(), 1);
        uint8_t system[2] = {0xFF, 0xFF}, idm[8] = {}, pmm[8] = {}, cards = 0;
        polling_request polling = {system, 0};
        card_information info = {idm, pmm};
        ASSERT_EQ(poll(&polling, &cards, &info), 1);
        ASSERT_EQ(Hex(idm, 8), Hex(card.idm, 8));
        if (c.deleted) {
            file.Delete();
        } else {
            file.Save(c.image);
        }
        uint8_t service[2] = {0x0F, 0x09}, element[2] = {0x80, 0}, flag_1 = 0, flag_2 = 0, count = 0,
                data[16] = {};
        read_request request = {idm, 1, service, 1, element};
        block_result result = {&flag_1, &flag_2, &count, data};
        EXPECT_EQ(read(&request, &result), c.result);
        int32_t first = -1, second = -1;
        ASSERT_EQ(last_error(&first, &second), 1);
        EXPECT_EQ(1000 * first + second, c.last_error);
        if (c.result == 1) {
            EXPECT_EQ(Hex(data, 16), c.block);
        }
        EXPECT_EQ(Function<NoArguments>("FelicaRWClose")(), 1);
    }
}

// Each fault of a card image's form has a number of its own, and the line
// where it lies (a line past the 999th given as 0, never as a number of
// another fault): FelicaRWOpen fails with -10 and FelicaGetLastError gives
// it. The test card's image: line 1 idm, 2 pmm, 3 service 008B, 4 its block,
// 5 service 108F, 6 to 8 its blocks, 9 service 090F, 10 to 29 its blocks.
TEST(Simulator, EachFaultOfACardImagesFormHasItsOwnNumberAndItsLine) {
    const std::string image = card.Image();
    std::vector<std::string> lines;
    for (size_t at = 0; at < image.size();) {
        const size_t end = image.find('\n', at);
        lines.push_back(image.substr(at, end - at));
        at = end + 1;
    }
    // The image with line n (from 1) replaced, taken out, or with a line put before it.
    const auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += part + "\n";
        return text;
    };
    const auto replaced = [&](size_t n, const std::string& text) {
        std::vector<std::string> edited = lines;
        edited[n - 1] = text;
        return joined(edited);
    };
    const auto removed = [&](size_t n) {
        std::vector<std::string> edited = lines;
        edited.erase(edited.begin() + static_cast<long>(n - 1));
        return joined(edited);
    };
    const auto inserted = [&](size_t n, const std::string& text) {
        std::vector<std::string> edited = lines;
        edited.insert(edited.begin() + static_cast<long>(n - 1), text);
        return joined(edited);
    };
    const std::string block = "block " + BlockOf("0000", 1);
    std::string blocks_256 = "service 1234\n";
    for (int n = 0; n < 256; ++n) blocks_256 += "block " + BlockOf("1234", n) + "\n";
    std::string utf16_le = "\xFF\xFE", utf16_bare;
    for (char c : image) {
        utf16_le += std::string{c, '\0'};
        utf16_bare += std::string{c, '\0'};
    }
    // A fault of the first kind below, "0x" in a value, on line n.
    const auto on_line = [&](int n) { return std::string(static_cast<size_t>(n - 1), '\n') + "idm 0x12\n"; };
    struct Case {
        const char* what;
        std::string image;
        int32_t last_error;
    };
    const Case cases[] = {
        {"a keyword capitalised", replaced(1, "IDm " + Hex(card.idm, 8)), 10001},
        {"a keyword misspelt", replaced(12, "blok " + BlockOf("090F", 2)), 10012},
        {"hex digits in groups", replaced(1, "idm 012E4C7F A0B10AFF"), 11001},
        {"a comment without its #", replaced(15, lines[14] + " fare"), 11015},
        {"absent with a word after it", inserted(3, "absent yes"), 11003},
        {"0x before a PMm", replaced(2, "pmm 0x03014B024F4993FF"), 12002},
        {"the letter O for a zero", replaced(10, "block 0O000000000000000000000000000000"), 12010},
        {"an IDm of 15 hex digits", replaced(1, "idm 012E4C7FA0B10AF"), 13001},
        {"a PMm without its digits", replaced(2, "pmm"), 13002},
        {"a service code of 2 hex digits", replaced(3, "service 8B"), 14003},
        {"a block of 30 hex digits", replaced(4, "block " + BlockOf("008B", 0).substr(2)), 15004},
        {"a block without its digits", replaced(7, "block"), 15007},
        {"a block before any service", inserted(3, block), 16003},
        {"a service given twice", replaced(9, "service 008B"), 17009},
        {"a service's 256th block", image + blocks_256, 18286},
        {"an IDm given twice", inserted(5, "idm 0123456789ABCDEF"), 19005},
        {"a PMm given twice", image + "pmm 0011223344556677\n", 19030},
        {"no idm line", removed(1), 20001},
        {"no pmm line", removed(2), 20002},
        {"an empty file", "", 20001},
        {"UTF-16 with its byte order mark", utf16_le, 21000},
        {"UTF-16 without one", utf16_bare, 21000},
        {"a byte order mark and a comment line before, Windows line ends",
         "\xEF\xBB\xBF# \r\nIDm " + Hex(card.idm, 8) + "\r\n", 10002},
        {"a fault on line 999", on_line(999), 12999},
        {"a fault on line 1000", on_line(1000), 12000},
        {"a fault on line 2345", on_line(2345), 12000},
    };
    CardFile file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        file.Save(c.image);
        EXPECT_EQ(Function<NoArguments>("FelicaRWOpen")(), -10);
        EXPECT_EQ(Function<NoArguments>("FelicaGetLastError")(), c.last_error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <package folder> <simulator folder> <README.md>\n", argv[0]);
        return 2;
    }
    // Loaded as the VBA module loads it: the simulator's felica.dll first,
    // then Pelkart.dll by its full path, then by its bare name.
    std::wstring file;
    const DWORD error = PelkartLoad(PelkartWindowsPath(argv[1]), PelkartWindowsPath(argv[2]), &file);
    dist = WindowsPath(argv[1]) + (sizeof(void*) == 8 ? "x64\\" : "x86\\");
    samples = WindowsPath(argv[2]);
    readme = WindowsPath(argv[3]);
    readme.pop_back();  // a file, not a folder
    pelkart = GetModuleHandleA("Pelkart.dll");
    reader = GetModuleHandleA("felica.dll");
    if (error != 0 || pelkart == nullptr || reader == nullptr || !sim.Bind(reader)) {
        std::fprintf(stderr, "cannot load Pelkart.dll with the reader simulator from %s and %s (error %lu)\n",
                     argv[1], argv[2], error);
        return 1;
    }
    const int failed = RUN_ALL_TESTS();
    const int selected = testing::UnitTest::GetInstance()->test_to_run_count();
    if (selected == 0 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "no test matches the filter: nothing was tested\n");
        return 1;
    }
    return failed == 0 && not_run == selected ? kSkipped : failed;
}
