// Every export that calls the reader library, failed at each reader call of
// its complete run in turn (the table's calls column), each call checked
// against the model. One runner: the host suite runs it against the fake
// reader, the Windows suites against the reader simulator.
//
// A one-shot export's failure in the middle (polling or read) is run twice:
// once with close and dispose succeeding, once with both failing too.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "export_table.h"
#include "model.h"
#include "model_check.h"

namespace faults {

// The block number the record exports are called with.
constexpr int32_t kBlock = 7;

inline bool InTheMiddle(char call) { return call == 'P' || call == 'R' || call == 'S'; }

// One reader call made to fail, of a row of the exports' table or of the
// table of the exports of one system.
template <typename RowType>
struct PointOf {
    const RowType* row;
    size_t index;  // of the failing call in the row's calls
    int nth;       // the failing call is the nth (from 0) of its kind
    bool release_fails_too;

    char call() const { return row->Calls()[index]; }

    std::string Name() const {
        return std::string(row->name) + ", call " + std::to_string(index) + " " + call() + " fails" +
               (release_fails_too ? ", and close and dispose fail too" : "");
    }
};

using Point = PointOf<exports::Row>;

// Every call of every row made to fail in turn; in the one-shot exports, each
// call in the middle once more with close and dispose failing too.
template <typename RowType>
std::vector<PointOf<RowType>> PointsOf(const std::vector<RowType>& rows) {
    std::vector<PointOf<RowType>> points;
    for (const RowType& row : rows) {
        const std::string calls = row.Calls();
        for (size_t k = 0; k < calls.size(); ++k) {
            int nth = 0;
            for (size_t j = 0; j < k; ++j) nth += calls[j] == calls[k];
            points.push_back({&row, k, nth, false});
            if (row.one_shot() && InTheMiddle(calls[k])) points.push_back({&row, k, nth, true});
        }
    }
    return points;
}

inline std::vector<Point> Points() { return PointsOf(exports::All()); }

// The operation of a letter of the table's calls column.
inline Op OpOf(char letter) {
    Op op = Op::Initialize;
    EXPECT_TRUE(OpOfLetter(letter, op)) << "no call is written '" << letter << "'";
    return op;
}

// The outputs of a call of a row, as its table calls it.
inline ExportOutputs OutputsFor(const exports::Row& row, int32_t /*block*/) { return ExportOutputs(row); }
inline ExportOutputs OutputsFor(const exports::SystemRow& row, const exports::SystemArguments& a) {
    return ExportOutputs(row, a);
}

// Runs every fault point of a table's rows against a suite, each call made
// with args (the block number, or the arguments of a read of one system).
// The suite provides:
//   void Prepare(const Row&)            a fresh reader with the card, opened
//                                       for a connected export
//   void Fail(Op op, int nth)           the nth call of op fails (returns 0)
//   int32_t Call(const Row&, const Args&, ExportOutputs&)
//   std::vector<ReaderCall> Log()       the reader calls the export made
// Returns the number of fault points covered.
template <typename Suite, typename RowType, typename Args>
int RunTable(Suite& suite, const std::vector<RowType>& rows, const Args& args) {
    // Each row's way to success first: every fault point follows it.
    for (const RowType& row : rows) {
        if (row.Calls().empty()) continue;
        SCOPED_TRACE(std::string(row.name) + ", complete run");
        suite.Prepare(row);
        ExportOutputs out = OutputsFor(row, args);
        const model::Buffers before = out.Now();
        const int32_t result = suite.Call(row, args, out);
        const std::vector<ReaderCall> log = suite.Log();
        EXPECT_EQ(Letters(log), row.Calls());
        EXPECT_EQ(result, row.success);
        EXPECT_TRUE(MatchesModel(result, model::Replay(row, args, log, before), out));
    }

    int covered = 0;
    for (const PointOf<RowType>& p : PointsOf(rows)) {
        SCOPED_TRACE(p.Name());
        suite.Prepare(*p.row);
        suite.Fail(OpOf(p.call()), p.nth);
        if (p.release_fails_too) {
            suite.Fail(Op::Close, 0);
            suite.Fail(Op::Dispose, 0);
        }
        ExportOutputs out = OutputsFor(*p.row, args);
        const model::Buffers before = out.Now();
        const int32_t result = suite.Call(*p.row, args, out);
        const std::vector<ReaderCall> log = suite.Log();
        // The failure was met: the calls up to it are the complete run's.
        EXPECT_EQ(Letters(log).substr(0, p.index + 1), p.row->Calls().substr(0, p.index + 1));
        EXPECT_TRUE(MatchesModel(result, model::Replay(*p.row, args, log, before), out));
        ++covered;
    }
    return covered;
}

// Every export of the exports' table, called with block number kBlock.
template <typename Suite>
int Run(Suite& suite) {
    return RunTable(suite, exports::All(), kBlock);
}

// The exports that read a card of one system, called with SystemArguments'
// defaults (a card that takes the whole run in one read).
using SystemPoint = PointOf<exports::SystemRow>;

inline std::vector<SystemPoint> SystemPoints() { return PointsOf(exports::SystemReads()); }

template <typename Suite>
int RunSystem(Suite& suite) {
    return RunTable(suite, exports::SystemReads(), exports::SystemArguments{});
}

}  // namespace faults
