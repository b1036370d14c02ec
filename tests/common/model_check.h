// One call of an export checked against the model: its outputs at their
// documented sizes (plus guard bytes), filled with a sentinel or with what a
// test puts there, null where the test says; then the result, the reader
// calls and every byte compared with what the model says of the call.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "export_table.h"
#include "model.h"
#include "out_buffer.h"

// Null-output bits, as the tests pass them.
enum : int { kNullIdm = 1, kNullPmm = 2, kNullBlock = 4 };

class ExportOutputs {
public:
    explicit ExportOutputs(const exports::Row& row, int null_mask = 0)
        : idm_(row.idm_size()), pmm_(row.pmm_size()), block_(row.block_size),
          null_idm_((null_mask & kNullIdm) != 0 || !row.has_idm()),
          null_pmm_((null_mask & kNullPmm) != 0 || !row.has_pmm()),
          null_block_((null_mask & kNullBlock) != 0 || !row.has_block()) {}

    // An export of one system called with these numbers.
    ExportOutputs(const exports::SystemRow& row, const exports::SystemArguments& a, int null_mask = 0)
        : idm_(row.idm_size()), pmm_(row.pmm_size()), block_(row.block_size(a)),
          null_idm_((null_mask & kNullIdm) != 0),
          null_pmm_((null_mask & kNullPmm) != 0 || !row.has_pmm()),
          null_block_((null_mask & kNullBlock) != 0 || !row.reads_blocks()) {}

    char* idm() { return null_idm_ ? nullptr : idm_.data(); }
    char* pmm() { return null_pmm_ ? nullptr : pmm_.data(); }
    char* block() { return null_block_ ? nullptr : block_.data(); }
    OutBuffer& idm_buffer() { return idm_; }
    OutBuffer& pmm_buffer() { return pmm_; }
    OutBuffer& block_buffer() { return block_; }

    // What each output holds now, as the model takes it: none where null.
    model::Buffers Now() const {
        return {null_idm_ ? std::vector<char>() : idm_.Contents(),
                null_pmm_ ? std::vector<char>() : pmm_.Contents(),
                null_block_ ? std::vector<char>() : block_.Contents()};
    }

    // Every output holds what the model says, and nothing beyond its size;
    // a null one is left as it was.
    testing::AssertionResult Hold(const model::Buffers& expected) const {
        const struct {
            const char* name;
            const OutBuffer& buffer;
            bool null;
            const std::vector<char>& bytes;
        } outputs[] = {{"idmText", idm_, null_idm_, expected.idm},
                       {"pmmText", pmm_, null_pmm_, expected.pmm},
                       {"blockText", block_, null_block_, expected.block}};
        for (const auto& o : outputs) {
            const testing::AssertionResult held =
                o.null ? o.buffer.Untouched() : o.buffer.HoldsBytes(o.bytes);
            if (!held) return testing::AssertionFailure() << o.name << ": " << held.message();
        }
        return testing::AssertionSuccess();
    }

private:
    OutBuffer idm_, pmm_, block_;
    bool null_idm_, null_pmm_, null_block_;
};

// The export returned what the model says, broke no rule of the calls, and
// left every output as the model says.
inline testing::AssertionResult MatchesModel(int32_t result, const model::Expected& expected,
                                             const ExportOutputs& out) {
    if (!expected.problems.empty()) {
        testing::AssertionResult failure = testing::AssertionFailure();
        for (const std::string& problem : expected.problems) failure << problem << "; ";
        return failure;
    }
    if (result != expected.result)
        return testing::AssertionFailure() << "returned " << result << ", expected " << expected.result;
    return out.Hold(expected.out);
}
