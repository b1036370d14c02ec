// Every reading export against the fake reader under the answers that must
// not matter or that a careless library gives: results judged by their low
// byte, null outputs, bytes the library leaves unset, counts and status it
// reports, an IDm rewritten by the exchange, earlier text in a buffer, block
// numbers outside 0 to 19. Each call is checked against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_reader.h"
#include "fault_matrix.h"
#include "linked_exports.h"
#include "model_check.h"

namespace {

std::vector<const exports::Row*> Reads() {
    std::vector<const exports::Row*> rows;
    for (const exports::Row& row : exports::All())
        if (row.reads()) rows.push_back(&row);
    return rows;
}

struct Call {
    const exports::Row& row;
    std::function<void(FakeReader&)> setup = [](FakeReader&) {};
    int32_t block_number = faults::kBlock;
    int null_mask = 0;
    std::function<void(ExportOutputs&)> fill = [](ExportOutputs&) {};
};

// Makes the call, and checks it against the model; returns its result.
int32_t ExpectAsModelled(const Call& c) {
    FakeReader reader;
    c.setup(reader);
    ExportOutputs out(c.row, c.null_mask);
    c.fill(out);
    const model::Buffers before = out.Now();
    const int32_t result = exports::CallLinked(c.row, out.idm(), out.pmm(), out.block(), c.block_number);
    EXPECT_TRUE(MatchesModel(result, model::Replay(c.row, c.block_number, reader.calls(), before), out));
    return result;
}

// Only the low byte of a reader result decides: each call of each read's
// complete run answered with results whose low byte is or is not zero.
TEST(EveryRead, OnlyTheLowByteOfEachReaderResultDecides) {
    const int32_t results[] = {0x00000101, static_cast<int32_t>(0xFFFFFF01), 0x7FFFFF80, -1,
                               0x00000100, static_cast<int32_t>(0xFFFFFF00), INT32_MIN, 0x7FFFFF00};
    for (const exports::Row* row : Reads()) {
        const std::string calls = row->Calls();
        for (size_t k = 0; k < calls.size(); ++k) {
            const Op op = faults::OpOf(calls[k]);
            const int nth = static_cast<int>(std::count(calls.begin(), calls.begin() + static_cast<long>(k), calls[k]));
            for (int32_t value : results) {
                SCOPED_TRACE(std::string(row->name) + ", call " + std::to_string(k) + " " + OpName(op) +
                             " returns " + std::to_string(value));
                ExpectAsModelled({*row, [&](FakeReader& r) { r.Answer(op, nth, value); }});
            }
        }
    }
}

// A null output (vbNullString from VBA) is skipped: the call runs and
// returns as it would have, and the other outputs get what they would have.
TEST(EveryRead, NullOutputsAreSkippedAndChangeNothingElse) {
    const std::vector<std::pair<const char*, std::function<void(FakeReader&)>>> failures = {
        {"nothing fails", [](FakeReader&) {}},
        {"the polling fails", [](FakeReader& r) { r.AnswerAll(Op::Poll, 0); }},
        {"the read fails", [](FakeReader& r) { r.AnswerAll(Op::ReadBlock, 0), r.AnswerAll(Op::ReadService, 0); }},
        {"block 5 fails", [](FakeReader& r) { r.Answer(Op::ReadBlock, 5, 0); }},
        {"close fails", [](FakeReader& r) { r.AnswerAll(Op::Close, 0); }},
    };
    for (const exports::Row* row : Reads()) {
        for (const auto& [what, setup] : failures) {
            for (int mask = 1; mask < 8; ++mask) {
                SCOPED_TRACE(std::string(row->name) + ", " + what + ", null mask " + std::to_string(mask));
                ExpectAsModelled({*row, setup, faults::kBlock, mask});
            }
        }
    }
}

// IDm, PMm and receive areas are cleared before the library fills them, so
// a byte it leaves unset comes back as 00, never as leftover stack memory.
TEST(EveryRead, BytesTheLibraryLeavesUnsetReadAsZero) {
    for (const exports::Row* row : Reads()) {
        for (int written : {0, 1}) {
            SCOPED_TRACE(std::string(row->name) + ", exchange writes " + std::to_string(written) + " block(s)");
            // Leave other bytes on the stack where the next call's frame will lie.
            ExpectAsModelled({*row, [](FakeReader& r) { r.card = Card::Distinct(0x99); }});
            ExpectAsModelled({*row, [&](FakeReader& r) {
                                  r.writes_ids = false;
                                  r.block_reads_write_data = false;
                                  r.exchange_blocks_written = written;
                              }});
        }
    }
}

// What the library reports beyond its result has no influence: the card
// count, the status flags and block count, and an IDm or PMm the exchange
// writes anew (the IDm text is the polling's).
TEST(EveryRead, CountsStatusAndARewrittenIdmChangeNothing) {
    for (const exports::Row* row : Reads()) {
        for (uint8_t cards : {0, 2, 255}) {
            SCOPED_TRACE(std::string(row->name) + ", " + std::to_string(cards) + " cards reported");
            EXPECT_EQ(ExpectAsModelled({*row, [&](FakeReader& r) {
                                            r.reported_number_of_cards = cards;
                                            r.reported_status = {0xFF, 0x01, 0xCC};
                                            r.reports_block_count = false;
                                            r.exchange_rewrites_idm = Id{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
                                        }}),
                      row->success);
        }
    }
}

// The block number is tested on the whole signed number, before anything
// else: 256, 275 and -237 have the low bytes of valid blocks.
TEST(EveryRead, BlockNumbersOutsideZeroToNineteenAreRefused) {
    for (const exports::Row* row : Reads()) {
        if (!row->takes_block_number()) continue;
        for (int32_t n : {20, -1, 256, 275, -237, INT_MIN, INT_MAX, 0, 19}) {
            SCOPED_TRACE(std::string(row->name) + ", block " + std::to_string(n));
            const int32_t result = ExpectAsModelled({*row, [](FakeReader&) {}, n});
            EXPECT_EQ(result, n == 0 || n == 19 ? 1 : -9);
        }
    }
}

// Text a buffer held before never survives in front of what the export
// writes: a history read that stops at block 2 leaves two blocks and no X.
TEST(EveryRead, EarlierTextInABufferNeverSurvives) {
    for (const exports::Row* row : Reads()) {
        if (!row->has_block()) continue;
        SCOPED_TRACE(row->name);
        ExpectAsModelled({*row, [](FakeReader& r) { r.Answer(Op::ReadBlock, 2, 0); }, faults::kBlock, 0,
                          [&](ExportOutputs& out) {
                              std::memset(out.block(), 'X', row->block_size - 1);
                              out.block()[row->block_size - 1] = '\0';
                          }});
    }
}

// The twenty history blocks in one exchange and block by block give the
// same text for the same card.
TEST(EveryRead, HistoryInOneExchangeEqualsTheHistoryReadBlockByBlock) {
    FakeReader reader;
    reader.card = Card::Distinct(0x35);
    OutBuffer idm1(17), all(641), idm2(17), by_block(641);
    EXPECT_EQ(FelicaSuicaRecordAll(idm1.data(), all.data()), 670);
    EXPECT_EQ(FelicaSuicaRecordAll_01(idm2.data(), by_block.data()), 1);
    EXPECT_EQ(all.bytes(), by_block.bytes());
    EXPECT_EQ(idm1.bytes(), idm2.bytes());
}

}  // namespace
