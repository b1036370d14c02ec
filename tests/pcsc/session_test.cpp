// The library's session over a stand-in for PC/SC: the failures of PC/SC
// itself that the real stack with a virtual reader cannot give (a transmit
// that fails, as Sony's driver does for the transparent exchange; an
// unplugged reader; Wine's PC/SC), each with its own error types, every
// context and card handle released once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <sstream>
#include <fstream>

#include <felica.h>
#include "fake_winscard.h"

namespace {

using fake_pcsc::Bytes;
using fake_pcsc::Reply;

// The IDm every responder here returns; tests compare the idm buffer the library fills against
// these eight bytes.
const Bytes kIdm = {0x01, 0x01, 0x01, 0x2E, 0xA4, 0x0B, 0x3C, 0x7E};
// The PMm, answered to the Get Data whose P1 is 01 and compared against the pmm buffer.
const Bytes kPmm = {0x10, 0x0B, 0x4B, 0x42, 0x84, 0x85, 0xD0, 0xFF};
// One 16-byte block answered to the Read Binary; its size matches the 16-byte area the read tests
// give the library.
const Bytes kBalance = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2A, 0x09, 0x00, 0x01, 0x55};

// Joins the parts in order: Concat({{1, 2}, {}, {3}}) gives {1, 2, 3}, and no parts gives an empty
// vector.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Appends the success status word, so Ok({}) is just {0x90, 0x00} and Ok(kIdm) is ten bytes.
Bytes Ok(Bytes data) {
    data.push_back(0x90);
    data.push_back(0x00);
    return data;
}

// The size check runs first so a shorter APDU is never read past its end; an empty head matches
// any APDU.
bool Starts(const Bytes& apdu, const Bytes& head) {
    return apdu.size() >= head.size() && std::equal(head.begin(), head.end(), apdu.begin());
}

// Sony's reader through Sony's driver: storage-card commands, and a
// transparent exchange refused by the transmit itself.
Reply Sony(const Bytes& apdu) {
    // The two-byte FF C2 prefix catches every transparent-session command and fails it in the
    // transmit itself with no answer bytes, so those commands never get a status word; it is
    // checked before any other pattern.
    if (Starts(apdu, {0xFF, 0xC2})) return {static_cast<LONG>(0x80100016), {}};
    // Get Data with P1 00 answers the IDm and with P1 01 the PMm; the three-byte prefixes tell the
    // two apart, each answered with eight bytes and 90 00.
    if (Starts(apdu, {0xFF, 0xCA, 0x00})) return {SCARD_S_SUCCESS, Ok(kIdm)};
    if (Starts(apdu, {0xFF, 0xCA, 0x01})) return {SCARD_S_SUCCESS, Ok(kPmm)};
    // Select File and Read Binary must match byte for byte, so any other service or length falls
    // through to the refusal below.
    if (apdu == Bytes{0xFF, 0xA4, 0x00, 0x01, 0x02, 0x8B, 0x00}) return {SCARD_S_SUCCESS, Ok({})};
    if (apdu == Bytes{0xFF, 0xB0, 0x00, 0x00, 0x00}) return {SCARD_S_SUCCESS, Ok(kBalance)};
    // Anything else, the raw-frame probes FF 00 among them, passes the transmit but carries only
    // the status word 6A 81 and no data.
    return {SCARD_S_SUCCESS, {0x6A, 0x81}};
}

// Holds the pair get_last_error_types writes; both start at -1, which no case here expects.
struct Error {
    int32_t first = -1;
    int32_t second = -1;
    bool operator==(const Error& other) const { return first == other.first && second == other.second; }
};
// Lets gtest print an Error as "first,second" in failed EXPECT_EQ messages and after each <<
// LastError().
std::ostream& operator<<(std::ostream& out, const Error& e) { return out << e.first << "," << e.second; }

// Read right after the operation under test, before another library call, so it reports that
// operation's error.
Error LastError() {
    Error error;
    get_last_error_types(&error.first, &error.second);
    return error;
}

// Polls system code FF FF into the caller's buffers; only the low byte of the library's result
// decides, so a result whose low byte is 0 counts as failure.
bool Poll(uint8_t idm[8], uint8_t pmm[8]) {
    uint8_t system_code[2] = {0xFF, 0xFF};
    polling_request request{system_code, 0};
    uint8_t cards = 0;
    card_information info{idm, pmm};
    return polling_and_get_card_information(&request, &cards, &info) & 0xFF;
}

// SetUp empties the fake_pcsc world; TearDown disposes once more and checks no context or card
// handle is held and none was released twice, so even a test stopped early by an ASSERT ends with
// these checks.
class Session : public testing::Test {
protected:
    void SetUp() override { fake_pcsc::Reset(); }
    void TearDown() override {
        // Runs even when the test already disposed, so a second dispose must leave the counts as
        // they are; bad_releases catches a handle freed twice.
        dispose_library();
        const fake_pcsc::World& world = fake_pcsc::TheWorld();
        EXPECT_EQ(world.contexts, 0) << "contexts held";
        EXPECT_EQ(world.cards, 0) << "card handles held";
        EXPECT_EQ(world.bad_releases, 0) << "handles released twice";
    }
    // The false third field means the reader is not held exclusively by another program; respond
    // answers each APDU sent to it.
    void AddReader(const std::string& name, Bytes atr, std::function<Reply(const Bytes&)> respond) {
        fake_pcsc::TheWorld().readers.push_back({name, std::move(atr), false, std::move(respond)});
    }
};

TEST_F(Session, SonysReaderReadsAsAStorageCardAndUnderAnotherNameAfterTheTransmitFails) {
    // Named as Sony's driver names it, the storage card comes first: Get
    // Data of the IDm and the PMm, then one Select File and one Read Binary.
    // Under another name the transparent session comes first; its transmit
    // fails, the card is connected to again, and the raw-frame probes are
    // refused by status words before the storage card.
    const std::vector<Bytes> storage_card = {
        {0xFF, 0xCA, 0x00, 0x00, 0x00},
        {0xFF, 0xCA, 0x01, 0x00, 0x00},
        {0xFF, 0xA4, 0x00, 0x01, 0x02, 0x8B, 0x00},
        {0xFF, 0xB0, 0x00, 0x00, 0x00},
    };
    // Under any other name: the session start whose transmit fails, the two raw-frame polling
    // probes answered 6A 81, then the same four storage-card commands.
    std::vector<Bytes> other_name = {
        {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x81, 0x00},
        {0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01, 0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00},
        {0xFF, 0x00, 0x00, 0x00, 0x06, 0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    };
    // Appended rather than written out again, so both cases expect exactly the same storage-card
    // tail.
    other_name.insert(other_name.end(), storage_card.begin(), storage_card.end());
    const struct {
        const char* name;
        std::vector<Bytes> sent;
        int reconnects;
    } cases[] = {{"Sony FeliCa Port/PaSoRi 4.0 0", storage_card, 0}, {"Reader 0", other_name, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world, so sent and reconnects below count only this case.
        fake_pcsc::Reset();
        AddReader(c.name, fake_pcsc::FelicaAtr(), Sony);
        ASSERT_EQ(initialize_library(), 1);
        ASSERT_EQ(open_reader_writer_auto(), 1);
        uint8_t idm[8] = {};
        uint8_t pmm[8] = {};
        ASSERT_TRUE(Poll(idm, pmm)) << LastError();
        EXPECT_EQ(Bytes(idm, idm + 8), kIdm);
        EXPECT_EQ(Bytes(pmm, pmm + 8), kPmm);
        // Checked right after the poll, before the read adds its own commands.
        EXPECT_EQ(fake_pcsc::TheWorld().reconnects, c.reconnects);

        uint8_t service[2] = {0x8B, 0x00};
        // One service {8B, 00} and one block with no block list; the read must come through the
        // Select File and Read Binary of storage_card.
        read_request request{idm, 1, service, 1, nullptr};
        // 0xEE is a value no check expects, so flag_1 | flag_2 == 0 and count == 1 show the
        // library wrote all three.
        uint8_t flag_1 = 0xEE, flag_2 = 0xEE, count = 0xEE;
        uint8_t area[16] = {};
        block_result result{&flag_1, &flag_2, &count, area};
        uint8_t system_code[2] = {0xFF, 0xFF};
        polling_request polling{system_code, 0};
        card_information info{idm, pmm};
        // Polls and reads in one call; since storage_card holds a single Get Data of the IDm and
        // the PMm, sent matches c.sent only if this second polling sends nothing new.
        ASSERT_EQ(polling_and_read_service_without_encryption(&polling, &request, &info, &result) & 0xFF, 1)
            << LastError();
        EXPECT_EQ(Bytes(area, area + 16), kBalance);
        EXPECT_EQ(flag_1 | flag_2, 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(fake_pcsc::TheWorld().sent, c.sent);
        EXPECT_EQ(close_reader_writer(), 1);
        EXPECT_EQ(dispose_library(), 1);
    }
}

TEST_F(Session, EachFailureOfPcscHasItsOwnErrorTypes) {
    struct Case {
        const char* what;
        LONG establish;
        LONG list;
        bool readers;
        bool exclusive;
        Reply first_answer;  // to the first APDU; every later one as Sony's reader answers
        Error expected;
        const char* fails;   // the operation that fails: "init", "open" or "poll"
    } cases[] = {
        {"no service", static_cast<LONG>(0x8010001D), 0, true, false, {}, {101, 0x1D}, "init"},
        {"Wine's PC/SC", static_cast<LONG>(0x80100001), 0, true, false, {}, {101, 0x01}, "init"},
        {"service stopped", 0, static_cast<LONG>(0x8010001E), true, false, {}, {101, 0x1E}, "open"},
        {"no reader", 0, 0, false, false, {}, {102, 0x2E}, "open"},
        {"held by another program", 0, 0, true, true, {}, {106, 0x0B}, "poll"},
        {"card removed", 0, 0, true, false, {static_cast<LONG>(0x80100069), {}}, {105, 0x69}, "poll"},
        {"reader unplugged", 0, 0, true, false, {static_cast<LONG>(0x80100017), {}}, {113, 0x17}, "poll"},
        {"answer without a status word", 0, 0, true, false, {SCARD_S_SUCCESS, {}}, {105, 0}, "poll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_pcsc::Reset();
        fake_pcsc::World& world = fake_pcsc::TheWorld();
        world.establish = c.establish;
        world.list = c.list;
        if (c.readers) {
            int calls = 0;
            const Reply first = c.first_answer;
            // The first answer is used when its transmit result is non-zero or the case expects
            // kind 105: "answer without a status word" has result 0 and no data, so only the
            // second test picks it, while the held reader (result 0, kind 106) is answered
            // entirely by the storage-card responder.
            const bool scripted = first.result != 0 || c.expected.first == 105;
            world.readers.push_back({"Reader 0", fake_pcsc::FelicaAtr(), c.exclusive,
                                     [calls, first, scripted](const Bytes& apdu) mutable {
                                         return calls++ == 0 && scripted ? first : Sony(apdu);
                                     }});
        }
        // Each step runs only if the one before succeeded, so fails names the single step expected
        // to fail; "service stopped" gives init true, open false, polled false.
        const bool init = initialize_library() & 0xFF;
        const bool open = init && (open_reader_writer_auto() & 0xFF);
        uint8_t idm[8], pmm[8];
        const bool polled = open && Poll(idm, pmm);
        EXPECT_EQ(init, std::strcmp(c.fails, "init") != 0);
        EXPECT_EQ(open, init && std::strcmp(c.fails, "open") != 0);
        EXPECT_FALSE(polled);
        // Where PC/SC gave a result, the second number is its low byte: 0x8010001D gives 0x1D.
        EXPECT_EQ(LastError(), c.expected);
        // A lost card's handle is let go at once.
        EXPECT_EQ(world.cards, 0);
        // Closed only when open succeeded; contexts must be 0 after dispose whichever step failed.
        if (open) close_reader_writer();
        dispose_library();
        EXPECT_EQ(world.contexts, 0);
        EXPECT_EQ(world.bad_releases, 0);
    }
}

TEST_F(Session, AReaderThatFailsEveryCommandIsGivenUpCleanly) {
    // Every transmit fails, so no probe ever gets a status word.
    AddReader("Reader 0", fake_pcsc::FelicaAtr(), [](const Bytes&) { return Reply{static_cast<LONG>(0x80100016), {}}; });
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    EXPECT_FALSE(Poll(idm, pmm));
    // 0x16 is the low byte of the failing transmit's result 0x80100016.
    EXPECT_EQ(LastError(), (Error{112, 0x16}));
    // Connected again after each refused probe, the storage card's Get Data
    // the last.
    EXPECT_EQ(fake_pcsc::TheWorld().reconnects, 4);
    // One APDU per reconnect: the session start, the two raw-frame probes, the Get Data of the
    // IDm; nothing follows the failed Get Data.
    EXPECT_EQ(fake_pcsc::TheWorld().sent.size(), 4u);
    EXPECT_EQ(close_reader_writer(), 1);
}

TEST_F(Session, CardsThatAreNotFelicaAreSentNothing) {
    // A contact ATR and an empty ATR, a reader with no card, are both turned away before any APDU.
    AddReader("Contact reader 0", fake_pcsc::ContactAtr(), Sony);
    AddReader("Contactless reader 0", {}, Sony);
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    EXPECT_FALSE(Poll(idm, pmm));
    EXPECT_EQ(LastError(), (Error{104, 1}));
    EXPECT_TRUE(fake_pcsc::TheWorld().sent.empty());
    // A FeliCa card comes: it is read, the contact card still sent nothing.
    fake_pcsc::TheWorld().readers[1].atr = fake_pcsc::FelicaAtr();
    EXPECT_TRUE(Poll(idm, pmm));
    // sent_to holds the reader index of each APDU; every one must be 1, so the contact reader at
    // index 0 is never sent anything.
    for (int reader : fake_pcsc::TheWorld().sent_to) EXPECT_EQ(reader, 1);
    EXPECT_EQ(close_reader_writer(), 1);
}

// The storage-card ATR with a standard byte and card name of the test's.
Bytes StorageCardAtr(uint8_t standard, uint8_t name_1, uint8_t name_2) {
    // The standard byte lands at index 12 and the two name bytes at 13 and 14.
    Bytes atr = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06,
                 standard, name_1, name_2, 0x00, 0x00, 0x00, 0x00};
    uint8_t check = 0;
    // The check byte is the XOR of every byte after the leading 3B, so the XOR of indices 1 to the
    // end, check byte included, comes to 0.
    for (size_t i = 1; i < atr.size(); ++i) check ^= atr[i];
    atr.push_back(check);
    return atr;
}

// Applied to StorageCardAtr it drops the check byte, leaving an ATR one byte short.
Bytes Shortened(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// Standard 0x11 is read whatever the name; standard 0x03 only with name F0 11 or F0 12; every
// other case is refused like the contact card, with {104, 1} and nothing sent.
TEST_F(Session, FelicaIsStandardElevenWhateverItsNameOrTheAcr122sOwnForm) {
    const struct {
        const char* what;
        Bytes atr;
        bool felica;
    } cases[] = {
        {"RC-S300, ACR1252", StorageCardAtr(0x11, 0x00, 0x3B), true},
        {"a reader's own card name", StorageCardAtr(0x11, 0xF0, 0x12), true},
        {"any card name", StorageCardAtr(0x11, 0x12, 0x34), true},
        {"ACR122U, 212 kbps", StorageCardAtr(0x03, 0xF0, 0x11), true},
        {"ACR122U, 424 kbps", StorageCardAtr(0x03, 0xF0, 0x12), true},
        {"MIFARE Classic 1K", StorageCardAtr(0x03, 0x00, 0x01), false},
        {"ISO 14443 A, another name", StorageCardAtr(0x03, 0xF0, 0x13), false},
        {"ISO 14443 B", StorageCardAtr(0x05, 0x00, 0x3B), false},
        {"a byte short", Shortened(StorageCardAtr(0x11, 0x00, 0x3B)), false},
        {"a contact card", fake_pcsc::ContactAtr(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_pcsc::Reset();
        AddReader("Reader 0", c.atr, Sony);
        ASSERT_EQ(initialize_library(), 1);
        ASSERT_EQ(open_reader_writer_auto(), 1);
        uint8_t idm[8], pmm[8];
        EXPECT_EQ(Poll(idm, pmm), c.felica) << LastError();
        if (!c.felica) {
            EXPECT_EQ(LastError(), (Error{104, 1}));
            EXPECT_TRUE(fake_pcsc::TheWorld().sent.empty());
        }
        EXPECT_EQ(close_reader_writer(), 1);
        EXPECT_EQ(dispose_library(), 1);
    }
}

TEST_F(Session, AnAnswerThatEndsSixtyOneIsFetchedWithGetResponse) {
    // An old ACR122U: 61 <n>, and the answer comes with FF C0 00 00 <n>;
    // a reader may also give part of the data before 61 <n>.
    const Bytes polling_answer = Concat({{0xD5, 0x41, 0x00, 0x12, 0x01}, kIdm, kPmm});
    // 09 counts the nine bytes after it.
    const Bytes polling = {0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01, 0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    const struct {
        const char* what;
        std::vector<Bytes> answers;  // to the polling, then to each Get Response
        std::vector<Bytes> sent;
        bool read;
    } cases[] = {
        {"all through Get Response", {{0x61, 0x15}, Ok(polling_answer)}, {polling, {0xFF, 0xC0, 0x00, 0x00, 0x15}},
         true},
        {"in two parts",
         {Concat({Bytes(polling_answer.begin(), polling_answer.begin() + 10), {0x61, 0x0B}}),
          Ok(Bytes(polling_answer.begin() + 10, polling_answer.end()))},
         {polling, {0xFF, 0xC0, 0x00, 0x00, 0x0B}}, true},
        {"Get Response refused", {{0x61, 0x15}, {0x6A, 0x81}}, {polling, {0xFF, 0xC0, 0x00, 0x00, 0x15}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_pcsc::Reset();
        size_t next = 0;
        // answers are copied into the responder so it owns them; next is shared by reference and
        // steps through them one APDU at a time.
        const std::vector<Bytes> answers = c.answers;
        AddReader("ACS ACR122U PICC Interface 0", fake_pcsc::FelicaAtr(), [&next, answers](const Bytes&) {
            // Past the scripted answers every APDU is refused with 6A 81.
            return next < answers.size() ? Reply{SCARD_S_SUCCESS, answers[next++]} : Reply{SCARD_S_SUCCESS, {0x6A, 0x81}};
        });
        ASSERT_EQ(initialize_library(), 1);
        ASSERT_EQ(open_reader_writer_auto(), 1);
        uint8_t idm[8] = {}, pmm[8] = {};
        const bool polled = Poll(idm, pmm);
        EXPECT_EQ(polled, c.read) << LastError();
        if (c.read) {
            EXPECT_EQ(Bytes(idm, idm + 8), kIdm);
            EXPECT_EQ(Bytes(pmm, pmm + 8), kPmm);
            EXPECT_EQ(fake_pcsc::TheWorld().sent, c.sent);
        } else {
            const std::vector<Bytes>& sent = fake_pcsc::TheWorld().sent;
            // Only the first two APDUs are compared, the polling and its Get Response; the ASSERT
            // keeps the copy from reading past a shorter list.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(std::vector<Bytes>(sent.begin(), sent.begin() + 2), c.sent);
        }
        EXPECT_EQ(close_reader_writer(), 1);
        EXPECT_EQ(dispose_library(), 1);
    }
}

// A reader of PC/SC's transparent exchange: session commands taken, each
// frame exchange answered with the card's Polling answer.
Reply Transparent(const Bytes& apdu) {
    // FF C2 00 01 is answered with the Polling answer; its length byte 0x12 = 18 covers 12 01, the
    // IDm and the PMm.
    if (Starts(apdu, {0xFF, 0xC2, 0x00, 0x01}))
        return {SCARD_S_SUCCESS,
                Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x12, 0x12, 0x01}, kIdm, kPmm, {0x90, 0x00}})};
    // Every other FF C2 command, the session's start and end among them, succeeds with no card
    // data.
    if (Starts(apdu, {0xFF, 0xC2})) return {SCARD_S_SUCCESS, {0xC0, 0x03, 0x00, 0x90, 0x00, 0x90, 0x00}};
    return {SCARD_S_SUCCESS, {0x6A, 0x81}};
}

TEST_F(Session, ATransparentSessionEndsWithItsConnectionUnlessTheCardHasGone) {
    // The last APDU close_reader_writer sends while the card is there.
    const Bytes end = {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x82, 0x00};
    AddReader("Reader 0", fake_pcsc::FelicaAtr(), Transparent);
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    EXPECT_EQ(close_reader_writer(), 1);
    EXPECT_EQ(fake_pcsc::TheWorld().sent.back(), end);
    // The card gone: nothing is sent to end its session.
    ASSERT_EQ(open_reader_writer_auto(), 1);
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    // Counted before the card leaves; equality after close shows nothing was sent to end the
    // session.
    const size_t sent = fake_pcsc::TheWorld().sent.size();
    // An empty ATR makes the reader show no card.
    fake_pcsc::TheWorld().readers[0].atr.clear();
    EXPECT_FALSE(Poll(idm, pmm));
    EXPECT_EQ(LastError(), (Error{104, 0}));
    EXPECT_EQ(close_reader_writer(), 1);
    EXPECT_EQ(fake_pcsc::TheWorld().sent.size(), sent);
}

// read_block_without_encryption of the balance block for the card idm.
bool ReadBalance(uint8_t idm[8], uint8_t area[16]) {
    uint8_t service[2] = {0x8B, 0x00};
    // One block-list element; the flags and count are not checked, only the low byte of the
    // return.
    uint8_t list[2] = {0x80, 0x00};
    read_request request{idm, 1, service, 1, list};
    uint8_t flag_1 = 0, flag_2 = 0, count = 0;
    block_result result{&flag_1, &flag_2, &count, area};
    return read_block_without_encryption(&request, &result) & 0xFF;
}

TEST_F(Session, AConnectionWhoseCardLeftIsLetGo) {
    // The card leaves at the polling: the read that follows has no polling
    // to stand on, and sends nothing.
    int calls = 0;
    // calls is shared by reference: 1 and 2 are the first poll's two Get Data, 3 is the second
    // poll's first APDU, answered as a removed card.
    AddReader("Sony FeliCa Port/PaSoRi 4.0 0", fake_pcsc::FelicaAtr(), [&calls](const Bytes& apdu) {
        return ++calls == 3 ? Reply{static_cast<LONG>(0x80100069), {}} : Sony(apdu);
    });
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();  // Get Data of the IDm and the PMm
    EXPECT_FALSE(Poll(idm, pmm));
    EXPECT_EQ(LastError(), (Error{105, 0x69}));
    // The handle is let go at the failure, not at close.
    EXPECT_EQ(fake_pcsc::TheWorld().cards, 0);
    const size_t sent = fake_pcsc::TheWorld().sent.size();
    uint8_t area[16] = {};
    EXPECT_FALSE(ReadBalance(idm, area));
    EXPECT_EQ(LastError(), (Error{114, 3}));
    EXPECT_EQ(fake_pcsc::TheWorld().sent.size(), sent);
    EXPECT_EQ(close_reader_writer(), 1);
}

TEST_F(Session, AStorageCardReaderReadsOnlyTheCardItPolled) {
    AddReader("Sony FeliCa Port/PaSoRi 4.0 0", fake_pcsc::FelicaAtr(), Sony);
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    const size_t sent = fake_pcsc::TheWorld().sent.size();
    // Differs from kIdm, so it is not the card just polled.
    uint8_t other[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    uint8_t area[16] = {};
    EXPECT_FALSE(ReadBalance(other, area));
    EXPECT_EQ(LastError(), (Error{115, 7}));
    // The refused read sends nothing; the read of the polled IDm that follows still succeeds.
    EXPECT_EQ(fake_pcsc::TheWorld().sent.size(), sent);
    EXPECT_TRUE(ReadBalance(idm, area)) << LastError();
    EXPECT_EQ(Bytes(area, area + 16), kBalance);
    EXPECT_EQ(close_reader_writer(), 1);
}

TEST_F(Session, EachOperationsTraceIsWrittenWhenItReturns) {
    // mkdtemp replaces XXXXXX in place with a unique folder name.
    char folder[] = "/tmp/pelkart-session-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/trace.txt";
    // Set before initialize_library, with overwrite 1, so the library's check of PELKART_TRACE
    // names this file.
    setenv("PELKART_TRACE", path.c_str(), 1);
    AddReader("Sony FeliCa Port/PaSoRi 4.0 0", fake_pcsc::FelicaAtr(), Sony);
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8], pmm[8];
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    // Read while the library is still open: every line of the polling is there.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Unset as soon as the file is read, so the initialize_library after dispose finds no
    // PELKART_TRACE.
    unsetenv("PELKART_TRACE");
    EXPECT_NE(text.str().find(" call polling_and_get_card_information\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" connect Sony FeliCa Port/PaSoRi 4.0 0\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" > FF CA 00 00 00\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" < 01 01 01 2E A4 0B 3C 7E 90 00\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" dialect storage-card commands (Sony)\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" return ok\n"), std::string::npos) << text.str();
    EXPECT_EQ(close_reader_writer(), 1);
    EXPECT_EQ(dispose_library(), 1);
    ASSERT_EQ(initialize_library(), 1);  // PELKART_TRACE gone: the trace ends
    // The file first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

namespace {

// Like Poll with a chosen system code, high byte first.
bool PollSystem(uint8_t high, uint8_t low, uint8_t idm[8], uint8_t pmm[8]) {
    uint8_t system_code[2] = {high, low};
    polling_request request{system_code, 0};
    uint8_t cards = 0;
    card_information info{idm, pmm};
    return polling_and_get_card_information(&request, &cards, &info) & 0xFF;
}

TEST_F(Session, ASonyDriverThatFailsThePassThroughInTheTransmitCannotPollASystemCode) {
    // Sony's driver fails FF FE as it fails FF C2, in the transmit itself:
    // the polling of 88B4 fails as kind 118, the card connected to again and
    // still read for every system; a second polling of a code sends nothing.
    AddReader("Sony FeliCa Port/PaSoRi 4.0 0", fake_pcsc::FelicaAtr(), [](const Bytes& apdu) {
        // Only FF FE fails in the transmit; every other APDU is answered as the storage-card
        // reader answers.
        if (Starts(apdu, {0xFF, 0xFE})) return Reply{static_cast<LONG>(0x80100016), {}};
        return Sony(apdu);
    });
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8] = {}, pmm[8] = {};
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    fake_pcsc::World& world = fake_pcsc::TheWorld();
    // Cleared so sent holds only what the polling of 88 B4 sends.
    world.sent.clear();
    EXPECT_FALSE(PollSystem(0x88, 0xB4, idm, pmm));
    EXPECT_EQ(LastError(), (Error{118, 0}));
    // The single pass-through, carrying 88 B4 at bytes 7 and 8.
    EXPECT_EQ(world.sent, (std::vector<Bytes>{{0xFF, 0xFE, 0x01, 0x00, 0x06, 0x06, 0x00, 0x88, 0xB4, 0x00, 0x00}}));
    EXPECT_EQ(world.reconnects, 1);
    // The reconnected card handle is kept, unlike a lost card's.
    EXPECT_EQ(world.cards, 1);
    world.sent.clear();
    // After the first refusal a second system code sends no APDU at all and fails the same way.
    EXPECT_FALSE(PollSystem(0x00, 0x03, idm, pmm));
    EXPECT_EQ(LastError(), (Error{118, 0}));
    EXPECT_TRUE(world.sent.empty());
    ASSERT_TRUE(Poll(idm, pmm)) << LastError();
    EXPECT_EQ(Bytes(idm, idm + 8), kIdm);
    // The polling of FF FF sends only the Get Data of the IDm.
    EXPECT_EQ(world.sent, (std::vector<Bytes>{{0xFF, 0xCA, 0x00, 0x00, 0x00}}));
    EXPECT_EQ(close_reader_writer(), 1);
    EXPECT_EQ(dispose_library(), 1);
}

TEST_F(Session, APollingOfAnotherSystemCodeAsksTheCardAgain) {
    // A phone-like card through direct transmit: each system its own IDm.
    const Bytes transit = {0x01, 0x2E, 0x4C, 0x10, 0x22, 0x33, 0x44, 0x55};
    const Bytes common = {0x02, 0x2E, 0x4C, 0x10, 0x22, 0x33, 0x44, 0x55};
    AddReader("ACS ACR1252 0", fake_pcsc::FelicaAtr(), [&](const Bytes& apdu) {
        // An 11-byte direct-transmit polling with the system code at bytes 7 and 8; its answer
        // 0x12 = 18 bytes is 12 01, the IDm and the PMm.
        if (apdu.size() == 11 && Starts(apdu, {0xFF, 0x00, 0x00, 0x00, 0x06, 0x06, 0x00})) {
            if (apdu[7] == 0xFE && apdu[8] == 0x00) return Reply{SCARD_S_SUCCESS, Ok(Concat({{0x12, 0x01}, common, kPmm}))};
            // High byte 12 gets only 63 00 and no data: no card answered; any other code, FF FF
            // among them, gets the transit IDm.
            if (apdu[7] == 0x12) return Reply{SCARD_S_SUCCESS, {0x63, 0x00}};
            return Reply{SCARD_S_SUCCESS, Ok(Concat({{0x12, 0x01}, transit, kPmm}))};
        }
        return Reply{SCARD_S_SUCCESS, {0x6A, 0x81}};
    });
    ASSERT_EQ(initialize_library(), 1);
    ASSERT_EQ(open_reader_writer_auto(), 1);
    uint8_t idm[8] = {}, pmm[8] = {};
    const struct {
        uint8_t high, low;
        bool answered;
        Bytes idm;
        size_t sent;  // pollings sent, the system code asked for last
    } pollings[] = {
        {0xFE, 0x00, true, common, 2},  // after the probe's own polling of every system
        {0xFF, 0xFF, true, transit, 1},
        {0xFE, 0x00, true, common, 1},
        {0x12, 0xFC, false, {}, 1},     // no such system: no card answered
    };
    fake_pcsc::World& world = fake_pcsc::TheWorld();
    for (const auto& p : pollings) {
        // The label is the code as one integer: FE 00 prints 65024.
        SCOPED_TRACE(p.high << 8 | p.low);
        world.sent.clear();
        EXPECT_EQ(PollSystem(p.high, p.low, idm, pmm), p.answered);
        ASSERT_EQ(world.sent.size(), p.sent);
        // Bytes 7 and 8 of the last polling sent are the system code asked for.
        EXPECT_EQ(Bytes(world.sent.back().begin() + 7, world.sent.back().begin() + 9), (Bytes{p.high, p.low}));
        // Answered pollings fill idm with that system's IDm; the unanswered one leaves {111, 0}.
        if (p.answered) EXPECT_EQ(Bytes(idm, idm + 8), p.idm);
        else EXPECT_EQ(LastError(), (Error{111, 0}));
    }
    EXPECT_EQ(close_reader_writer(), 1);
    EXPECT_EQ(dispose_library(), 1);
}

}  // namespace
