// The exports that read a card of one system (FelicaIDmOf, GetFelicaIDmOf,
// FelicaReadBlocks, GetFelicaBlocks) against the fake reader: the arguments
// refused before any reader call, the system code the polling asks for, the
// block list of each read, the ladder of reads a card that takes fewer
// blocks at once costs, and what a failed read leaves. Each call is checked
// against the model as well as against the literal values written here.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_reader.h"
#include "linked_exports.h"
#include "model_check.h"

namespace {

using exports::SystemArguments;

// The sample card's IDm and PMm as text.
const std::string kIdm = "012E4C7FA0B10AFF";
const std::string kPmm = "03014B024F4993FF";

struct Outcome {
    int32_t result;
    std::vector<ReaderCall> calls;
};

// Calls the export named so with a, over the fake reader after setup, with
// the outputs filled by fill; checks the call against the model and hands
// back its result, its reader calls and its outputs.
Outcome CallModelled(const char* name, const SystemArguments& a, ExportOutputs& out,
                     const std::function<void(FakeReader&)>& setup = [](FakeReader&) {}) {
    const exports::SystemRow& row = exports::SystemNamed(name);
    FakeReader reader;
    setup(reader);
    const model::Buffers before = out.Now();
    const int32_t result = exports::CallLinked(row, a, out.idm(), out.pmm(), out.block());
    const std::vector<ReaderCall> calls = reader.calls();
    EXPECT_TRUE(MatchesModel(result, model::Replay(row, a, calls, before), out));
    return {result, calls};
}

// The numbers of each block read the calls hold, in order.
std::vector<int> BlocksAsked(const std::vector<ReaderCall>& calls) {
    std::vector<int> asked;
    for (const ReaderCall& call : calls)
        if (call.op == Op::ReadBlock) asked.push_back(call.number_of_blocks);
    return asked;
}

// Blocks first to first + count - 1 of the sample card's plain service 100B
// as text, 32 digits a block.
std::string PlainBlocks(int first, int count) {
    const Card card = Card::Sample();
    return Hex(&card.plain.at(0x100B)[16 * static_cast<size_t>(first)], 16 * static_cast<size_t>(count));
}

const char* const kAll[] = {"FelicaIDmOf", "GetFelicaIDmOf", "FelicaReadBlocks", "GetFelicaBlocks"};
const char* const kBlockReads[] = {"FelicaReadBlocks", "GetFelicaBlocks"};

bool ReadsBlocks(const std::string& name) { return name.find("Blocks") != std::string::npos; }

// Every argument outside its range gives -9 before any reader call, with
// every output left as it was; the values at the edges of each range are
// taken (the card then answers as it does: system 0000 is not the card's).
TEST(SystemReads, ArgumentsOutsideTheirRangeAreRefusedWithoutAReaderCall) {
    struct Case {
        const char* what;
        SystemArguments a;
        bool blocks_only;  // the IDm exports take the system code alone
        int32_t result;    // of a connected read; -9 for a one-shot one too
        const char* calls; // of a connected block read; the IDm reads stop after P
    };
    const Case cases[] = {
        {"system code -1", {-1, 0x100B, 0, 1}, false, -9, ""},
        {"system code 65536", {65536, 0x100B, 0, 1}, false, -9, ""},
        {"system code INT_MIN", {INT_MIN, 0x100B, 0, 1}, false, -9, ""},
        {"system code INT_MAX", {INT_MAX, 0x100B, 0, 1}, false, -9, ""},
        {"service code -1", {0x0003, -1, 0, 1}, true, -9, ""},
        {"service code 65536", {0x0003, 65536, 0, 1}, true, -9, ""},
        {"service code 0x8000100B", {0x0003, static_cast<int32_t>(0x8000100B), 0, 1}, true, -9, ""},
        {"first block -1", {0x0003, 0x100B, -1, 1}, true, -9, ""},
        {"first block INT_MIN", {0x0003, 0x100B, INT_MIN, 1}, true, -9, ""},
        {"block count 0", {0x0003, 0x100B, 0, 0}, true, -9, ""},
        {"block count -1", {0x0003, 0x100B, 0, -1}, true, -9, ""},
        {"block count 33", {0x0003, 0x100B, 0, 33}, true, -9, ""},
        {"block count INT_MAX", {0x0003, 0x100B, 0, INT_MAX}, true, -9, ""},
        {"blocks 250 to 256", {0x0003, 0x100B, 250, 7}, true, -9, ""},
        {"blocks 255 and 256", {0x0003, 0x100B, 255, 2}, true, -9, ""},
        {"first block 256", {0x0003, 0x100B, 256, 1}, true, -9, ""},
        {"first block INT_MAX", {0x0003, 0x100B, INT_MAX, 32}, true, -9, ""},
        // The edges, taken.
        {"system code 0, not the card's", {0, 0x100B, 0, 1}, false, -12, "P"},
        {"system code 65535, any card", {65535, 0x100B, 0, 1}, false, 1, "PR"},
        {"blocks 0 to 31", {0x0003, 0x100B, 0, 32}, true, 1, "PR"},
        {"blocks 224 to 255", {0x0003, 0x100B, 224, 32}, true, 1, "PR"},
        {"block 255 alone", {0x0003, 0x100B, 255, 1}, true, 1, "PR"},
        {"service code 65535, not the card's", {0x0003, 65535, 0, 1}, true, -15, "PR"},
    };
    for (const Case& c : cases) {
        for (const char* name : kAll) {
            if (c.blocks_only && !ReadsBlocks(name)) continue;
            SCOPED_TRACE(std::string(name) + ", " + c.what);
            const exports::SystemRow& row = exports::SystemNamed(name);
            ExportOutputs out(row, c.a);
            const Outcome o = CallModelled(name, c.a, out);
            EXPECT_EQ(o.result, c.result);
            std::string calls = c.calls;
            if (!ReadsBlocks(name)) calls = calls.substr(0, calls.find('P') + 1);
            if (row.one_shot() && !calls.empty()) calls = "IO" + calls + "CD";
            EXPECT_EQ(Letters(o.calls), calls);
            if (c.result == -9) {
                EXPECT_TRUE(out.idm_buffer().Untouched());
                EXPECT_TRUE(out.pmm_buffer().Untouched());
                EXPECT_TRUE(out.block_buffer().Untouched());
            }
        }
    }
}

// The polling asks for the system code's two bytes, high byte first; a card
// not of that system does not answer (-12, nothing written but blockText
// emptied); one of it gives its IDm and PMm.
TEST(SystemReads, ThePollingAsksForTheSystemCodeHighByteFirst) {
    struct Case {
        int32_t system_code;
        uint8_t bytes[2];
        bool card_answers;  // the sample card is of systems 0003 and FE00
    };
    const Case cases[] = {
        {0x0003, {0x00, 0x03}, true},
        {0xFE00, {0xFE, 0x00}, true},
        {0x88B4, {0x88, 0xB4}, false},
        {0xFFFF, {0xFF, 0xFF}, true},
    };
    for (const Case& c : cases) {
        for (const char* name : kAll) {
            SCOPED_TRACE(std::string(name) + ", system code " + std::to_string(c.system_code));
            const exports::SystemRow& row = exports::SystemNamed(name);
            const SystemArguments a{c.system_code, 0x100B, 4, 2};
            ExportOutputs out(row, a);
            const Outcome o = CallModelled(name, a, out);
            ASSERT_GE(o.calls.size(), 1u);
            const ReaderCall& poll = o.calls[row.one_shot() ? 2 : 0];
            ASSERT_EQ(poll.op, Op::Poll);
            EXPECT_EQ(poll.system_code[0], c.bytes[0]);
            EXPECT_EQ(poll.system_code[1], c.bytes[1]);
            EXPECT_EQ(poll.time_slot, 0);
            EXPECT_EQ(o.result, c.card_answers ? 1 : -12);
            if (c.card_answers) {
                EXPECT_TRUE(out.idm_buffer().Holds(kIdm));
                if (row.has_pmm()) {
                    EXPECT_TRUE(out.pmm_buffer().Holds(kPmm));
                }
                if (row.reads_blocks()) {
                    EXPECT_TRUE(out.block_buffer().Holds(PlainBlocks(4, 2)));
                }
            } else {
                EXPECT_TRUE(out.idm_buffer().Untouched());
                EXPECT_TRUE(out.pmm_buffer().Untouched());
                if (row.reads_blocks()) {
                    EXPECT_TRUE(out.block_buffer().Holds(""));
                }
            }
        }
    }
}

// One read of the whole run: the service code low byte first, one service,
// a two-byte element 80 nn for each block, the IDm of the polling.
TEST(SystemReads, EachReadNamesTheServiceAndEveryBlockOfItsRun) {
    struct Case {
        int32_t service_code;
        int32_t first, count;
        uint8_t service[2];
        std::vector<uint8_t> elements;
    };
    const Case cases[] = {
        {0x100B, 5, 3, {0x0B, 0x10}, {0x80, 0x05, 0x80, 0x06, 0x80, 0x07}},
        {0x100B, 250, 6, {0x0B, 0x10}, {0x80, 0xFA, 0x80, 0xFB, 0x80, 0xFC, 0x80, 0xFD, 0x80, 0xFE, 0x80, 0xFF}},
        {0x100B, 0, 1, {0x0B, 0x10}, {0x80, 0x00}},
        {0x090F, 18, 2, {0x0F, 0x09}, {0x80, 0x12, 0x80, 0x13}},
    };
    for (const Case& c : cases) {
        for (const char* name : kBlockReads) {
            SCOPED_TRACE(std::string(name) + ", blocks from " + std::to_string(c.first));
            const exports::SystemRow& row = exports::SystemNamed(name);
            const SystemArguments a{0xFE00, c.service_code, c.first, c.count};
            ExportOutputs out(row, a);
            const Outcome o = CallModelled(name, a, out);
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(Letters(o.calls), row.one_shot() ? "IOPRCD" : "PR");
            const ReaderCall& read = o.calls[row.one_shot() ? 3 : 1];
            ASSERT_EQ(read.op, Op::ReadBlock);
            EXPECT_EQ(read.number_of_services, 1);
            EXPECT_EQ(read.service_code[0], c.service[0]);
            EXPECT_EQ(read.service_code[1], c.service[1]);
            EXPECT_EQ(read.number_of_blocks, c.count);
            EXPECT_EQ(read.block_list, c.elements);
            EXPECT_EQ(Hex(read.card_idm, 8), kIdm);
            EXPECT_TRUE(out.idm_buffer().Holds(kIdm));
        }
    }
}

// A card that takes fewer blocks a read than asked refuses with status flag
// 2 A2: the count is halved until it takes them, and kept for the rest of
// the run; the blocks come back in order whatever the reads cost. A card
// that refuses even one block gives -15.
TEST(SystemReads, ACardRefusingTooManyBlocksIsAskedForHalfAsMany) {
    struct Case {
        int first, count;
        int blocks_per_read;
        std::vector<int> asked;  // the blocks each read asks for
        int32_t result;
    };
    const std::vector<int> ladder_to_one = {32, 16, 8, 4, 2};
    std::vector<int> one_by_one = ladder_to_one;
    one_by_one.insert(one_by_one.end(), 32, 1);
    const Case cases[] = {
        {0, 32, 32, {32}, 1},
        {0, 32, 16, {32, 16, 16}, 1},
        {0, 32, 8, {32, 16, 8, 8, 8, 8}, 1},
        {0, 32, 12, {32, 16, 8, 8, 8, 8}, 1},
        {0, 32, 1, one_by_one, 1},
        {40, 20, 8, {20, 10, 5, 5, 5, 5}, 1},
        {200, 7, 4, {7, 3, 3, 1}, 1},
        {0, 32, 0, {32, 16, 8, 4, 2, 1}, -15},
        {9, 1, 0, {1}, -15},
    };
    for (const Case& c : cases) {
        for (const char* name : kBlockReads) {
            SCOPED_TRACE(std::string(name) + ": " + std::to_string(c.count) + " blocks, " +
                         std::to_string(c.blocks_per_read) + " a read");
            const exports::SystemRow& row = exports::SystemNamed(name);
            const SystemArguments a{0x0003, 0x100B, c.first, c.count};
            ExportOutputs out(row, a);
            const Outcome o =
                CallModelled(name, a, out, [&](FakeReader& r) { r.card.blocks_per_read = c.blocks_per_read; });
            EXPECT_EQ(o.result, c.result);
            EXPECT_EQ(BlocksAsked(o.calls), c.asked);
            // Each read starts where the blocks read so far end.
            int next = c.first;
            for (const ReaderCall& call : o.calls) {
                if (call.op != Op::ReadBlock) continue;
                ASSERT_FALSE(call.block_list.empty());
                EXPECT_EQ(call.block_list[1], next);
                if (call.number_of_blocks <= c.blocks_per_read) next += call.number_of_blocks;
            }
            EXPECT_TRUE(out.idm_buffer().Holds(kIdm));
            EXPECT_TRUE(out.block_buffer().Holds(c.result == 1 ? PlainBlocks(c.first, c.count) : ""));
        }
    }
}

// A read that fails otherwise ends the run at once with -15: blockText is
// the empty text, whatever it held and whatever blocks were read before;
// the IDm is written; a one-shot read closes and disposes after it.
TEST(SystemReads, AFailedReadLeavesBlockTextEmpty) {
    struct Case {
        const char* what;
        SystemArguments a;
        std::function<void(FakeReader&)> setup;
        std::vector<int> asked;
    };
    const Case cases[] = {
        {"the second read fails after the first was taken", {0x0003, 0x100B, 0, 32},
         [](FakeReader& r) {
             r.card.blocks_per_read = 16;
             r.Answer(Op::ReadBlock, 2, 0);
         },
         {32, 16, 16}},
        {"a block beyond the service's last (A8), not retried", {0x0003, 0x0A0B, 5, 10},
         [](FakeReader& r) { r.card.plain[0x0A0B].assign(16 * 10, 0x5A); },
         {10}},
        {"a service the card lacks (A6), not retried", {0x0003, 0x1234, 0, 8}, [](FakeReader&) {}, {8}},
        {"a failure with status flags 00 00", {0x0003, 0x100B, 0, 8},
         [](FakeReader& r) { r.Answer(Op::ReadBlock, 0, 0); }, {8}},
        {"the last single block fails", {0x0003, 0x100B, 0, 3},
         [](FakeReader& r) {
             r.card.blocks_per_read = 1;
             r.Answer(Op::ReadBlock, 3, 0);
         },
         {3, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (const char* name : kBlockReads) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            const exports::SystemRow& row = exports::SystemNamed(name);
            ExportOutputs out(row, c.a);
            std::memset(out.block(), 'X', row.block_size(c.a) - 1);
            out.block()[row.block_size(c.a) - 1] = '\0';
            const Outcome o = CallModelled(name, c.a, out, c.setup);
            EXPECT_EQ(o.result, -15);
            EXPECT_EQ(BlocksAsked(o.calls), c.asked);
            EXPECT_EQ(out.block()[0], '\0');
            EXPECT_EQ(std::string(out.block() + 1, row.block_size(c.a) - 2),
                      std::string(row.block_size(c.a) - 2, 'X'));
            EXPECT_TRUE(out.idm_buffer().Holds(kIdm));
            const std::string letters = Letters(o.calls);
            if (row.one_shot()) {
                EXPECT_EQ(letters.substr(letters.size() - 2), "CD");
            } else {
                EXPECT_EQ(letters.back(), 'R');
            }
        }
    }
}

}  // namespace
