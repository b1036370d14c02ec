// The reader library's eight operations as the host suite and the fuzz
// target play them: one stand-in core that logs every call (ReaderCall) with
// what the module handed over, and asks an Answers object what to answer
// and what to write. The host suite's fake reader answers from a card and a
// script; the fuzz target answers from the fuzzer's input.
//
// Like a careless library, the core writes whatever its answers say,
// whether the call then reports success or failure. It never reads through
// a null record pointer: it logs the defect, and the model reports it.
//
// The questions come in a fixed order for each call (the fuzz target reads
// its input in that order):
//   every call            Result
//   polling               IdmMask, IdmByte for each set bit; PmmMask, PmmByte
//                         the same way; CardCount
//   block read            for each block of its list: BlockMask, BlockByte for
//                         each set bit; then Status
//   exchange              BlocksWritten, ExchangeByte for each byte of them;
//                         Status; Rewrites, and RewriteByte for each of the 8
//                         bytes of each buffer rewritten
//   last-error query      ErrorTypeWrites, then ErrorType for each written
//   the other four        nothing more
#pragma once

#include <stdint.h>

#include <vector>

#include "reader_call.h"

class Answers {
public:
    virtual ~Answers() = default;

    // The call's result; nth counts the calls of op since Begin, from 0.
    virtual int32_t Result(Op op, int nth) = 0;

    // Polling: which IDm and PMm bytes it writes (bit i: byte i), and each.
    virtual uint8_t IdmMask() { return 0xFF; }
    virtual uint8_t IdmByte(int index) = 0;
    virtual uint8_t PmmMask() { return 0xFF; }
    virtual uint8_t PmmByte(int index) = 0;
    virtual uint8_t CardCount() { return 1; }

    // Polling and block read: the result, once the request is known; a card
    // that lacks the system polled, or refuses the blocks asked for, fails
    // the call here. The core's own answer (Result) is handed in.
    virtual int32_t Decide(const ReaderCall& call, int32_t result) {
        (void)call;
        return result;
    }

    // Block read of block_number: which of the 16 bytes it writes, and each.
    virtual uint16_t BlockMask() { return 0xFFFF; }
    virtual uint8_t BlockByte(int block_number, int index) = 0;

    // Exchange: how many of the blocks asked for it writes (at most asked),
    // and each byte of them.
    virtual int BlocksWritten(uint16_t service, int asked) = 0;
    virtual uint8_t ExchangeByte(uint16_t service, int index) = 0;
    // Bit 0: it writes 8 new bytes into the IDm buffer; bit 1: into the PMm buffer.
    virtual uint8_t Rewrites() { return 0; }
    virtual uint8_t RewriteByte(int buffer, int index) = 0;

    // Block read and exchange: status flag 1, flag 2 and the block count it
    // reports, for blocks written (for a block read, the blocks it was asked
    // for).
    virtual void Status(int blocks, uint8_t status[3]) {
        status[0] = 0;
        status[1] = 0;
        status[2] = static_cast<uint8_t>(blocks);
    }

    // Last-error query: bit 0, it writes the first type; bit 1, the second.
    virtual uint8_t ErrorTypeWrites() { return 3; }
    virtual int32_t ErrorType(int which) = 0;  // which: 0 first, 1 second
};

namespace reader_core {

// From now on the library answers with answers (one at a time: a second
// Begin before End is a test's mistake), with an empty log.
void Begin(Answers* answers);
// No answers in place any more; the log is kept until the next Begin.
void End();

// The calls since Begin, in order: a copy, safe while others still call.
std::vector<ReaderCall> Log();
// The same without the copy, for a caller that knows no call is under way.
const std::vector<ReaderCall>& LogNow();

// Forgets the log and frees what it held (the fuzz target, after each input).
void Forget();

// Called when the module calls the library with no answers in place.
// Defaults to aborting; a test layer may report otherwise first.
void SetUnexpectedCallHandler(void (*handler)(const char* operation));

}  // namespace reader_core
