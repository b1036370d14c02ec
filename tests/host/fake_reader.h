// The host suite's reader library: the stand-in core of tests/common,
// answering from a card with scripted results.
//
// Constructing a FakeReader puts it in place (one at a time). Each call
// succeeds unless a test says otherwise, serves the card (or the calling
// thread's own, see ServeOnThisThread) and is logged with the contents of
// the records it was handed. Like a careless library, it writes its data
// even into a call that it then reports as failed, so that tests see
// whether the module takes anything from a failed call.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hex_oracle.h"
#include "reader_core.h"

// A call sequence written one letter a call (kOpLetters).
std::vector<Op> Ops(const std::string& letters);
void PrintTo(Op op, std::ostream* os);

using Id = std::array<uint8_t, 8>;

struct Card {
    Id idm;
    Id pmm;
    std::array<uint8_t, 16> balance;
    std::array<uint8_t, 48> ticket_gate;
    std::array<uint8_t, 320> history;
    // The systems a polling finds it in (besides the wildcard 0xFFFF).
    std::vector<uint16_t> systems;
    // Plain services beside the three above: each code's blocks, 16 bytes a
    // block, read without encryption through a block list.
    std::map<uint16_t, std::vector<uint8_t>> plain;
    // The most blocks one read may ask for; a read asking for more is
    // refused with status flags 01 A2.
    int blocks_per_read = 32;

    // Distinct bytes in every block, below 0x10, with letters and 0xFF; the
    // systems 0003 and FE00; the plain service 100B of 256 blocks (block n
    // starts with n, then 15 bytes of its own).
    static Card Sample();
    // The same card with another IDm, PMm and data, told apart by seed.
    static Card Distinct(uint8_t seed);
};

class FakeReader : public Answers {
public:
    FakeReader();
    ~FakeReader() override;
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

    // The nth call of op (counting from 0) returns value.
    void Answer(Op op, int nth, int32_t value) { answers_[{op, nth}] = value; }
    // Every call of op returns value.
    void AnswerAll(Op op, int32_t value) { answer_all_[op] = value; }

    std::vector<ReaderCall> calls() const { return reader_core::Log(); }
    std::vector<Op> ops() const;

    Card card = Card::Sample();

    // What the library does beyond serving the card.
    bool writes_ids = true;                 // polling writes the IDm and PMm
    bool block_reads_write_data = true;     // a block read writes its block
    uint8_t reported_number_of_cards = 1;
    std::array<uint8_t, 3> reported_status{0, 0, 0};  // flag 1, flag 2, count
    bool reports_block_count = true;        // count byte: the blocks written, not [2]
    int exchange_blocks_written = -1;       // -1: as many as asked (and the card has)
    std::optional<Id> exchange_rewrites_idm;
    std::optional<std::pair<int32_t, int32_t>> error_types = std::make_pair(0, 0);

    // From now on the calling thread's pollings and reads see card, whatever
    // the other threads see; null goes back to the fake's own card.
    static void ServeOnThisThread(const Card* card);

    // Answers.
    int32_t Result(Op op, int nth) override;
    uint8_t IdmMask() override { return writes_ids ? 0xFF : 0x00; }
    uint8_t IdmByte(int index) override { return Served().idm[static_cast<size_t>(index)]; }
    uint8_t PmmMask() override { return writes_ids ? 0xFF : 0x00; }
    uint8_t PmmByte(int index) override { return Served().pmm[static_cast<size_t>(index)]; }
    uint8_t CardCount() override { return reported_number_of_cards; }
    uint16_t BlockMask() override { return block_reads_write_data ? 0xFFFF : 0x0000; }
    int32_t Decide(const ReaderCall& call, int32_t result) override;
    uint8_t BlockByte(int block_number, int index) override;
    int BlocksWritten(uint16_t service, int asked) override;
    uint8_t ExchangeByte(uint16_t service, int index) override;
    uint8_t Rewrites() override { return exchange_rewrites_idm ? 1 : 0; }
    uint8_t RewriteByte(int, int index) override { return (*exchange_rewrites_idm)[static_cast<size_t>(index)]; }
    void Status(int blocks, uint8_t status[3]) override;
    uint8_t ErrorTypeWrites() override { return error_types ? 3 : 0; }
    int32_t ErrorType(int which) override { return which == 0 ? error_types->first : error_types->second; }

private:
    const Card& Served() const;
    const uint8_t* ServiceData(uint16_t service, int& blocks) const;

    // The block read under way: its service, and the status flags of its
    // refusal (none: the read's status is the usual one).
    uint16_t reading_service_ = kHistoryServiceCode;
    std::optional<std::pair<uint8_t, uint8_t>> refusal_;
    static constexpr uint16_t kHistoryServiceCode = 0x090F;

    std::map<std::pair<Op, int>, int32_t> answers_;
    std::map<Op, int32_t> answer_all_;
};

template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
    return Hex(bytes.data(), N);
}
