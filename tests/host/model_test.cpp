// Literal cases, written by hand from what each export promises: each runs
// the module against the fake reader and checks both the module and the
// model against the literal result, calls and texts. They are what checks
// the model itself; every other test checks the module against the model.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fake_reader.h"
#include "linked_exports.h"
#include "model_check.h"

namespace {

// The sample card's IDm and PMm, and history blocks 3, 7 and 19 (byte i of
// the history is 7 * i, modulo 256, so block 19 repeats block 3), as text.
const std::string kIdm = "012E4C7FA0B10AFF";
const std::string kPmm = "03014B024F4993FF";
// Block 3 starts at history byte 48: 7 * 48 = 336, which is 80 modulo 256, or 0x50; each following
// byte is 7 more.
const std::string kBlock3 = "50575E656C737A81888F969DA4ABB2B9";
// Block 7 starts at byte 112: 7 * 112 = 784, which is 16 modulo 256, or 0x10.
const std::string kBlock7 = "10171E252C333A41484F565D646B7279";
// Block 19 starts at byte 304: 7 * 304 = 2128, which is 80 modulo 256, the same start as block 3.
const std::string kBlock19 = "50575E656C737A81888F969DA4ABB2B9";

// What an output holds afterwards: nullopt is untouched; a text, the text
// and its terminator.
using Text = std::optional<std::string>;

// One literal case: the export and its block number argument, the reader results to script, and
// the result, calls and output texts expected.
struct Golden {
    const char* what;
    const char* name;
    int32_t block_number;
    std::vector<std::tuple<Op, int, int32_t>> answers;  // op, nth, result
    int32_t result;
    // The expected reader calls, one letter each, compared with Letters of the log.
    std::string calls;
    Text idm, pmm, block;
    // Set in these cases only for FelicaSuicaRecord's failures.
    bool terminator_at_32;  // the block's empty text has a second terminator at 32
};

// The bytes an output of size holds: the sentinel, then the text.
std::vector<char> Bytes(size_t size, const Text& text, bool terminator_at_32) {
    // Every byte starts as the sentinel, so an untouched output matches a buffer of sentinels
    // only.
    std::vector<char> bytes(size, OutBuffer::kSentinel);
    if (size == 0) return bytes;
    if (text) {
        std::copy(text->begin(), text->end(), bytes.begin());
        // The terminator goes right after the text, and the rest stays sentinel. Example: an empty
        // text puts '\0' at byte 0 only, unless terminator_at_32 also puts one at byte 32, which
        // needs size above 32.
        bytes[text->size()] = '\0';
    }
    if (terminator_at_32) bytes[32] = '\0';
    return bytes;
}

// The module and the model are held to the same literal buffers; the model replays the module's
// own log from the buffers as they were before the call.
void Check(const Golden& g) {
    SCOPED_TRACE(std::string(g.name) + ": " + g.what);
    const exports::Row& row = exports::Named(g.name);
    // Constructed before the call so that it is in place, and destroyed when Check returns, which
    // ends the reader session before the next case.
    FakeReader reader;
    for (const auto& [op, nth, value] : g.answers) reader.Answer(op, nth, value);
    ExportOutputs out(row);
    // Snapshot taken before the call, so the model starts from the outputs' true contents.
    const model::Buffers before = out.Now();
    const int32_t result = exports::CallLinked(row, out.idm(), out.pmm(), out.block(), g.block_number);
    const std::vector<ReaderCall> log = reader.calls();

    const model::Buffers literal = {Bytes(row.idm_size(), g.idm, false), Bytes(row.pmm_size(), g.pmm, false),
                                    Bytes(row.block_size, g.block, g.terminator_at_32)};
    // The module.
    EXPECT_EQ(result, g.result);
    EXPECT_EQ(Letters(log), g.calls);
    EXPECT_TRUE(out.Hold(literal));
    // The model, over the same calls.
    const model::Expected expected = model::Replay(row, g.block_number, log, before);
    // An empty problem list means every logged call matched what the model expected at that step.
    EXPECT_EQ(expected.problems, std::vector<std::string>());
    EXPECT_EQ(expected.result, g.result);
    EXPECT_EQ(expected.out.idm, literal.idm);
    EXPECT_EQ(expected.out.pmm, literal.pmm);
    EXPECT_EQ(expected.out.block, literal.block);
}

// Twenty read letters, one for each history block that GetSuicaRecordAll reads.
const std::string R20(20, 'R');
const std::nullopt_t untouched = std::nullopt;

// In these cases a failed Open or Close stops before Dispose, and when both Close and Dispose are
// scripted to fail only Close is made, so -13 is reported.
TEST(Golden, ConnectionCalls) {
    for (const Golden& g : std::vector<Golden>{
             {"success", "FelicaRWOpen", 0, {}, 1, "IO", untouched, untouched, untouched, false},
             {"initialize fails", "FelicaRWOpen", 0, {{Op::Initialize, 0, 0}}, -10, "I", untouched, untouched,
              untouched, false},
             {"open fails: no dispose", "FelicaRWOpen", 0, {{Op::Open, 0, 0}}, -11, "IO", untouched, untouched,
              untouched, false},
             {"success", "FelicaRWClose", 0, {}, 1, "CD", untouched, untouched, untouched, false},
             {"close fails: no dispose", "FelicaRWClose", 0, {{Op::Close, 0, 0}}, -13, "C", untouched, untouched,
              untouched, false},
             {"dispose fails", "FelicaRWClose", 0, {{Op::Dispose, 0, 0}}, -14, "CD", untouched, untouched,
              untouched, false},
             {"both fail", "FelicaRWClose", 0, {{Op::Close, 0, 0}, {Op::Dispose, 0, 0}}, -13, "C", untouched,
              untouched, untouched, false},
             {"no reader call", "DLLVersion", 0, {}, 1, "", untouched, untouched, untouched, false},
         })
        Check(g);
}

// In these cases block numbers 20 and 256 are refused with -9 before any call; 256 shows the whole
// number is checked, not its low byte. A failure at the eighth read of FelicaSuicaRecordAll_01
// keeps the seven blocks read before it.
TEST(Golden, ConnectedReads) {
    for (const Golden& g : std::vector<Golden>{
             {"success", "FelicaIDm", 0, {}, 1, "P", kIdm, kPmm, untouched, false},
             {"polling fails", "FelicaIDm", 0, {{Op::Poll, 0, 0}}, -12, "P", untouched, untouched, untouched, false},
             {"block 3", "FelicaSuicaRecord", 3, {}, 1, "PR", kIdm, untouched, kBlock3, false},
             {"block 19", "FelicaSuicaRecord", 19, {}, 1, "PR", kIdm, untouched, kBlock19, false},
             {"polling fails", "FelicaSuicaRecord", 3, {{Op::Poll, 0, 0}}, -12, "P", untouched, untouched, "",
              true},
             {"read fails", "FelicaSuicaRecord", 3, {{Op::ReadBlock, 0, 0}}, -15, "PR", kIdm, untouched, "", true},
             {"block 20: no reader call", "FelicaSuicaRecord", 20, {}, -9, "", untouched, untouched, "", true},
             {"block 256, whose low byte is 0", "FelicaSuicaRecord", 256, {}, -9, "", untouched, untouched, "",
              true},
             {"block 7 fails", "FelicaSuicaRecordAll_01", 0, {{Op::ReadBlock, 7, 0}}, -15, "P" + std::string(8, 'R'),
              kIdm, untouched,
              "00070E151C232A31383F464D545B6269" "70777E858C939AA1A8AFB6BDC4CBD2D9"
              "E0E7EEF5FC030A11181F262D343B4249" "50575E656C737A81888F969DA4ABB2B9"
              "C0C7CED5DCE3EAF1F8FF060D141B2229" "30373E454C535A61686F767D848B9299"
              "A0A7AEB5BCC3CAD1D8DFE6EDF4FB0209",
              false},
             {"exchange fails", "FelicaSuicaBalance", 0, {{Op::ReadService, 0, 0}}, -15, "PS", kIdm, untouched, "",
              false},
             {"polling fails", "FelicaSuicaKaisatsu", 0, {{Op::Poll, 0, 0}}, -12, "P", untouched, untouched, "",
              false},
             {"success is 670", "FelicaSuicaRecordAll", 0, {}, 670, "PS", kIdm, untouched,
              Hex(Card::Sample().history), false},
         })
        Check(g);
}

// In these cases a failed poll still leads to close and dispose, while a failed close skips
// dispose but keeps the texts written.
TEST(Golden, OneShotReads) {
    // The whole history as text, 32 digits for each block, so substr(0, 19 * 32) holds blocks 0 to
    // 18, the ones before the failed block 19.
    const std::string all = Hex(Card::Sample().history);
    for (const Golden& g : std::vector<Golden>{
             {"success", "GetFelicaIDm", 0, {}, 1, "IOPCD", kIdm, kPmm, untouched, false},
             {"initialize fails", "GetFelicaIDm", 0, {{Op::Initialize, 0, 0}}, -10, "I", untouched, untouched,
              untouched, false},
             {"open fails", "GetFelicaIDm", 0, {{Op::Open, 0, 0}}, -11, "IO", untouched, untouched, untouched,
              false},
             {"polling fails, then close and dispose too", "GetFelicaIDm", 0,
              {{Op::Poll, 0, 0}, {Op::Close, 0, 0}, {Op::Dispose, 0, 0}}, -12, "IOPCD", untouched, untouched,
              untouched, false},
             {"close fails: no dispose, the texts stay", "GetFelicaIDm", 0, {{Op::Close, 0, 0}}, -13, "IOPC", kIdm,
              kPmm, untouched, false},
             {"dispose fails", "GetFelicaIDm", 0, {{Op::Dispose, 0, 0}}, -14, "IOPCD", kIdm, kPmm, untouched,
              false},
             {"success", "GetSuicaRecord", 7, {}, 1, "IOPRCD", kIdm, untouched, kBlock7, false},
             {"block -1: no reader call", "GetSuicaRecord", -1, {}, -9, "", untouched, untouched, untouched, false},
             {"read fails", "GetSuicaRecord", 7, {{Op::ReadBlock, 0, 0}}, -15, "IOPRCD", kIdm, untouched,
              untouched, false},
             {"close fails", "GetSuicaRecord", 7, {{Op::Close, 0, 0}}, -13, "IOPRC", kIdm, untouched, kBlock7,
              false},
             {"initialize fails: the text emptied all the same", "GetSuicaRecordAll", 0, {{Op::Initialize, 0, 0}},
              -10, "I", untouched, untouched, "", false},
             {"block 0 fails", "GetSuicaRecordAll", 0, {{Op::ReadBlock, 0, 0}}, -15, "IOPRCD", kIdm, untouched, "",
              false},
             {"block 19 fails, then close and dispose too", "GetSuicaRecordAll", 0,
              {{Op::ReadBlock, 19, 0}, {Op::Close, 0, 0}, {Op::Dispose, 0, 0}}, -15, "IOP" + R20 + "CD", kIdm,
              untouched, all.substr(0, 19 * 32), false},
             {"dispose fails", "GetSuicaRecordAll", 0, {{Op::Dispose, 0, 0}}, -14, "IOP" + R20 + "CD", kIdm,
              untouched, all, false},
         })
        Check(g);
}

// 1000 * the first error type + the second, each negative one taken as 0,
// and the largest 32-bit value for any composite above it.
TEST(Golden, LastErrorComposite) {
    // Worked examples: {2, 5} gives 2000 + 5 = 2005; {1, 1500} and {2, 500} both give 2500;
    // {2147483, 647} gives exactly INT32_MAX, and 648 goes one over and is clamped to it.
    const struct {
        int32_t first, second, composite;
    } cases[] = {
        {2, 5, 2005},       {-1, 7, 7},       {3, -4, 3000},          {0, 0, 0},
        {1, 1500, 2500},    {2, 500, 2500},   {INT32_MIN, INT32_MIN, 0}, {0, INT32_MAX, INT32_MAX},
        {2147483, 647, INT32_MAX}, {2147483, 648, INT32_MAX}, {2147484, 0, INT32_MAX}, {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MAX, -1, INT32_MAX},
    };
    const exports::Row& row = exports::Named("FelicaGetLastError");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.second));
        // A new reader for each case, so the error types and the log do not carry over from the
        // previous case.
        FakeReader reader;
        reader.error_types = std::make_pair(c.first, c.second);
        EXPECT_EQ(FelicaGetLastError(), c.composite);
        // Default buffers, because this export takes no outputs.
        const model::Expected expected = model::Replay(row, 0, reader.calls(), {});
        EXPECT_EQ(expected.problems, std::vector<std::string>());
        EXPECT_EQ(expected.result, c.composite);
    }
    // Types the library does not write count as 0, whatever it returns.
    for (int32_t result : {0, 1, -1}) {
        FakeReader reader;
        // With no types, ErrorTypeWrites reports nothing written, so whatever result is scripted
        // must give 0.
        reader.error_types.reset();
        reader.AnswerAll(Op::LastError, result);
        EXPECT_EQ(FelicaGetLastError(), 0);
        EXPECT_EQ(model::Replay(row, 0, reader.calls(), {}).result, 0);
    }
}

// The model tells a wrong record or a call out of turn.
TEST(Golden, TheModelReportsBrokenRules) {
    const exports::Row& row = exports::Named("GetSuicaRecord");
    FakeReader reader;
    ExportOutputs out(row);
    // With block 7 the calls are IOPRCD, so entry 3 of the log is the block read.
    ASSERT_EQ(exports::CallLinked(row, out.idm(), out.pmm(), out.block(), 7), 1);
    const std::vector<ReaderCall> log = reader.calls();

    std::vector<ReaderCall> wrong_block = log;
    // Changing element byte 1 to 8 makes the list name block 8 instead of 7, and the model reports
    // the element as its two bytes.
    wrong_block[3].block_list_element[1] = 8;
    EXPECT_EQ(model::Replay(row, 7, wrong_block, out.Now()).problems,
              std::vector<std::string>{"block list element: 8008, expected 8007"});

    // Dropping the last of the six calls leaves out the dispose that the model expects as call 6.
    std::vector<ReaderCall> no_dispose(log.begin(), log.end() - 1);
    EXPECT_EQ(model::Replay(row, 7, no_dispose, out.Now()).problems,
              std::vector<std::string>{
                  "reader call 6 should be dispose_library, but the export made no further call"});

    std::vector<ReaderCall> disposed_twice = log;
    // Repeating the final dispose makes a seventh call, which the model rejects.
    disposed_twice.push_back(log.back());
    EXPECT_EQ(model::Replay(row, 7, disposed_twice, out.Now()).problems,
              std::vector<std::string>{"reader call 7 (dispose_library) should not have been made"});
}

}  // namespace
