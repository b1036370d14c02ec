// The one model of what Pelkart's exports do. Given an export, its block
// number, what its output buffers held before the call (a null output as
// none), and the reader library's log of the calls it made (with what each
// call answered and wrote), the model says:
//   - the result the export must have returned;
//   - every byte each output buffer must hold now;
//   - every rule the calls broke: a call made out of turn, one missing, one
//     too many, or a record handed over with a wrong field.
// It walks the log as the export must have made it: each step's call must
// come next, and its result (the low byte alone) decides the next step. So
// the same model checks any reader's answers: the host fake's scripted
// failures, the simulator's injected ones, and the fuzzer's.
//
// The host suite, the Windows suites and the fuzz target check every call
// they make against it; model_test.cpp checks the model itself against
// literal cases.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "export_table.h"
#include "reader_call.h"

namespace model {

// The bytes of each output; an empty vector where the export has no such
// output or the caller passed a null pointer.
struct Buffers {
    std::vector<char> idm, pmm, block;
};

struct Expected {
    int32_t result = 0;
    Buffers out;                        // what each output must hold after the call
    std::vector<std::string> problems;  // the rules the calls broke; none if all is well
};

Expected Replay(const exports::Row& row, int32_t block_number, const std::vector<ReaderCall>& log,
                Buffers before);

// The same for an export that reads a card of one system, called with a.
Expected Replay(const exports::SystemRow& row, const exports::SystemArguments& a,
                const std::vector<ReaderCall>& log, Buffers before);

// Two uppercase hex digits a byte, as "%02X" writes them.
std::string Hex(const uint8_t* bytes, size_t count);

}  // namespace model
