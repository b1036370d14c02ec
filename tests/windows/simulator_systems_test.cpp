// The reader simulator's cards of several systems and its plain-service
// reads, through the reader library's own operations: which system answers
// each polling, what a read of several blocks gives and how the card refuses
// one, the faults of the new card-image lines, and the sample cards as the
// package ships them. Run under Wine against the simulator alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <felica.h>

#include "hex_oracle.h"
#include "pelkart_module.h"

namespace {

HMODULE reader = nullptr;
Simulator sim;
std::string samples;  // the folder holding the sample card images, Windows form

struct Operations {
    decltype(&initialize_library) initialize = nullptr;
    decltype(&open_reader_writer_auto) open = nullptr;
    decltype(&close_reader_writer) close = nullptr;
    decltype(&dispose_library) dispose = nullptr;
    decltype(&polling_and_get_card_information) poll = nullptr;
    decltype(&read_block_without_encryption) read = nullptr;
    decltype(&polling_and_read_service_without_encryption) read_service = nullptr;
    decltype(&get_last_error_types) last_error = nullptr;

    bool Bind() {
        return BindExport(reader, "initialize_library", initialize) &&
               BindExport(reader, "open_reader_writer_auto", open) && BindExport(reader, "close_reader_writer", close) &&
               BindExport(reader, "dispose_library", dispose) &&
               BindExport(reader, "polling_and_get_card_information", poll) &&
               BindExport(reader, "read_block_without_encryption", read) &&
               BindExport(reader, "polling_and_read_service_without_encryption", read_service) &&
               BindExport(reader, "get_last_error_types", last_error);
    }
};
Operations ops;


// The error the simulator reports, as FelicaGetLastError gives it.
int32_t LastError() {
    int32_t first = -1, second = -1;
    if (ops.last_error(&first, &second) != 1) return -1;
    return 1000 * first + second;
}

// A fresh reader serving the card image in text, initialised and open.
void Serve(const std::string& text) {
    sim.reset();
    ASSERT_EQ(sim.use_card(text.c_str()), 0) << text;
    ASSERT_EQ(ops.initialize(), 1) << LastError();
    ASSERT_EQ(ops.open(), 1) << LastError();
}

// One polling of a system code: the result, the IDm and PMm written
// ("" where the buffers were left as they were) and the cards found.
struct Polled {
    int32_t result;
    std::string idm, pmm;
    int cards;
};
Polled Poll(uint16_t code) {
    uint8_t system[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    uint8_t idm[8], pmm[8], cards = 0xEE;
    std::memset(idm, 0xEE, sizeof idm);
    std::memset(pmm, 0xEE, sizeof pmm);
    polling_request request = {system, 0};
    card_information info = {idm, pmm};
    Polled polled{ops.poll(&request, &cards, &info), Hex(idm, 8), Hex(pmm, 8), cards};
    const std::string untouched(16, 'E');
    if (polled.idm == untouched) polled.idm.clear();
    if (polled.pmm == untouched) polled.pmm.clear();
    return polled;
}

// One read_block_without_encryption of blocks of a service, addressed to idm.
// The receive area has a block to spare, which must stay as it was.
struct Read {
    int32_t result;
    uint8_t flag_1, flag_2, count;
    std::string data;  // the blocks written, in hex; "" where none was
    bool spare_kept;
};
Read ReadBlocks(const std::string& idm_hex, uint16_t service, const std::vector<int>& blocks) {
    uint8_t idm[8];
    for (size_t i = 0; i < 8; ++i) idm[i] = static_cast<uint8_t>(std::stoi(idm_hex.substr(2 * i, 2), nullptr, 16));
    uint8_t code[2] = {static_cast<uint8_t>(service), static_cast<uint8_t>(service >> 8)};  // low byte first
    std::vector<uint8_t> list;
    for (int block : blocks) {
        list.push_back(0x80);
        list.push_back(static_cast<uint8_t>(block));
    }
    std::vector<uint8_t> area(16 * (blocks.size() + 1), 0xEE);
    uint8_t flag_1 = 0xEE, flag_2 = 0xEE, count = 0xEE;
    read_request request = {idm, 1, code, static_cast<uint8_t>(blocks.size()), list.data()};
    block_result result = {&flag_1, &flag_2, &count, area.data()};
    Read read{ops.read(&request, &result), flag_1, flag_2, count, "", true};
    const size_t asked = 16 * blocks.size();
    if (std::vector<uint8_t>(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(asked)) != std::vector<uint8_t>(asked, 0xEE))
        read.data = Hex(area.data(), asked);
    read.spare_kept = std::vector<uint8_t>(area.begin() + static_cast<std::ptrdiff_t>(asked), area.end()) ==
                      std::vector<uint8_t>(16, 0xEE);
    return read;
}

std::vector<int> Range(int first, int count) {
    std::vector<int> blocks;
    for (int n = 0; n < count; ++n) blocks.push_back(first + n);
    return blocks;
}

// Block n of a service in the images below: the service code, the system's
// mark, zeros, then n; 32 hex digits.
std::string BlockOf(const std::string& service, const std::string& mark, int n) {
    char number[3];
    std::snprintf(number, sizeof number, "%02X", n);
    return service + mark + std::string(24, '0') + number;
}

// A system's lines: its system line (none for system 0), IDm, PMm, and
// services of blocks 0 to blocks - 1.
std::string SystemLines(const std::string& code, const std::string& idm, const std::string& mark,
                        const std::vector<std::pair<std::string, int>>& services) {
    std::string text = code.empty() ? "" : "system " + code + "\n";
    text += "idm " + idm + "\npmm " + mark + "00000000000000\n";
    for (const auto& [service, blocks] : services) {
        text += "service " + service + "\n";
        for (int n = 0; n < blocks; ++n) text += "block " + BlockOf(service, mark, n) + "\n";
    }
    return text;
}

const char kIdm0[] = "0100000000000000", kIdmTransit[] = "0103000000000003", kIdmCommon[] = "01FE0000000000FE",
           kIdmLite[] = "0188B400000088B4";
// System 0 without a code, then systems FE00 and 88B4.
const std::string kUncodedFirst = SystemLines("", kIdm0, "00", {}) + SystemLines("FE00", kIdmCommon, "FE", {}) +
                                  SystemLines("88B4", kIdmLite, "88", {});
// Systems 0003 and FE00 alone: a phone, or a card with a common area.
const std::string kNamedOnly = SystemLines("0003", kIdmTransit, "03", {}) + SystemLines("FE00", kIdmCommon, "FE", {});

// Each polling of a card of several systems is answered by the system its
// code names, FFFF (and FF in either byte) by the first system it fits; a
// code no system has finds no card, and a card that ignores wildcards
// answers none.
TEST(SimulatorSystems, EachPollingIsAnsweredByTheSystemItsCodeNames) {
    struct Case {
        const char* what;
        std::string image;
        uint16_t code;
        const char* idm;     // "" where no card answers
        int32_t last_error;  // where none answers
    };
    const Case cases[] = {
        {"FFFF: system 0", kUncodedFirst, 0xFFFF, kIdm0, 0},
        {"FE00: its system", kUncodedFirst, 0xFE00, kIdmCommon, 0},
        {"88B4: its system", kUncodedFirst, 0x88B4, kIdmLite, 0},
        {"a code no system line names: system 0, which has none", kUncodedFirst, 0x0003, kIdm0, 0},
        {"a code of one byte FF: the first system, system 0", kUncodedFirst, 0x88FF, kIdm0, 0},
        {"FFFF: the first system named", kNamedOnly, 0xFFFF, kIdmTransit, 0},
        {"0003", kNamedOnly, 0x0003, kIdmTransit, 0},
        {"FE00", kNamedOnly, 0xFE00, kIdmCommon, 0},
        {"FEFF: the first system it fits", kNamedOnly, 0xFEFF, kIdmCommon, 0},
        {"FF00: the first system it fits", kNamedOnly, 0xFF00, kIdmCommon, 0},
        {"a code the card lacks", kNamedOnly, 0x88B4, "", 2003},
        {"a code of its systems' bytes swapped", kNamedOnly, 0x0300, "", 2003},
        {"ignoring wildcards: FFFF", "ignores-wildcard\n" + kNamedOnly, 0xFFFF, "", 2004},
        {"ignoring wildcards: FEFF", kNamedOnly + "ignores-wildcard\n", 0xFEFF, "", 2004},
        {"ignoring wildcards: 0003 answers", "ignores-wildcard\n" + kNamedOnly, 0x0003, kIdmTransit, 0},
        {"ignoring wildcards: FE00 answers", "ignores-wildcard\n" + kNamedOnly, 0xFE00, kIdmCommon, 0},
        {"absent: no card, whatever the code", kNamedOnly + "absent\n", 0x0003, "", 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.image);
        const Polled polled = Poll(c.code);
        const bool answers = c.idm[0] != '\0';
        EXPECT_EQ(polled.result, answers ? 1 : 0);
        EXPECT_EQ(polled.cards, answers ? 1 : 0);
        EXPECT_EQ(polled.idm, c.idm);
        // Each system's PMm is its own: its mark, the second byte of its IDm.
        EXPECT_EQ(polled.pmm, answers ? std::string(c.idm).substr(2, 2) + std::string(14, '0') : "");
        if (!answers) {
            EXPECT_EQ(LastError(), c.last_error);
        }
        const SimCall logged = sim.Entry(sim.log_count() - (answers ? 1 : 2));
        EXPECT_EQ(logged.op, kSimPoll);
        EXPECT_EQ(Hex(logged.system_code, 2), Hex(std::vector<uint8_t>{static_cast<uint8_t>(c.code >> 8),
                                                                        static_cast<uint8_t>(c.code)}.data(), 2));
    }
}

// Reads of one service, several blocks a call: the blocks asked for, in the
// order asked, of the system polled last; the card refuses more blocks than
// it reads at once (01 A2), a service the system lacks (01 A6) and a block
// the service lacks (01 A8), writing no block.
TEST(SimulatorSystems, AReadGivesTheBlocksAskedForOrRefusesAsACardDoes) {
    const std::string limited = "read-limit 4\n" + SystemLines("", kIdm0, "00", {{"1A8B", 6}, {"000B", 1}}) +
                                SystemLines("FE00", kIdmCommon, "FE", {{"1A8B", 2}});
    const std::string unlimited = SystemLines("0003", kIdmTransit, "03", {{"1A8B", 20}});
    struct Case {
        const char* what;
        std::string image;
        uint16_t polled;
        std::string idm;  // the read's
        uint16_t service;
        std::vector<int> blocks;
        int32_t result;
        uint8_t flag_1, flag_2, count;
        std::vector<std::string> data;  // the blocks written: service and mark of each, and its number
        int32_t last_error;
    };
    using Blocks = std::vector<std::string>;
    const Case cases[] = {
        {"one block", limited, 0xFFFF, kIdm0, 0x1A8B, {3}, 1, 0x00, 0x00, 1, Blocks{BlockOf("1A8B", "00", 3)}, 0},
        {"as many as the card reads at once", limited, 0xFFFF, kIdm0, 0x1A8B, Range(2, 4), 1, 0x00, 0x00, 4,
         Blocks{BlockOf("1A8B", "00", 2), BlockOf("1A8B", "00", 3), BlockOf("1A8B", "00", 4),
                BlockOf("1A8B", "00", 5)}, 0},
        {"blocks out of order, one twice", limited, 0xFFFF, kIdm0, 0x1A8B, {5, 0, 5}, 1, 0x00, 0x00, 3,
         Blocks{BlockOf("1A8B", "00", 5), BlockOf("1A8B", "00", 0), BlockOf("1A8B", "00", 5)}, 0},
        {"another service", limited, 0xFFFF, kIdm0, 0x000B, {0}, 1, 0x00, 0x00, 1, Blocks{BlockOf("000B", "00", 0)},
         0},
        {"the system polled last: FE00", limited, 0xFE00, kIdmCommon, 0x1A8B, {0, 1}, 1, 0x00, 0x00, 2,
         Blocks{BlockOf("1A8B", "FE", 0), BlockOf("1A8B", "FE", 1)}, 0},
        {"one block more than the card reads at once", limited, 0xFFFF, kIdm0, 0x1A8B, Range(0, 5), 0, 0x01, 0xA2,
         0, Blocks{}, 3003},
        {"a block the service lacks", limited, 0xFFFF, kIdm0, 0x1A8B, {6}, 0, 0x01, 0xA8, 0, Blocks{}, 3002},
        {"a block the service lacks after some it has", limited, 0xFFFF, kIdm0, 0x1A8B, {4, 5, 6}, 0, 0x01, 0xA8,
         0, Blocks{}, 3002},
        {"a block system 0 has, of FE00 polled", limited, 0xFE00, kIdmCommon, 0x1A8B, {2}, 0, 0x01, 0xA8, 0,
         Blocks{}, 3002},
        {"a service the system lacks", limited, 0xFE00, kIdmCommon, 0x000B, {0}, 0, 0x01, 0xA6, 0, Blocks{}, 3001},
        {"the IDm of system 0, FE00 polled last", limited, 0xFE00, kIdm0, 0x1A8B, {0}, 0, 0xFF, 0xFF, 0, Blocks{},
         2002},
        {"twelve blocks where the image gives no limit", unlimited, 0x0003, kIdmTransit, 0x1A8B, Range(8, 12), 1,
         0x00, 0x00, 12, Blocks{}, 0},
        {"thirteen where it gives none", unlimited, 0x0003, kIdmTransit, 0x1A8B, Range(0, 13), 0, 0x01, 0xA2, 0,
         Blocks{}, 3003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.image);
        ASSERT_EQ(Poll(c.polled).result, 1);
        const Read read = ReadBlocks(c.idm, c.service, c.blocks);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.flag_1, c.flag_1);
        EXPECT_EQ(read.flag_2, c.flag_2);
        EXPECT_EQ(read.count, c.count);
        std::string expected;
        for (const std::string& block : c.data) expected += block;
        if (c.result == 1 && c.data.empty())  // the blocks asked for, each as its number says
            for (int n : c.blocks) expected += BlockOf("1A8B", "03", n);
        EXPECT_EQ(read.data, expected);
        EXPECT_TRUE(read.spare_kept) << "a block written past those asked for";
        if (c.result == 0) {
            EXPECT_EQ(LastError(), c.last_error);
        }
        // The log keeps the block list as it was sent.
        const SimCall logged = sim.Entry(sim.log_count() - (c.result == 1 ? 1 : 2));
        EXPECT_EQ(logged.op, kSimReadBlock);
        EXPECT_EQ(static_cast<size_t>(logged.number_of_blocks), c.blocks.size());
        for (size_t n = 0; n < c.blocks.size(); ++n) {
            EXPECT_EQ(logged.block_list[2 * n], 0x80);
            EXPECT_EQ(logged.block_list[2 * n + 1], c.blocks[n]);
        }
    }
}

// The one-exchange read polls as a polling does: the system code chooses the
// system, and it reads the first blocks of a service however many, past any
// read limit, as the transit services are read.
TEST(SimulatorSystems, TheOneExchangeReadPollsTheSystemAndReadsAsBefore) {
    const std::string image = "read-limit 1\nignores-wildcard\n" +
                              SystemLines("0003", kIdmTransit, "03", {{"090F", 20}}) +
                              SystemLines("FE00", kIdmCommon, "FE", {{"1A8B", 3}});
    struct Case {
        const char* what;
        uint16_t code;
        uint16_t service;
        int blocks;
        int32_t result;
        const char* idm;
        const char* mark;
        int32_t last_error;
    };
    const Case cases[] = {
        {"0003: its twenty history blocks", 0x0003, 0x090F, 20, 1, kIdmTransit, "03", 0},
        {"FE00: its own service", 0xFE00, 0x1A8B, 3, 1, kIdmCommon, "FE", 0},
        {"FE00: past its blocks", 0xFE00, 0x1A8B, 4, 0, kIdmCommon, "", 3002},
        {"FE00: a service of 0003", 0xFE00, 0x090F, 1, 0, kIdmCommon, "", 3001},
        {"FFFF: the card ignores it", 0xFFFF, 0x090F, 20, 0, "", "", 2004},
        {"a system the card lacks", 0x88B4, 0x090F, 1, 0, "", "", 2003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(image);
        uint8_t system[2] = {static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code)};
        uint8_t idm[8] = {}, pmm[8] = {}, flag_1 = 0, flag_2 = 0, count = 0;
        uint8_t service[2] = {static_cast<uint8_t>(c.service), static_cast<uint8_t>(c.service >> 8)};
        std::vector<uint8_t> area(16 * 20, 0);
        polling_request polling = {system, 0};
        read_request request = {idm, 1, service, static_cast<uint8_t>(c.blocks), nullptr};
        card_information info = {idm, pmm};
        block_result result = {&flag_1, &flag_2, &count, area.data()};
        EXPECT_EQ(ops.read_service(&polling, &request, &info, &result), c.result);
        if (c.result == 1) {
            EXPECT_EQ(Hex(idm, 8), c.idm);
            EXPECT_EQ(count, c.blocks);
            std::string expected;
            for (int n = 0; n < c.blocks; ++n) expected += BlockOf(c.service == 0x090F ? "090F" : "1A8B", c.mark, n);
            EXPECT_EQ(Hex(area.data(), 16 * static_cast<size_t>(c.blocks)), expected);
        } else {
            EXPECT_EQ(LastError(), c.last_error);
        }
    }
}

// The new lines' faults, each with its number and line, and a transit
// service short of blocks in a named system, or with a gap, failing
// initialize_library as in system 0.
TEST(SimulatorSystems, EachFaultOfTheSystemLinesHasItsNumberAndLine) {
    const std::string system_0 = SystemLines("", kIdm0, "00", {});  // lines 1 and 2
    const std::string block = "block " + BlockOf("000B", "00", 0) + "\n";
    struct Case {
        const char* what;
        std::string image;
        int32_t fault;  // of felica_sim_use_card; 0: well formed
        int32_t opens;  // initialize_library's error; 0: it opens
    };
    const Case cases[] = {
        {"a system line of 3 digits", system_0 + "system 003\n", 22003, 0},
        {"a system line without a code", system_0 + "system\n", 22003, 0},
        {"a system code with FF in a byte", system_0 + "system 88FF\n", 22003, 0},
        {"a system code not hex", system_0 + "system 00G3\n", 12003, 0},
        {"a system given twice", kNamedOnly + "system fe00\n", 23007, 0},
        {"numbered blocks out of order", system_0 + "service 000B\nblock 05 " + BlockOf("000B", "00", 5) +
                                             "\nblock 04 " + BlockOf("000B", "00", 4) + "\n", 24005, 0},
        {"an unnumbered block after block FE", system_0 + "service 000B\nblock FE " + BlockOf("000B", "00", 0) +
                                                   "\n" + block, 18005, 0},
        {"block FF", system_0 + "service 000B\nblock FF " + BlockOf("000B", "00", 0) + "\n", 24004, 0},
        {"a block number of 3 digits", system_0 + "service 000B\nblock 082 " + BlockOf("000B", "00", 0) + "\n",
         11004, 0},
        {"a block number not hex", system_0 + "service 000B\nblock 8G " + BlockOf("000B", "00", 0) + "\n", 12004,
         0},
        {"read-limit 0", "read-limit 0\n" + system_0, 25001, 0},
        {"read-limit 256", system_0 + "read-limit 256\n", 25003, 0},
        {"read-limit in hex", system_0 + "read-limit 0C\n", 25003, 0},
        {"read-limit without its number", system_0 + "read-limit\n", 25003, 0},
        {"read-limit given twice", "read-limit 4\n" + system_0 + "read-limit 4\n", 28004, 0},
        {"a system without its idm", system_0 + "system 0003\npmm 0011223344556677\n", 26003, 0},
        {"a system without its pmm", kNamedOnly + "system 88B4\nidm " + std::string(kIdmLite) + "\n", 27007, 0},
        {"ignores-wildcard with a word after it", system_0 + "ignores-wildcard yes\n", 11003, 0},
        {"a block under a system line before its service", system_0 + "service 000B\nsystem 0003\n" + block, 16005,
         0},
        {"the same service in two systems", system_0 + "service 000B\n" + block + "system 0003\nidm " +
                                                  std::string(kIdmTransit) + "\npmm 0011223344556677\n"
                                                  "service 000B\n" + block, 0, 0},
        {"an idm in each system", kNamedOnly, 0, 0},
        {"system lines only after card-wide lines", "read-limit 255\nignores-wildcard\nabsent\n" + kNamedOnly, 0, 0},
        {"numbered blocks past gaps", system_0 + "service 000B\nblock 0D " + BlockOf("000B", "00", 0) +
                                          "\nblock 82 " + BlockOf("000B", "00", 0) + "\n" + block, 0, 0},
        {"no idm before a system line's", "pmm 0011223344556677\n" + kNamedOnly, 20001, 0},
        {"history of three blocks in system 0003", SystemLines("0003", kIdmTransit, "03", {{"090F", 3}}), 0, 6003},
        {"history of twenty-one in system 88B4", kNamedOnly + SystemLines("88B4", kIdmLite, "88", {{"090F", 21}}), 0,
         6021},
        {"history of twenty with a gap after block 4", SystemLines("0003", kIdmTransit, "03", {{"090F", 5}}) +
                                                            "block 06 " + BlockOf("090F", "03", 6) + "\n" +
                                                            [] {
                                                                std::string rest;
                                                                for (int n = 7; n < 21; ++n)
                                                                    rest += "block " + BlockOf("090F", "03", n) + "\n";
                                                                return rest;
                                                            }(),
         0, 6005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        EXPECT_EQ(sim.use_card(c.image.c_str()), c.fault);
        if (c.fault != 0) continue;
        EXPECT_EQ(ops.initialize(), c.opens == 0 ? 1 : 0);
        if (c.opens != 0) {
            EXPECT_EQ(LastError(), c.opens);
        }
    }
}

std::string ReadSample(const char* name) {
    const std::string path = samples + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
    return text;
}

std::string Ascii(const char* text) { return Hex(reinterpret_cast<const uint8_t*>(text), 16); }

// The sample cards as the package ships them, as their headers describe
// them: the transit card answering every polling; the phone ignoring FFFF,
// its transit system and common area each with its IDm; the Lite-S card
// reading four blocks at once, its ID in block 00 and its system blocks past
// 80, nothing between 0E and 7F.
TEST(SimulatorSystems, TheSampleCardsAsShippedReadAsTheirHeadersSay) {
    const std::string sample = ReadSample("felica-card.sample.txt"), phone = ReadSample("felica-card.phone.txt"),
                      lite_s = ReadSample("felica-card.lite-s.txt");
    ASSERT_NE(sample, "");
    ASSERT_NE(phone, "");
    ASSERT_NE(lite_s, "");
    const char kSampleIdm[] = "0101012EA40B3C7E", kPhoneTransit[] = "0114B3C2D1E0F001",
               kPhoneCommon[] = "0116A5B4C3D2E1F0", kLiteS[] = "012E45A2B3C4D5E6";
    const std::string kNewestTrip = "16010003358A011C01102A0900015400";  // the sample's history block 0
    struct Case {
        const char* what;
        const std::string& image;
        uint16_t code;
        const char* idm;  // "" where no card answers
        int32_t polling_error;
        uint16_t service;  // read after the polling, where the card answers
        std::vector<int> blocks;
        int32_t read_error;
        std::string first_block;  // where it reads
    };
    const Case cases[] = {
        {"sample, FFFF", sample, 0xFFFF, kSampleIdm, 0, 0x090F, Range(0, 12), 0, kNewestTrip},
        {"sample, 0003", sample, 0x0003, kSampleIdm, 0, 0x008B, {0}, 0, "00000000000000000000002A09000155"},
        {"sample, thirteen blocks", sample, 0x0003, kSampleIdm, 0, 0x090F, Range(0, 13), 3003, ""},
        {"phone, FFFF", phone, 0xFFFF, "", 2004, 0, {}, 0, ""},
        {"phone, 0003", phone, 0x0003, kPhoneTransit, 0, 0x090F, Range(8, 12), 0, ""},
        {"phone, 0003, its newest trip", phone, 0x0003, kPhoneTransit, 0, 0x090F, {0}, 0, kNewestTrip},
        {"phone, FE00", phone, 0xFE00, kPhoneCommon, 0, 0x1A8B, {0, 1}, 0, Ascii("S2026004711     ")},
        {"phone, FE00 has no history", phone, 0xFE00, kPhoneCommon, 0, 0x090F, {0}, 3001, ""},
        {"phone, 88B4", phone, 0x88B4, "", 2003, 0, {}, 0, ""},
        {"Lite-S, FFFF", lite_s, 0xFFFF, kLiteS, 0, 0x000B, Range(0, 4), 0, Ascii("PELKART-LS-00042")},
        {"Lite-S, 88B4, the last user blocks", lite_s, 0x88B4, kLiteS, 0, 0x000B, Range(10, 4), 0, ""},
        {"Lite-S, five blocks", lite_s, 0x88B4, kLiteS, 0, 0x000B, Range(0, 5), 3003, ""},
        {"Lite-S, block 0E", lite_s, 0x88B4, kLiteS, 0, 0x000B, {0x0E}, 3002, ""},
        {"Lite-S, block 7F", lite_s, 0x88B4, kLiteS, 0, 0x000B, {0x7F}, 3002, ""},
        {"Lite-S, its ID block", lite_s, 0x88B4, kLiteS, 0, 0x000B, {0x82}, 0,
         std::string(kLiteS) + "0000000000000000"},
        {"Lite-S, its system code block", lite_s, 0x88B4, kLiteS, 0, 0x000B, {0x85}, 0,
         "88B40000000000000000000000000000"},
        {"Lite-S, 0003", lite_s, 0x0003, "", 2003, 0, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(c.image);
        const Polled polled = Poll(c.code);
        EXPECT_EQ(polled.idm, c.idm);
        if (c.idm[0] == '\0') {
            EXPECT_EQ(polled.result, 0);
            EXPECT_EQ(LastError(), c.polling_error);
            continue;
        }
        ASSERT_EQ(polled.result, 1);
        const Read read = ReadBlocks(c.idm, c.service, c.blocks);
        EXPECT_EQ(read.result, c.read_error == 0 ? 1 : 0);
        if (c.read_error != 0) {
            EXPECT_EQ(LastError(), c.read_error);
        } else {
            EXPECT_EQ(read.data.size(), 32 * c.blocks.size());
            if (!c.first_block.empty()) {
                EXPECT_EQ(read.data.substr(0, 32), c.first_block);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <simulator folder of this arch> <folder of the sample cards>\n", argv[0]);
        return 2;
    }
    const std::string dll = WindowsPath(argv[1]) + "felica.dll";
    samples = WindowsPath(argv[2]);
    reader = LoadLibraryA(dll.c_str());
    if (reader == nullptr || !sim.Bind(reader) || !ops.Bind()) {
        std::fprintf(stderr, "cannot load the reader simulator %s (error %lu)\n", dll.c_str(), GetLastError());
        return 1;
    }
    const int failed = RUN_ALL_TESTS();
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 0 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "no test matches the filter: nothing was tested\n");
        return 1;
    }
    return failed;
}
