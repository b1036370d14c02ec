// libFuzzer target: the module's seventeen exported functions and the two
// members of CPelkart (the rows of tests/common/export_table.h and of its
// table of the exports of one system), called with
// inputs the fuzzer chooses, against the stand-in reader core answering from
// the same input (fuzz_reader.h).
//
// After every call the model of tests/common/model.h is replayed over the
// reader library's log. From the calls the library saw and their answers
// alone it derives the calls that had to follow, the result the export must
// return and every byte each output buffer must hold; the target then
// compares. Any difference, and any write outside an output
// (AddressSanitizer), ends the run with a message naming the export and the
// broken rule.
//
// Input, front to back (fallbacks in brackets once it runs out; Input and
// fuzz_reader.h say more), for each export call:
//   which export, 1 byte, modulo 19 (the ordinals' order: the table's
//   fifteen, then the four of one system) [0]
//   null outputs, 1 byte: bit 0 idmText, bit 1 pmmText, bit 2 blockText [0]
//   blockNumber, 4 bytes, for FelicaSuicaRecord and GetSuicaRecord only [0]
//   systemCode, 4 bytes, for the exports of one system; then for the two
//   block reads serviceCode, firstBlock and blockCount, 4 bytes each [0]
//   then what each reader call takes, in the order the export makes them.
// While input is left, another export call follows, up to kCallsPerInput.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_reader.h"
#include "linked_exports.h"
#include "model.h"

namespace {

constexpr int kCallsPerInput = 8;
constexpr char kSentinel = '\xA5';

// What the target is doing, for the report of a violation.
struct Context {
    const exports::Row* current = nullptr;
    const exports::SystemRow* system = nullptr;
    exports::SystemArguments numbers;
    int32_t block_number = 0;
    bool nulls[3] = {};
    int call_in_input = 0;
} context;

std::string Printable(const char* bytes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == '\0') text += '|';
        else if (c == kSentinel) text += '.';
        else if (c >= 0x20 && c < 0x7F) text += c;
        else text += '?';
    }
    return text;
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void Violation(const char* format, ...) {
    fprintf(stderr, "\n==== pelkart_fuzz: invariant broken ====\n");
    if (context.system != nullptr) {
        const exports::SystemArguments& a = context.numbers;
        fprintf(stderr, "export: %s, systemCode %d, serviceCode %d, firstBlock %d, blockCount %d", context.system->name,
                static_cast<int>(a.system_code), static_cast<int>(a.service_code), static_cast<int>(a.first_block),
                static_cast<int>(a.block_count));
        fprintf(stderr, " (call %d of this input; null outputs: idm %d, pmm %d, block %d)\n",
                context.call_in_input + 1, context.nulls[0], context.nulls[1], context.nulls[2]);
    } else if (context.current != nullptr) {
        fprintf(stderr, "export: %s", context.current->name);
        if (context.current->takes_block_number())
            fprintf(stderr, ", blockNumber %d", static_cast<int>(context.block_number));
        fprintf(stderr, " (call %d of this input; null outputs: idm %d, pmm %d, block %d)\n",
                context.call_in_input + 1, context.nulls[0], context.nulls[1], context.nulls[2]);
    }
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, "\nreader calls made:");
    for (const ReaderCall& call : reader_core::LogNow())
        fprintf(stderr, "\n  %s -> 0x%08X", OpName(call.op), static_cast<uint32_t>(call.result));
    fprintf(stderr, "\n(. is an untouched sentinel byte, | a NUL)\n");
    abort();
}

void UnexpectedCall(const char* operation) {
    Violation("the module called %s outside an export call", operation);
}

// One output: exactly its documented size, on the heap so that
// AddressSanitizer reports any write past its end, filled with a sentinel.
class Output {
public:
    Output(const char* name, size_t size, bool null)
        : name_(name), size_(size), null_(null || size == 0),
          bytes_(size ? new char[size] : nullptr) {
        if (size_) memset(bytes_.get(), kSentinel, size_);
    }

    char* argument() { return null_ ? nullptr : bytes_.get(); }

    // The bytes as the model takes them: none where null.
    std::vector<char> Now() const {
        return null_ ? std::vector<char>() : std::vector<char>(bytes_.get(), bytes_.get() + size_);
    }

    void Check(const std::vector<char>& expected) const {
        if (null_) return;
        if (expected.size() != size_) Violation("model: %zu bytes of %s expected, %zu given", expected.size(), name_, size_);
        for (size_t i = 0; i < size_; ++i) {
            if (bytes_[i] == expected[i]) continue;
            Violation("%s: byte %zu is 0x%02X, expected 0x%02X\n  holds    \"%s\"\n  expected \"%s\"", name_, i,
                      static_cast<uint8_t>(bytes_[i]), static_cast<uint8_t>(expected[i]),
                      Printable(bytes_.get(), size_).c_str(), Printable(expected.data(), size_).c_str());
        }
    }

private:
    const char* name_;
    size_t size_;
    bool null_;
    std::unique_ptr<char[]> bytes_;
};

// Leaves a pattern on the stack where the export's frame is about to lie,
// so that a receive area, ID buffer or error type the module forgets to
// clear shows up as bytes the reader library never wrote. 5A: nonzero in
// every byte, and positive as a 32-bit error type.
__attribute__((noinline)) void ScribbleStack() {
    char area[8192];
    memset(area, 0x5A, sizeof area);
    __asm__ volatile("" : : "r"(area) : "memory");
}

// Calls an export (call, given the three buffers) with buffers of the row's
// sizes, a null one where a bit of nulls says, over the reader the input
// plays, and checks its result and every buffer against the model replaying
// the reader calls it made with args.
template <typename RowType, typename Args, typename Call>
void CallAndCheck(Input& in, const RowType& row, const Args& args, size_t block_size, uint8_t nulls, Call call) {
    Output idm("idmText", row.idm_size(), nulls & 1);
    Output pmm("pmmText", row.pmm_size(), nulls & 2);
    Output block("blockText", block_size, nulls & 4);
    model::Buffers before = {idm.Now(), pmm.Now(), block.Now()};

    InputAnswers answers(in);
    reader_core::Begin(&answers);
    ScribbleStack();
    const int32_t result = call(idm.argument(), pmm.argument(), block.argument());
    reader_core::End();

    const model::Expected expected = model::Replay(row, args, reader_core::LogNow(), std::move(before));
    if (!expected.problems.empty()) Violation("%s", expected.problems.front().c_str());
    if (result != expected.result) Violation("returned %d, expected %d", result, expected.result);
    idm.Check(expected.out.idm);
    pmm.Check(expected.out.pmm);
    block.Check(expected.out.block);
}

// An export of one system, its numbers from the input.
void CallOneSystemExport(Input& in, const exports::SystemRow& row, uint8_t nulls) {
    exports::SystemArguments a;
    a.system_code = in.I32(0);
    if (row.reads_blocks()) {
        a.service_code = in.I32(0);
        a.first_block = in.I32(0);
        a.block_count = in.I32(0);
    }
    context.current = nullptr;
    context.system = &row;
    context.numbers = a;
    CallAndCheck(in, row, a, row.reads_blocks() ? row.block_size(a) : 0, nulls, [&](char* idm, char* pmm, char* block) {
        return exports::CallLinked(row, a, idm, pmm, block);
    });
}

void CallOneExport(Input& in, int call_in_input) {
    const std::vector<exports::Row>& rows = exports::All();
    const std::vector<exports::SystemRow>& systems = exports::SystemReads();
    const size_t which = in.Byte(0) % (rows.size() + systems.size());
    const uint8_t nulls = in.Byte(0);
    context.call_in_input = call_in_input;
    for (int i = 0; i < 3; ++i) context.nulls[i] = (nulls >> i) & 1;
    if (which >= rows.size()) {
        CallOneSystemExport(in, systems[which - rows.size()], nulls);
        return;
    }
    const exports::Row& row = rows[which];
    context.system = nullptr;
    const int32_t block_number = row.takes_block_number() ? in.I32(0) : 0;
    context.current = &row;
    context.block_number = block_number;
    CallAndCheck(in, row, block_number, row.block_size, nulls, [&](char* idm, char* pmm, char* block) {
        return exports::CallLinked(row, idm, pmm, block, block_number);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader_core::SetUnexpectedCallHandler(UnexpectedCall);
    Input in(data, size);
    int call_in_input = 0;
    do {
        CallOneExport(in, call_in_input);
    } while (!in.Exhausted() && ++call_in_input < kCallsPerInput);
    reader_core::Forget();  // an input frees all it allocated: no reason to suspect a leak
    return 0;
}
