// libFuzzer target for the PC/SC reader library: every answer parser of
// every dialect on answers of the fuzzer's choosing, and the library's whole
// road (session, dialects, frames) over a stand-in for PC/SC
// (tests/pcsc/fake_winscard.h) whose every result and every answer comes from
// the input.
//
// Input: the first byte chooses.
//   even  the rest is one reader answer, given to each parser in turn, from
//         a copy exactly its size: nothing may be read past it, and what a
//         parser hands back must lie inside it and have the size the format
//         says.
//   odd   the next byte lays out two readers (none, a FeliCa card, a card
//         that is not FeliCa, a FeliCa card held by another program) and
//         names them (a reader of no known family, a PaSoRi, an ACR122U,
//         an ACR1252); then
//         operations, a byte each (with a byte more for a read's size), until
//         the input ends; each APDU sent is answered by the input: a byte that
//         picks a PC/SC failure or success, then a length and that many bytes.
//         Every record and buffer is allocated at exactly its size; a read
//         reports no more blocks than asked, all of them on success; a card
//         that is not FeliCa is sent nothing; after the last dispose no
//         context or card handle is held, none was released twice.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <felica.h>
#include "dialects.h"
#include "fake_winscard.h"
#include "frames.h"
#include "test_sleep.h"

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void Violation(const char* format, ...) {
    fprintf(stderr, "\n==== pcsc_fuzz: invariant broken ====\n");
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fprintf(stderr, "\n");
    abort();
}

// The input, read front to back; zeros once it runs out.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Empty() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    fake_pcsc::Bytes Take(size_t count) {
        if (count > size - at) count = size - at;
        fake_pcsc::Bytes bytes(data + at, data + at + count);
        at += count;
        return bytes;
    }
};

void Inside(const uint8_t* base, size_t size, const uint8_t* part, size_t part_size, const char* what) {
    if (part < base || part + part_size > base + size)
        Violation("%s hands back %zu bytes at offset %td of an answer of %zu", what, part_size, part - base, size);
}

void Parsers(const uint8_t* data, size_t size) {
    // A copy exactly the answer's size: a read past it is a read past an
    // allocation, which AddressSanitizer reports.
    const std::unique_ptr<uint8_t[]> answer(new uint8_t[size == 0 ? 1 : size]);
    memcpy(answer.get(), data, size);
    const uint8_t* a = answer.get();
    for (const dialects::Dialect dialect :
         {dialects::Dialect::kTransparent, dialects::Dialect::kDirect, dialects::Dialect::kPn532}) {
        const dialects::Unit& unit = dialects::UnitOf(dialect);
        unit.recognized(a, size);
        const dialects::Reply reply = unit.unwrap(a, size);
        if (reply.status != dialects::Status::kOk) {
            if (reply.error.first == 0 || reply.error.second < 0 || reply.error.second > 999)
                Violation("%s fails with the error %d,%d", dialects::Name(dialect), reply.error.first,
                          reply.error.second);
            continue;
        }
        Inside(a, size, reply.data, reply.size, dialects::Name(dialect));
        if (reply.size == 0) Violation("%s hands back an empty frame", dialects::Name(dialect));
        uint8_t idm[8], pmm[8];
        if (frames::CheckPollingAnswer(reply.data, reply.size, idm, pmm) == frames::Check::kOk &&
            reply.size != frames::kPollingAnswerSize)
            Violation("a Polling answer of %zu bytes accepted", reply.size);
        const uint8_t asked = size > 0 ? static_cast<uint8_t>(a[0] % 16) : 0;
        frames::ReadAnswer read = {};
        const frames::Check check = frames::CheckReadAnswer(reply.data, reply.size, reply.size > 2 ? reply.data + 2 : idm,
                                                            asked, &read);
        if (check == frames::Check::kOk) {
            if (reply.size != 13 + 16u * asked) Violation("a Read answer of %zu bytes for %u blocks", reply.size, asked);
            Inside(reply.data, reply.size, read.blocks, 16u * asked, "CheckReadAnswer");
        }
    }
    dialects::UnitOf(dialects::Dialect::kTransparent).check_step(a, size);
    const dialects::Reply through = dialects::storage_card::UnwrapPassThrough(a, size);
    if (through.status == dialects::Status::kOk) {
        Inside(a, size, through.data, through.size, "UnwrapPassThrough");
        if (through.size == 0) Violation("the pass-through hands back an empty frame");
    } else if (through.error.first == 0 || through.error.second < 0 || through.error.second > 999) {
        Violation("the pass-through fails with the error %d,%d", through.error.first, through.error.second);
    }
    for (const size_t expected : {size_t{0}, size_t{8}, size_t{16}, size_t{192}}) {
        const dialects::Reply reply = dialects::storage_card::CheckData(a, size, expected);
        if (reply.status == dialects::Status::kOk) {
            Inside(a, size, reply.data, reply.size, "CheckData");
            if (reply.size != expected) Violation("CheckData hands back %zu bytes for %zu", reply.size, expected);
        }
    }
}

const LONG kFailures[] = {
    static_cast<LONG>(0x80100069), static_cast<LONG>(0x80100068), static_cast<LONG>(0x8010000C),
    static_cast<LONG>(0x80100017), static_cast<LONG>(0x8010001D), static_cast<LONG>(0x80100016),
    static_cast<LONG>(0x8010000B), static_cast<LONG>(0x80100003),
};

// A record or buffer allocated at exactly its size.
struct Exact {
    explicit Exact(size_t size) : bytes(new uint8_t[size == 0 ? 1 : size]()) {}
    uint8_t* get() { return bytes.get(); }
    std::unique_ptr<uint8_t[]> bytes;
};

void Read(Input& input, bool whole_service) {
    const uint8_t blocks = static_cast<uint8_t>(input.Byte() % 24 + 1);
    Exact idm(8), pmm(8), service(2), list(2u * blocks), flag_1(1), flag_2(1), count(1), area(16u * blocks),
        system_code(2);
    memset(idm.get(), 0x01, 8);
    service.get()[0] = 0x0F;
    service.get()[1] = 0x09;
    for (uint8_t n = 0; n < blocks; ++n) {
        list.get()[2 * n] = 0x80;
        list.get()[2 * n + 1] = n;
    }
    system_code.get()[0] = system_code.get()[1] = 0xFF;
    read_request request{idm.get(), 1, service.get(), blocks, whole_service ? nullptr : list.get()};
    block_result result{flag_1.get(), flag_2.get(), count.get(), area.get()};
    polling_request polling{system_code.get(), 0};
    card_information info{idm.get(), pmm.get()};
    const int32_t ok = whole_service ? polling_and_read_service_without_encryption(&polling, &request, &info, &result)
                                     : read_block_without_encryption(&request, &result);
    if (*count.get() > blocks) Violation("%u blocks reported of %u asked", *count.get(), blocks);
    if ((ok & 0xFF) && (*count.get() != blocks || *flag_1.get() != 0 || *flag_2.get() != 0))
        Violation("a read that succeeded reports %u of %u blocks, flags %02X %02X", *count.get(), blocks,
                  *flag_1.get(), *flag_2.get());
}

void Session(Input& input) {
    fake_pcsc::Reset();
    fake_pcsc::World& world = fake_pcsc::TheWorld();
    const uint8_t layout = input.Byte();
    for (int r = 0; r < 2; ++r) {
        const int kind = (layout >> (2 * r)) & 3;
        fake_pcsc::Reader reader;
        // The name decides the order of the probes.
        static const char* const kNames[] = {"Reader", "SONY FeliCa Port/PaSoRi 4.0", "ACS ACR122U PICC Interface",
                                             "ACS ACR1252 Dual Reader PICC"};
        reader.name = std::string(kNames[(layout >> (4 + 2 * r)) & 3]) + (r == 0 ? " 0" : " 1");
        if (kind == 1 || kind == 3) reader.atr = fake_pcsc::FelicaAtr();
        if (kind == 2) reader.atr = fake_pcsc::ContactAtr();
        reader.exclusive = kind == 3;
        reader.respond = [&input](const fake_pcsc::Bytes&) {
            const uint8_t pick = input.Byte();
            if (pick % 8 == 0) return fake_pcsc::Reply{kFailures[(pick / 8) % 8], {}};
            return fake_pcsc::Reply{SCARD_S_SUCCESS, input.Take(input.Byte())};
        };
        world.readers.push_back(reader);
    }
    // An operation's byte: its low three bits the operation; for a polling,
    // the next two the system code (0: every system).
    static const uint8_t kSystemCodes[4][2] = {{0xFF, 0xFF}, {0x00, 0x03}, {0xFE, 0x00}, {0x88, 0xB4}};
    for (int op = 0; op < 32 && !input.Empty(); ++op) {
        const uint8_t operation = input.Byte();
        switch (operation % 8) {
            case 0: initialize_library(); break;
            case 1: open_reader_writer_auto(); break;
            case 2: {
                Exact system_code(2), cards(1), idm(8), pmm(8);
                memcpy(system_code.get(), kSystemCodes[(operation >> 3) & 3], 2);
                polling_request request{system_code.get(), 0};
                card_information info{idm.get(), pmm.get()};
                polling_and_get_card_information(&request, cards.get(), &info);
                break;
            }
            case 3: Read(input, false); break;
            case 4: Read(input, true); break;
            case 5: close_reader_writer(); break;
            case 6: dispose_library(); break;
            default: {
                int32_t first = 0, second = 0;
                get_last_error_types(&first, &second);
                if (second < 0 || second > 999) Violation("a second error type of %d", second);
                break;
            }
        }
    }
    dispose_library();
    for (size_t i = 0; i < world.sent_to.size(); ++i)
        if (world.readers[static_cast<size_t>(world.sent_to[i])].atr == fake_pcsc::ContactAtr())
            Violation("an APDU went to a card that is not FeliCa");
    if (world.contexts != 0 || world.cards != 0 || world.bad_releases != 0)
        Violation("after dispose: %d contexts, %d card handles held, %d released twice", world.contexts, world.cards,
                  world.bad_releases);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        Parsers(data + 1, size - 1);
    } else {
        Input input{data + 1, size - 1};
        Session(input);
    }
    return 0;
}
