#include "model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace model {

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(2 * count, '?');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] / 16];
        text[2 * i + 1] = kDigits[bytes[i] % 16];
    }
    return text;
}

namespace {

using exports::Kind;
using exports::Row;
using exports::Work;

// A broken rule of the call sequence: the walk cannot go on.
struct Stop {};

// A reader call succeeded when the low byte of its result is nonzero.
bool Succeeds(const ReaderCall& call) { return (static_cast<uint32_t>(call.result) & 0xFFu) != 0; }

const uint8_t kWildcard[2] = {0xFF, 0xFF};

// A count for a message (%u: MinGW's printf knows no %zu).
unsigned Count(size_t n) { return static_cast<unsigned>(n); }

class Walk {
public:
    Walk(const Row& row, const std::vector<ReaderCall>& log, Expected& expected)
        : row_(row), log_(log), expected_(expected) {}

    // The next call the export made, which must be op.
    const ReaderCall& Next(Op op) {
        if (next_ >= log_.size()) {
            Problem("reader call %u should be %s, but the export made no further call", Count(next_ + 1), OpName(op));
            throw Stop{};
        }
        const ReaderCall& call = log_[next_];
        if (call.op != op) {
            Problem("reader call %u is %s, expected %s", Count(next_ + 1), OpName(call.op), OpName(op));
            throw Stop{};
        }
        if (!call.defect.empty()) Problem("%s was handed %s", OpName(op), call.defect.c_str());
        ++next_;
        return call;
    }

    void End() {
        if (next_ < log_.size())
            Problem("reader call %u (%s) should not have been made", Count(next_ + 1), OpName(log_[next_].op));
    }

    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char message[320];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        expected_.problems.push_back(message);
    }

    void Require(bool holds, const char* what) {
        if (!holds) Problem("%s", what);
    }

    void RequireBytes(const uint8_t* actual, const uint8_t* wanted, size_t count, const char* what) {
        if (std::memcmp(actual, wanted, count) != 0)
            Problem("%s: %s, expected %s", what, Hex(actual, count).c_str(), Hex(wanted, count).c_str());
    }

    // text, then its terminator, from index on; nothing where the output is
    // null. Writing past the buffer is the model's own mistake.
    void Text(std::vector<char>& out, size_t index, const std::string& text, const char* name) {
        if (out.empty()) return;
        if (index + text.size() + 1 > out.size()) {
            Problem("model: %s of %u bytes written at %u", name, Count(text.size() + 1), Count(index));
            throw Stop{};
        }
        std::memcpy(&out[index], text.data(), text.size());
        out[index + text.size()] = '\0';
    }

    void CheckPolling(const ReaderCall& poll, const uint8_t system_code[2] = kWildcard) {
        RequireBytes(poll.system_code, system_code, 2, "polling system code");
        Require(poll.time_slot == 0, "polling time slot not 0");
        Require(poll.number_of_cards_before == 0, "number_of_cards not 0 before the polling");
        Require(poll.idm_buffer != poll.pmm_buffer, "polling given one buffer for IDm and PMm");
    }

    // What every read of the card shares: the IDm of this call's polling,
    // one service, cleared status flags.
    void CheckRead(const ReaderCall& read, const ReaderCall& poll, const uint8_t service_code[2],
                   uint8_t number_of_blocks) {
        const char* name = OpName(read.op);
        if (read.card_idm_pointer != poll.idm_buffer) Problem("%s: card_idm is not the polling's IDm buffer", name);
        RequireBytes(read.card_idm, poll.idm, 8, "IDm the read addresses");
        if (read.number_of_services != 1)
            Problem("%s: number_of_services %u, expected 1", name, read.number_of_services);
        RequireBytes(read.service_code, service_code, 2, "service code");
        if (read.number_of_blocks != number_of_blocks)
            Problem("%s: number_of_blocks %u, expected %u", name, read.number_of_blocks, number_of_blocks);
        if (read.status_before[0] != 0 || read.status_before[1] != 0)
            Problem("%s: status flags %02X %02X before the call, expected 00 00", name, read.status_before[0],
                    read.status_before[1]);
    }

    void CheckHistoryRead(const ReaderCall& read, const ReaderCall& poll, int32_t block_number) {
        const uint8_t history[2] = {0x0F, 0x09};
        CheckRead(read, poll, history, 1);
        Require(read.has_block_list, "history read without block list");
        const uint8_t element[2] = {0x80, static_cast<uint8_t>(block_number)};
        RequireBytes(read.block_list_element, element, 2, "block list element");
        if (read.status_before[2] != 0)
            Problem("history read: block count %02X before the call, expected 00", read.status_before[2]);
    }

    void CheckExchange(const ReaderCall& exchange, const ReaderCall& poll) {
        Require(exchange.polling_request == poll.polling_request &&
                    exchange.card_information == poll.card_information,
                "exchange not handed the polling's own polling_request and card_information");
        RequireBytes(exchange.system_code, kWildcard, 2, "exchange system code");
        Require(exchange.time_slot == 0, "exchange time slot not 0");
        const uint8_t service[2] = {static_cast<uint8_t>(row_.service & 0xFF),
                                    static_cast<uint8_t>(row_.service >> 8)};
        CheckRead(exchange, poll, service, row_.blocks);
        Require(!exchange.has_block_list, "exchange given a block list");
    }

    // initialize_library, then open_reader_writer_auto; never a dispose
    // after a failed open.
    int32_t Open() {
        if (!Succeeds(Next(Op::Initialize))) return -10;
        if (!Succeeds(Next(Op::Open))) return -11;
        return 1;
    }

    // close_reader_writer, then dispose_library; never a dispose after a
    // failed close.
    int32_t Close() {
        if (!Succeeds(Next(Op::Close))) return -13;
        if (!Succeeds(Next(Op::Dispose))) return -14;
        return 1;
    }

    // 1000 * first + second, a negative or unwritten type counting as 0, at
    // most the largest 32-bit value.
    int32_t LastError() {
        const ReaderCall& call = Next(Op::LastError);
        const int64_t first = call.first_written && call.first_error_type > 0 ? call.first_error_type : 0;
        const int64_t second = call.second_written && call.second_error_type > 0 ? call.second_error_type : 0;
        const int64_t composite = 1000 * first + second;
        return composite > 2147483647 ? 2147483647 : static_cast<int32_t>(composite);
    }

    // The polling and what follows it: the export's success code, or the
    // code of the failing step.
    int32_t Work(int32_t block_number) {
        const ReaderCall& poll = Next(Op::Poll);
        CheckPolling(poll);
        if (!Succeeds(poll)) return -12;
        Text(expected_.out.idm, 0, Hex(poll.idm, 8), "idmText");
        Text(expected_.out.pmm, 0, Hex(poll.pmm, 8), "pmmText");
        switch (row_.work) {
            case Work::None:
            case Work::Ids:
                break;
            case Work::OneBlock: {
                const ReaderCall& read = Next(Op::ReadBlock);
                CheckHistoryRead(read, poll, block_number);
                if (!Succeeds(read)) return -15;
                Text(expected_.out.block, 0, Hex(read.area.data(), read.area.size()), "blockText");
                break;
            }
            case Work::History:
                for (int32_t n = 0; n < 20; ++n) {
                    const ReaderCall& read = Next(Op::ReadBlock);
                    CheckHistoryRead(read, poll, n);
                    if (!Succeeds(read)) return -15;
                    Text(expected_.out.block, 32 * static_cast<size_t>(n), Hex(read.area.data(), read.area.size()),
                         "blockText");
                }
                break;
            case Work::Exchange: {
                const ReaderCall& exchange = Next(Op::ReadService);
                CheckExchange(exchange, poll);
                if (!Succeeds(exchange)) return -15;
                Text(expected_.out.block, 0, Hex(exchange.area.data(), exchange.area.size()), "blockText");
                break;
            }
        }
        return row_.success;
    }

    int32_t Export(int32_t block_number) {
        switch (row_.kind) {
            case Kind::Plain:
            case Kind::Member: return row_.success;
            case Kind::Open: return Open();
            case Kind::Close: return Close();
            case Kind::LastError: return LastError();
            case Kind::Connected:
            case Kind::OneShot: break;
        }
        for (size_t index : row_.TerminatedFirst()) Text(expected_.out.block, index, "", "blockText");
        if (row_.takes_block_number() && (block_number < 0 || block_number > 19)) return -9;
        if (!row_.one_shot()) return Work(block_number);

        const int32_t opened = Open();
        if (opened != 1) return opened;
        const int32_t worked = Work(block_number);
        if (worked != 1) {
            // A failure in the middle: close and dispose, whatever they return.
            Next(Op::Close);
            Next(Op::Dispose);
            return worked;
        }
        return Close();
    }

    // An export of one system: -9 for an argument outside its range,
    // before anything is written or called; then blockText emptied, the
    // one-shot bracket, and the polling of the system with what follows it.
    int32_t SystemExport(const exports::SystemRow& row, const exports::SystemArguments& a) {
        const auto code = [](int32_t c) { return c >= 0 && c <= 0xFFFF; };
        if (!code(a.system_code)) return -9;
        if (row.reads_blocks() && (!code(a.service_code) || a.first_block < 0 || a.block_count < 1 ||
                                   a.block_count > 32 ||
                                   int64_t{a.first_block} + a.block_count > 256))
            return -9;
        if (row.reads_blocks()) Text(expected_.out.block, 0, "", "blockText");
        if (!row.one_shot()) return SystemWork(row, a);
        const int32_t opened = Open();
        if (opened != 1) return opened;
        const int32_t worked = SystemWork(row, a);
        if (worked != 1) {
            Next(Op::Close);
            Next(Op::Dispose);
            return worked;
        }
        return Close();
    }

private:
    // The polling of the system (its code high byte first), the IDm and PMm
    // as text, then for a block read the run of blocks.
    int32_t SystemWork(const exports::SystemRow& row, const exports::SystemArguments& a) {
        const uint8_t system[2] = {static_cast<uint8_t>(a.system_code >> 8),
                                   static_cast<uint8_t>(a.system_code & 0xFF)};
        const ReaderCall& poll = Next(Op::Poll);
        CheckPolling(poll, system);
        if (!Succeeds(poll)) return -12;
        Text(expected_.out.idm, 0, Hex(poll.idm, 8), "idmText");
        Text(expected_.out.pmm, 0, Hex(poll.pmm, 8), "pmmText");
        if (!row.reads_blocks()) return 1;
        return BlockRun(poll, a);
    }

    // Reads of as many of the remaining blocks as the card has taken so far
    // (all of them at first); a refusal with status flag 2 A2 halves the
    // count, down to one block; a success moves on with the same count; any
    // other failure is -15, blockText left empty. The text is written once
    // every block is read.
    int32_t BlockRun(const ReaderCall& poll, const exports::SystemArguments& a) {
        const uint8_t service[2] = {static_cast<uint8_t>(a.service_code & 0xFF),
                                    static_cast<uint8_t>(a.service_code >> 8)};
        std::string text;
        int32_t per_read = a.block_count;
        for (int32_t done = 0; done < a.block_count;) {
            const int32_t count = std::min(per_read, a.block_count - done);
            const ReaderCall& read = Next(Op::ReadBlock);
            CheckRead(read, poll, service, static_cast<uint8_t>(count));
            Require(read.has_block_list, "block read without block list");
            if (read.status_before[2] != 0)
                Problem("block read: block count %02X before the call, expected 00", read.status_before[2]);
            if (read.area.size() < 16 * static_cast<size_t>(count)) throw Stop{};
            std::vector<uint8_t> elements;
            for (int32_t i = 0; i < count; ++i) {
                elements.push_back(0x80);
                elements.push_back(static_cast<uint8_t>(a.first_block + done + i));
            }
            if (read.block_list != elements)
                Problem("block list %s, expected %s", Hex(read.block_list.data(), read.block_list.size()).c_str(),
                        Hex(elements.data(), elements.size()).c_str());
            if (Succeeds(read)) {
                text += Hex(read.area.data(), 16 * static_cast<size_t>(count));
                done += count;
            } else if (read.status_after[1] == 0xA2 && count > 1) {
                per_read = count / 2;
            } else {
                return -15;
            }
        }
        Text(expected_.out.block, 0, text, "blockText");
        return 1;
    }

    const Row& row_;
    const std::vector<ReaderCall>& log_;
    Expected& expected_;
    size_t next_ = 0;
};

}  // namespace

Expected Replay(const exports::Row& row, int32_t block_number, const std::vector<ReaderCall>& log,
                Buffers before) {
    Expected expected;
    expected.out = std::move(before);
    Walk walk(row, log, expected);
    try {
        expected.result = walk.Export(block_number);
        walk.End();
    } catch (const Stop&) {
    }
    return expected;
}

Expected Replay(const exports::SystemRow& row, const exports::SystemArguments& a,
                const std::vector<ReaderCall>& log, Buffers before) {
    Expected expected;
    expected.out = std::move(before);
    // The walk's own row is not read by an export of one system.
    Walk walk(exports::All().front(), log, expected);
    try {
        expected.result = walk.SystemExport(row, a);
        walk.End();
    } catch (const Stop&) {
    }
    return expected;
}

}  // namespace model
