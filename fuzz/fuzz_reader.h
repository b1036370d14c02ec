// The reader library as the fuzz target plays it: the stand-in core of
// tests/common (which logs every call with what the module handed over),
// answering with results and data taken from the fuzzer's input.
//
// Like a careless library, it writes its data whether the call then reports
// success or failure, and it leaves the bytes the input says it leaves.
//
// What each call takes from the input, in this order (Input's fallbacks in
// brackets, used once the input has run out):
//   every call            result, 4 bytes [1]
//   polling               IDm mask, 1 byte [FF], one data byte per set bit
//                         (bit i: IDm byte i); PMm mask and bytes the same
//                         way; the count of cards it reports, 1 byte [1]
//   block read            data mask, 2 bytes [FFFF], one data byte per set
//                         bit; status flag 1, flag 2, block count [0, 0, 1]
//   exchange              blocks written, 1 byte, taken modulo
//                         number_of_blocks + 1 [all]; 16 data bytes a block;
//                         status flag 1, flag 2, block count [0, 0, written];
//                         rewrites, 1 byte [0]: bit 0 writes 8 new bytes into
//                         the IDm buffer, bit 1 into the PMm buffer
//   last-error query      writes, 1 byte [3]: bit 0 first type, bit 1 second
//                         type; 4 bytes for each type written [0]
//   the other four        nothing more
#pragma once

#include <stdint.h>

#include "input.h"
#include "reader_core.h"

class InputAnswers : public Answers {
public:
    explicit InputAnswers(Input& in) : in_(in) {}

    int32_t Result(Op, int) override { return in_.I32(1); }
    uint8_t IdmMask() override { return in_.Byte(0xFF); }
    uint8_t IdmByte(int) override { return in_.Data(); }
    uint8_t PmmMask() override { return in_.Byte(0xFF); }
    uint8_t PmmByte(int) override { return in_.Data(); }
    uint8_t CardCount() override { return in_.Byte(1); }
    uint16_t BlockMask() override { return in_.U16(0xFFFF); }
    uint8_t BlockByte(int, int) override { return in_.Data(); }
    int BlocksWritten(uint16_t, int asked) override {
        return in_.Byte(static_cast<uint8_t>(asked)) % (asked + 1);
    }
    uint8_t ExchangeByte(uint16_t, int) override { return in_.Data(); }
    uint8_t Rewrites() override { return in_.Byte(0); }
    uint8_t RewriteByte(int, int) override { return in_.Data(); }
    void Status(int blocks, uint8_t status[3]) override {
        status[0] = in_.Byte(0);
        status[1] = in_.Byte(0);
        status[2] = in_.Byte(static_cast<uint8_t>(blocks));
    }
    uint8_t ErrorTypeWrites() override { return in_.Byte(3); }
    int32_t ErrorType(int) override { return in_.I32(0); }

private:
    Input& in_;
};
