// Prints what the model says each export leaves in each output for each
// result it can give: the complete run, a failure at each reader call of it
// (close and dispose failing too, for a one-shot export's failure in the
// middle), and a block number outside 0 to 19; for the exports of one
// system, their defaults, a failure at each call, and an argument outside
// its range. The README's table of
// results and buffers and the VBA wrappers' test read it, so that they say
// what the model says.
//
// One line a distinct outcome, tab-separated:
//   export  result  idmText  pmmText  blockText
// each output one of: - (no such output), untouched, empty (a terminator at
// 0, and one at 32 where the export writes it), full (its whole text), part
// (the history blocks read before a failing one, at least one).
#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "fake_reader.h"
#include "fault_matrix.h"
#include "linked_exports.h"
#include "model.h"
#include "model_check.h"

namespace {

std::string State(const std::vector<char>& before, const std::vector<char>& after, size_t size) {
    if (size == 0) return "-";
    if (after == before) return "untouched";
    if (after[0] == '\0') return "empty";
    const size_t length = std::string(after.data(), size).find('\0');
    return length == size - 1 ? "full" : "part";
}

using Outcome = std::tuple<std::string, int32_t, std::string, std::string, std::string>;

// The model's outcome of one call of row against the fake reader.
Outcome Describe(const exports::Row& row, int32_t block_number, void (*setup)(FakeReader&, const faults::Point*),
                 const faults::Point* point) {
    FakeReader reader;
    setup(reader, point);
    ExportOutputs out(row);
    const model::Buffers before = out.Now();
    exports::CallLinked(row, out.idm(), out.pmm(), out.block(), block_number);
    const model::Expected expected = model::Replay(row, block_number, reader.calls(), before);
    if (!expected.problems.empty()) {
        std::fprintf(stderr, "%s: %s\n", row.name, expected.problems.front().c_str());
        std::exit(1);
    }
    return {row.name, expected.result, State(before.idm, expected.out.idm, row.idm_size()),
            State(before.pmm, expected.out.pmm, row.pmm_size()), State(before.block, expected.out.block, row.block_size)};
}

// The same for an export of one system called with a.
Outcome Describe(const exports::SystemRow& row, const exports::SystemArguments& a, const faults::SystemPoint* point) {
    FakeReader reader;
    if (point != nullptr) {
        reader.Answer(faults::OpOf(point->call()), point->nth, 0);
        if (point->release_fails_too) {
            reader.Answer(Op::Close, 0, 0);
            reader.Answer(Op::Dispose, 0, 0);
        }
    }
    ExportOutputs out(row, a);
    const model::Buffers before = out.Now();
    exports::CallLinked(row, a, out.idm(), out.pmm(), out.block());
    const model::Expected expected = model::Replay(row, a, reader.calls(), before);
    if (!expected.problems.empty()) {
        std::fprintf(stderr, "%s: %s\n", row.name, expected.problems.front().c_str());
        std::exit(1);
    }
    return {row.name, expected.result, State(before.idm, expected.out.idm, row.idm_size()),
            State(before.pmm, expected.out.pmm, row.pmm_size()),
            State(before.block, expected.out.block, row.reads_blocks() ? row.block_size(a) : 0)};
}

void Nothing(FakeReader&, const faults::Point*) {}
void FailAt(FakeReader& reader, const faults::Point* p) {
    reader.Answer(faults::OpOf(p->call()), p->nth, 0);
    if (p->release_fails_too) {
        reader.Answer(Op::Close, 0, 0);
        reader.Answer(Op::Dispose, 0, 0);
    }
}

}  // namespace

int main() {
    std::set<Outcome> outcomes;
    for (const exports::Row& row : exports::All()) {
        if (row.kind == exports::Kind::Member || row.kind == exports::Kind::LastError) continue;
        outcomes.insert(Describe(row, faults::kBlock, Nothing, nullptr));
        if (row.takes_block_number()) outcomes.insert(Describe(row, 20, Nothing, nullptr));
    }
    for (const faults::Point& p : faults::Points())
        if (p.row->kind != exports::Kind::LastError) outcomes.insert(Describe(*p.row, faults::kBlock, FailAt, &p));
    for (const exports::SystemRow& row : exports::SystemReads()) {
        outcomes.insert(Describe(row, exports::SystemArguments{}, nullptr));
        exports::SystemArguments outside;
        outside.system_code = 0x10000;
        outcomes.insert(Describe(row, outside, nullptr));
    }
    for (const faults::SystemPoint& p : faults::SystemPoints())
        outcomes.insert(Describe(*p.row, exports::SystemArguments{}, &p));
    for (const auto& [name, result, idm, pmm, block] : outcomes)
        std::printf("%s\t%d\t%s\t%s\t%s\n", name.c_str(), result, idm.c_str(), pmm.c_str(), block.c_str());
    return 0;
}
