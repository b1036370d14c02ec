/*
 * Implements the fake reader that answers the module's reader calls from a card, with results a
 * test can script. Result picks each call's return value, and Decide may then turn it to 0 because
 * of the served card. For a block read, Decide also stores the service and any refusal flags,
 * which BlockByte and Status use afterwards. Status reports a refusal once and then clears it. All
 * card data comes through Served: the calling thread's own card if one is set, otherwise the
 * fake's card. The constructor installs the failure handler and begins reader_core with this
 * object, and the destructor ends it.
 */
#include "fake_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <felica.h>

namespace {
// Per thread: its own card.
thread_local const Card* thread_card = nullptr;

// Installed as the unexpected-call handler. ADD_FAILURE records a non-fatal failure, so the test
// keeps running and reports every such call.
void ReportUnexpectedCall(const char* operation) {
    ADD_FAILURE() << "the module called " << operation << " with no fake reader in place";
}
}  // namespace

// A letter that names no call is reported and skipped, so the result can be shorter than letters;
// an empty string gives an empty vector.
std::vector<Op> Ops(const std::string& letters) {
    std::vector<Op> ops;
    for (char letter : letters) {
        // Initialize is only a starting value: op is pushed only when OpOfLetter returns true.
        Op op = Op::Initialize;
        if (OpOfLetter(letter, op)) ops.push_back(op);
        else ADD_FAILURE() << "no call is written '" << letter << "'";
    }
    return ops;
}

// gtest's printing hook, so failure messages show an Op by its name rather than as a number.
void PrintTo(Op op, std::ostream* os) { *os << OpName(op); }

Card Card::Sample() { return Distinct(0); }

// Each IDm byte gets seed added and each PMm byte gets 3 * seed, wrapping modulo 256; seed 0
// leaves the base bytes unchanged, which is the Sample card.
Card Card::Distinct(uint8_t seed) {
    Card card{};
    const Id idm = {0x01, 0x2E, 0x4C, 0x7F, 0xA0, 0xB1, 0x0A, 0xFF};
    const Id pmm = {0x03, 0x01, 0x4B, 0x02, 0x4F, 0x49, 0x93, 0xFF};
    for (size_t i = 0; i < 8; ++i) {
        card.idm[i] = static_cast<uint8_t>(idm[i] + seed);
        card.pmm[i] = static_cast<uint8_t>(pmm[i] + 3 * seed);
    }
    // Balance byte i is 0xB0 + i + seed; for example, with seed 0, byte 2 is 0xB2.
    for (size_t i = 0; i < card.balance.size(); ++i) card.balance[i] = static_cast<uint8_t>(0xB0 + i + seed);
    for (size_t i = 0; i < card.ticket_gate.size(); ++i)
        card.ticket_gate[i] = static_cast<uint8_t>(0x60 + 5 * i + seed);
    // History byte i is 7 * i + seed modulo 256, so with seed 0 byte 48 is 336 - 256 = 80.
    for (size_t i = 0; i < card.history.size(); ++i) card.history[i] = static_cast<uint8_t>(7 * i + seed);
    card.systems = {0x0003, 0xFE00};
    std::vector<uint8_t>& plain = card.plain[0x100B];
    plain.resize(256 * 16);
    // The first byte of each block is its number (i / 16), so block n starts with n; the other
    // bytes are 11 * i + seed. Example: i = 17 is block 1, byte 1, which is 187 + seed.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i % 16 == 0 ? i / 16 : 11 * i + seed);
    return card;
}

FakeReader::FakeReader() {
    reader_core::SetUnexpectedCallHandler(ReportUnexpectedCall);
    reader_core::Begin(this);
}

FakeReader::~FakeReader() { reader_core::End(); }

// Static because the pointer is thread_local, not per fake. The card is not owned, so it must
// outlive its use; passing null goes back to the fake's card.
void FakeReader::ServeOnThisThread(const Card* card) { thread_card = card; }

const Card& FakeReader::Served() const { return thread_card != nullptr ? *thread_card : card; }

std::vector<Op> FakeReader::ops() const {
    std::vector<Op> ops;
    for (const ReaderCall& call : calls()) ops.push_back(call.op);
    return ops;
}

// The default is 1. An AnswerAll value replaces it, and an Answer for this exact nth replaces
// both. Example: after AnswerAll(Poll, 5) and Answer(Poll, 2, 0), the third poll returns 0 and
// every other poll returns 5.
int32_t FakeReader::Result(Op op, int nth) {
    int32_t result = 1;
    if (auto all = answer_all_.find(op); all != answer_all_.end()) result = all->second;
    if (auto one = answers_.find({op, nth}); one != answers_.end()) result = one->second;
    return result;
}

int32_t FakeReader::Decide(const ReaderCall& call, int32_t result) {
    const Card& served = Served();
    if (call.op == Op::Poll) {
        // The system code is taken high byte first: bytes FE 00 give 0xFE00. An unknown system
        // turns even a scripted success into 0.
        const uint16_t system = static_cast<uint16_t>(call.system_code[0] << 8 | call.system_code[1]);
        const bool found = system == 0xFFFF ||
                           std::find(served.systems.begin(), served.systems.end(), system) != served.systems.end();
        return found ? result : 0;
    }
    // A block read: the card refuses too many blocks at once (A2), a service
    // it lacks (A6) and a block beyond the service's last (A8).
    refusal_.reset();
    // The service code is taken low byte first: bytes 0B 10 give 0x100B. BlockByte reads from this
    // service afterwards.
    reading_service_ = static_cast<uint16_t>(call.service_code[0] | call.service_code[1] << 8);
    int available = 0;
    ServiceData(reading_service_, available);
    if (call.number_of_blocks > served.blocks_per_read) {
        refusal_ = std::make_pair(0x01, 0xA2);
    } else if (ServiceData(reading_service_, available) == nullptr) {
        refusal_ = std::make_pair(0x01, 0xA6);
    } else {
        // The block list is read as pairs, with the block number at each odd index. Example: for a
        // service of 10 blocks, element 80 0A is refused with A8.
        for (size_t i = 1; i < call.block_list.size(); i += 2)
            if (call.block_list[i] >= available) refusal_ = std::make_pair(0x01, 0xA8);
    }
    // A refusal forces 0 even over a scripted 1. A scripted 0 with no refusal stays 0, and Status
    // then gives reported_status.
    return refusal_ ? 0 : result;
}

uint8_t FakeReader::BlockByte(int block_number, int index) {
    int available = 0;
    const uint8_t* data = ServiceData(reading_service_, available);
    // A block outside the service, or an unknown service, gives 0; index picks the byte within the
    // block's 16.
    if (data == nullptr || block_number < 0 || block_number >= available) return 0;
    return data[16 * static_cast<size_t>(block_number) + static_cast<size_t>(index)];
}

const uint8_t* FakeReader::ServiceData(uint16_t service, int& blocks) const {
    const Card& served = Served();
    blocks = 0;
    // The comma operator sets blocks and returns the data. The counts 1, 3 and 20 match the 16-,
    // 48- and 320-byte arrays.
    if (service == kBalanceService) return blocks = 1, served.balance.data();
    if (service == kTicketGateService) return blocks = 3, served.ticket_gate.data();
    if (service == kHistoryService) return blocks = 20, served.history.data();
    // Plain services are looked up after the three fixed ones, so a plain entry under one of their
    // codes is never served. A length that is not a multiple of 16 drops the partial block.
    if (auto plain = served.plain.find(service); plain != served.plain.end())
        return blocks = static_cast<int>(plain->second.size() / 16), plain->second.data();
    return nullptr;
}

int FakeReader::BlocksWritten(uint16_t service, int asked) {
    int available = 0;
    ServiceData(service, available);
    // When exchange_blocks_written is 0 or more, it replaces asked; the result is then capped at
    // the card's blocks. Example: history with 25 asked gives 20, and an unknown service gives 0.
    const int blocks = exchange_blocks_written >= 0 ? exchange_blocks_written : asked;
    return blocks < available ? blocks : available;
}

uint8_t FakeReader::ExchangeByte(uint16_t service, int index) {
    int available = 0;
    const uint8_t* data = ServiceData(service, available);
    return data != nullptr && index < 16 * available ? data[index] : 0;
}

void FakeReader::Status(int blocks, uint8_t status[3]) {
    // A refusal is reported once, with a count of 0, and then cleared, so the next Status gives
    // the usual flags.
    if (refusal_) {
        status[0] = refusal_->first;
        status[1] = refusal_->second;
        status[2] = 0;
        refusal_.reset();
        return;
    }
    status[0] = reported_status[0];
    status[1] = reported_status[1];
    // The count byte is either the blocks written or the scripted third byte.
    status[2] = reports_block_count ? static_cast<uint8_t>(blocks) : reported_status[2];
}
