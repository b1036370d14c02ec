// The conversation with a card over readers scripted here from their makers'
// documents and the published measurements: which dialect each kind of
// reader ends in and at what cost, the fall back from a dialect that fails
// before its polling is answered, the transparent exchange as the RC-S300
// takes it, the block-count ladder, and Sony's multi-block Read Binary.
// Every expected APDU is written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "conversation.h"
#include "sleep.h"
#include "test_sleep.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pcsc::Answer;
using pcsc::CardId;
using pcsc::Outcome;
using Dialect = dialects::Dialect;

constexpr uint32_t kTransmitFailed = 0x80100016;  // what Sony's driver gives FF C2
// The result a Reply carries when the card is gone; the failure test expects it to end as
// kCardRemoved with 0x69 as the detail, lost set, and nothing more sent.
constexpr uint32_t kRemoved = 0x80100069;

// The IDm that a card without systems answers to every polling, and that Get Data returns; every
// successful Begin is checked against it.
const Bytes kIdm = {0x01, 0x01, 0x01, 0x2E, 0xA4, 0x0B, 0x3C, 0x7E};
// Follows the IDm in each polling answer, and is returned by the storage card's FF CA 01.
const Bytes kPmm = {0x10, 0x0B, 0x4B, 0x42, 0x84, 0x85, 0xD0, 0xFF};
const Bytes kOk = {0x90, 0x00};

// Joins the parts in order; an empty part adds nothing, which is how Ok({}) becomes 90 00 alone.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns false when bytes is shorter than head, so std::equal never reads past its end; an empty
// head matches anything.
bool Starts(const Bytes& bytes, const Bytes& head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// A FeliCa card: answers Polling and Read Without Encryption frames. Block
// n of a service holds sixteen bytes of n; a Read of more than max_blocks
// is refused with A2. With systems, it holds those, each with its IDm:
// a polling is answered by the first system its code fits (FF in either
// byte a wildcard), none when no system fits or, for a phone that opens
// its wallet instead, the code is FF FF; Reads are answered for any of
// those IDms.
struct Card {
    // Largest block count a Read may ask for; anything above it gets flags 01 A2 and no blocks. At
    // 0, every Read is refused, even one of a single block.
    size_t max_blocks = 12;
    // Pairs of system code and IDm, in order: a polling gets the first pair that fits, so FF FF
    // gets the first IDm. When empty, every polling gets kIdm.
    std::vector<std::pair<uint16_t, Bytes>> systems;
    // When set, FF FF gets silence even though every system would fit it; only a specific code is
    // answered.
    bool ignores_wildcard = false;

    // Block n is sixteen copies of n, so a test can tell which block landed where.
    Bytes Block(uint8_t n) const { return Bytes(16, n); }

    // The IDm answering a polling of the code (empty: silent).
    Bytes Polled(uint8_t high, uint8_t low) const {
        // Without systems, any code is answered, even one that fits nothing.
        if (systems.empty()) return kIdm;
        if (ignores_wildcard && high == 0xFF && low == 0xFF) return {};
        // With ThreeSystems, 00 03 matches 0x0003 on both bytes and gets the transit IDm. 12 FC
        // fits none of the three, so the answer is empty.
        for (const auto& [code, idm] : systems)
            if ((high == 0xFF || high == code >> 8) && (low == 0xFF || low == (code & 0xFF))) return idm;
        return {};
    }
    // Compares frame bytes 2 to 9, where a Read frame carries its IDm after the length and command
    // bytes. Answer checks for at least 14 bytes before calling this.
    bool Holds(const Bytes& frame) const {
        if (systems.empty()) return std::equal(kIdm.begin(), kIdm.end(), frame.begin() + 2);
        for (const auto& system : systems)
            if (std::equal(system.second.begin(), system.second.end(), frame.begin() + 2)) return true;
        return false;
    }

    // A frame of six bytes with command 00 is a polling. The answer's length 0x12 is 18: two
    // header bytes plus the IDm and PMm.
    Bytes Answer(const Bytes& frame) const {
        if (frame.size() == 6 && frame[1] == 0x00) {
            const Bytes idm = Polled(frame[2], frame[3]);
            return idm.empty() ? Bytes{} : Concat({{0x12, 0x01}, idm, kPmm});
        }
        // Anything that is neither a polling nor a Read of a held IDm gets an empty answer, which
        // each reader turns into its own form of silence.
        if (frame.size() < 14 || frame[1] != 0x06 || !Holds(frame)) return {};
        const Bytes idm(frame.begin() + 2, frame.begin() + 10);
        const size_t services = frame[10];
        // The block count follows one two-byte code per service; with one service it is frame[13].
        const size_t count = frame[11 + 2 * services];
        // A refusal has length 0x0C, 12: two header bytes, the IDm and the two flag bytes, with no
        // blocks.
        if (count > max_blocks) return Concat({{0x0C, 0x07}, idm, {0x01, 0xA2}});
        Bytes blocks;
        size_t at = 12 + 2 * services;
        for (size_t i = 0; i < count; ++i) {
            const Bytes block = Block(frame[at + 1]);
            blocks.insert(blocks.end(), block.begin(), block.end());
            // An element whose first byte has 0x80 set is two bytes long, otherwise three. The
            // block number is the second byte either way.
            at += (frame[at] & 0x80) ? 2 : 3;
        }
        // The length is 13 plus 16 per block: length, code, IDm, two flags and a count byte. Three
        // blocks give 61 (0x3D); twelve give 205, which still fits a byte.
        return Concat({{static_cast<uint8_t>(13 + blocks.size()), 0x07}, idm, {0x00, 0x00, static_cast<uint8_t>(count)},
                       blocks});
    }
};

// The Port a test scripts: every APDU goes to respond, and what the
// conversation did with the port is kept.
class ScriptedPort : public pcsc::Port {
public:
    // What respond gives back: the PC/SC result code, and the bytes returned when it is 0.
    struct Reply {
        uint32_t result = 0;
        Bytes answer;
    };
    // Must be set before the first Transmit; it is called once for each APDU, after the APDU is
    // recorded.
    std::function<Reply(const Bytes&)> respond;
    // Every APDU in the order sent; tests clear it after Begin so only later commands are counted.
    std::vector<Bytes> sent;
    int reconnects = 0;
    std::vector<std::pair<std::string, std::string>> notes;
    // The byte runs passed to Reveal, kept so a test can add up how much card data was revealed.
    std::vector<Bytes> revealed;

    // The reply is copied into the Answer's buffer with its own length. A result of 0 with no
    // bytes therefore reaches the conversation as an empty answer.
    Answer Transmit(const uint8_t* apdu, size_t size) override {
        sent.emplace_back(apdu, apdu + size);
        const Reply reply = respond(sent.back());
        Answer answer;
        answer.result = reply.result;
        answer.size = reply.answer.size();
        std::copy(reply.answer.begin(), reply.answer.end(), answer.bytes);
        return answer;
    }
    // Always succeeds; the count lets tests check when the conversation connected again.
    uint32_t Reconnect() override {
        ++reconnects;
        return 0;
    }
    // Passed to pcsc::Sleep so the pauses reach test_sleep's counters, which the timer test
    // checks.
    void Pause(uint32_t milliseconds) override { pcsc::Sleep(milliseconds); }
    void Note(const char* event, const char* text) override { notes.emplace_back(event, text); }
    void Reveal(pcsc::Secret, const uint8_t* bytes, size_t size) override { revealed.emplace_back(bytes, bytes + size); }
};

using Reply = ScriptedPort::Reply;

// Appends 90 00 to the data; Ok({}) is the status word alone.
Reply Ok(Bytes data) { return {0, Concat({data, kOk})}; }
Reply Sw(uint8_t sw1, uint8_t sw2) { return {0, {sw1, sw2}}; }

// The transparent exchange's APDUs, from the layouts.
const Bytes kStart = {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x81, 0x00};
// Session commands differ only in their tag: 81 start, 82 end, 83 RF off, 84 RF on.
// Reader::Transparent keys on that byte.
const Bytes kEnd = {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x82, 0x00};
const Bytes kRfOff = {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x83, 0x00};
const Bytes kRfOn = {0xFF, 0xC2, 0x00, 0x00, 0x02, 0x84, 0x00};
// The switch goes with P2 02; a refusal of it is answered in Transparent's P2 02 branch.
const Bytes kSwitch = {0xFF, 0xC2, 0x00, 0x02, 0x04, 0x8F, 0x02, 0x03, 0x00};
// A polling frame as Card::Answer reads it: length 06, command 00, code FF FF in bytes 2 and 3.
const Bytes kPolling = {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00};
// Lc 0x0F is 15: the seven-byte timer object, then 95 and its length 06, then the six-byte polling
// frame.
const Bytes kTransparentPolling =
    Concat({{0xFF, 0xC2, 0x00, 0x01, 0x0F, 0x5F, 0x46, 0x04, 0xA0, 0x86, 0x01, 0x00, 0x95, 0x06}, kPolling});
// Lc 9 is the three prefix bytes D4 40 01 plus the six-byte frame.
const Bytes kPn532Polling = Concat({{0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01}, kPolling});
// The direct dialect puts the bare frame after the header, so Lc is the frame's own length, 6.
const Bytes kDirectPolling = Concat({{0xFF, 0x00, 0x00, 0x00, 0x06}, kPolling});
// P1 00 asks for the IDm, which every Reader answers; P1 01 asks for the PMm, which only
// storage-card readers answer.
const Bytes kGetIdm = {0xFF, 0xCA, 0x00, 0x00, 0x00};
const Bytes kGetPmm = {0xFF, 0xCA, 0x01, 0x00, 0x00};
// The answer Transparent gives to every accepted session or switch command.
const Bytes kSessionOk = {0xC0, 0x03, 0x00, 0x90, 0x00, 0x90, 0x00};

// Readers, as their makers document them (a Reply of result 0 and no bytes
// is never given: the conversation would take it for a card that left).
struct Reader {
    // Answers whatever frame the dialect carries; tests replace it to script systems and block
    // limits.
    Card card;
    // The transparent exchange: not at all (6A 81), fully, or a session
    // that starts but carries no FeliCa; with the RC-S300's needs.
    enum class Session { kNone, kFull, kNoFelica, kSwitchRefused, kTransmitFails } session = Session::kNone;
    // Without the 5F 46 04 timer object, an exchange gets the same 64 01 answer as a silent card.
    bool needs_timer = false;
    // Exchanges succeed only after start, RF off and RF on, in that order, inside the session.
    bool needs_rf_cycle = false;
    // FF 00 00 00 carries the bare frame, and silence is answered 63 00.
    bool direct = false;
    // FF 00 00 00 carries D4 40 01 and a frame; answers start with D5 41 and a status byte.
    bool pn532 = false;
    // Enables the PMm Get Data, the FF FE pass-through, Select and Read Binary; other readers
    // refuse these with 6A 81.
    bool storage_card = false;
    bool multi_block = false;
    // Sony's raw pass-through FF FE 01 00: refused (6A 81), taken, failed
    // in the transmit itself, or answered 90 00 alone whatever the frame.
    enum class PassThrough { kRefused, kTakes, kTransmitFails, kEmpty } pass_through = PassThrough::kRefused;
    // Set by start and cleared by end; RF off counts only while it is set.
    bool in_session = false;
    int rf_state = 0;  // 1 RF off seen, 2 off then on
    // Service code of the last Select, or -1 before any. A single-block Read Binary before a
    // Select gets 69 86.
    int selected = -1;

    // Routes by the APDU's head; anything unmatched gets 6A 81. std::function keeps its own copy
    // of the Reader, so the state fields change in that copy.
    Reply operator()(const Bytes& apdu) {
        if (Starts(apdu, {0xFF, 0xC2})) return Transparent(apdu);
        if (Starts(apdu, {0xFF, 0xCA, 0x00})) return Ok(kIdm);
        // Only a storage-card reader answers the PMm, so the Get Data probe fails on the other
        // readers.
        if (Starts(apdu, {0xFF, 0xCA, 0x01})) return storage_card ? Ok(kPmm) : Sw(0x6A, 0x81);
        if (Starts(apdu, {0xFF, 0x00, 0x00, 0x00})) {
            const Bytes data(apdu.begin() + 5, apdu.end());
            if (pn532) {
                // Anything other than D4 40 01 after the header gets 63 00 without reaching the
                // card.
                if (!Starts(data, {0xD4, 0x40, 0x01})) return Sw(0x63, 0x00);
                const Bytes answer = card.Answer(Bytes(data.begin() + 3, data.end()));
                // Status byte 00 with the card's frame, or 01 and nothing when the card stayed
                // silent.
                return Ok(Concat({{0xD5, 0x41, static_cast<uint8_t>(answer.empty() ? 0x01 : 0x00)}, answer}));
            }
            if (direct) {
                const Bytes answer = card.Answer(data);
                return answer.empty() ? Sw(0x63, 0x00) : Ok(answer);
            }
            return Sw(0x6A, 0x81);
        }
        if (storage_card && Starts(apdu, {0xFF, 0xFE, 0x01, 0x00})) {
            // Tried first: a failed transmit or a bare 90 00 is given whatever the frame.
            if (pass_through == PassThrough::kTransmitFails) return {kTransmitFailed, {}};
            if (pass_through == PassThrough::kEmpty) return Ok({});
            // Lc must equal the data length; the polling through it is 5 + 6 = 11 bytes with Lc
            // 06.
            if (pass_through == PassThrough::kRefused || apdu.size() != 5u + apdu[4]) return Sw(0x6A, 0x81);
            return Ok(card.Answer(Bytes(apdu.begin() + 5, apdu.end())));
        }
        if (storage_card && Starts(apdu, {0xFF, 0xA4, 0x00, 0x01, 0x02})) {
            // Read low byte first: Select 0F 09 records 0x090F. It only marks that a service was
            // selected.
            selected = apdu[5] | apdu[6] << 8;
            return Ok({});
        }
        // A single-block read has block number in P2, apdu[3], and no data, so exactly five bytes.
        if (storage_card && Starts(apdu, {0xFF, 0xB0, 0x00}) && apdu.size() == 5) {
            if (selected < 0) return Sw(0x69, 0x86);
            return Ok(card.Block(apdu[3]));
        }
        if (storage_card && Starts(apdu, {0xFF, 0xB0, 0x80})) {
            if (!multi_block) return Sw(0x6A, 0x81);
            const size_t n = apdu[3];
            // Needs P2 = n, Lc = 3n, three bytes per element and Le = 16n. For n = 12: 42 bytes,
            // Lc 36, Le 192; any mismatch gets 67 00.
            if (apdu.size() != 5 + 3 * n + 1 || apdu[4] != 3 * n || apdu.back() != 16 * n) return Sw(0x67, 0x00);
            Bytes blocks;
            for (size_t i = 0; i < n; ++i) {
                // The block number is the middle byte of each three-byte element.
                const Bytes block = card.Block(apdu[5 + 3 * i + 1]);
                blocks.insert(blocks.end(), block.begin(), block.end());
            }
            return Ok(blocks);
        }
        return Sw(0x6A, 0x81);
    }

    // P2 selects the kind: 00 a session command, 02 the switch, anything else an exchange.
    Reply Transparent(const Bytes& apdu) {
        // Fails before looking at the APDU, as the first case of the failure test scripts.
        if (session == Session::kTransmitFails) return {kTransmitFailed, {}};
        if (session == Session::kNone) return Sw(0x6A, 0x81);
        const uint8_t p2 = apdu[3];
        if (p2 == 0x00) {
            const uint8_t tag = apdu[5];
            if (tag == 0x81) {
                in_session = true;
                rf_state = 0;
            }
            if (tag == 0x82) in_session = false;
            // RF off counts only inside a session, and RF on only after it, so a reader that needs
            // the cycle wants start, off, on.
            if (tag == 0x83 && in_session) rf_state = 1;
            if (tag == 0x84 && rf_state == 1) rf_state = 2;
            return {0, kSessionOk};
        }
        if (p2 == 0x02) {
            // The switch refused; the session itself still answers kSessionOk.
            if (session == Session::kSwitchRefused) return {0, {0xC0, 0x03, 0x01, 0x63, 0x00, 0x90, 0x00}};
            return {0, kSessionOk};
        }
        // An exchange: objects in order, the transceive one's number for
        // the answer.
        const Bytes data(apdu.begin() + 5, apdu.end());
        // The timer object is seven bytes (5F 46 04 and four value bytes), so the transceive
        // object starts at 7 and is object number 2. Without the timer it is number 1.
        const bool timer = Starts(data, {0x5F, 0x46, 0x04});
        const size_t at = timer ? 7 : 0;
        const uint8_t transceive = timer ? 2 : 1;
        if (session == Session::kNoFelica || session == Session::kSwitchRefused)
            return {0, {0xC0, 0x03, transceive, 0x6A, 0x81, 0x90, 0x00}};
        // Without a 95 object where one belongs, the error names object 1.
        if (data.size() < at + 2 || data[at] != 0x95) return {0, {0xC0, 0x03, 0x01, 0x6A, 0x81, 0x90, 0x00}};
        // The frame is what follows 95 and its length byte.
        const Bytes frame(data.begin() + static_cast<long>(at) + 2, data.end());
        const Bytes answer = card.Answer(frame);
        // A missing timer, an incomplete RF cycle and a silent card all give the same 64 01 on the
        // transceive object, so the conversation cannot tell them apart.
        if ((needs_timer && !timer) || (needs_rf_cycle && rf_state != 2) || answer.empty())
            return {0, {0xC0, 0x03, transceive, 0x64, 0x01, 0x90, 0x00}};
        // Success: a status object, then fixed 92 and 96 objects, then 97 with the card's frame,
        // its length first.
        return {0, Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x92, 0x01, 0x00, 0x96, 0x02, 0x00, 0x00, 0x97,
                            static_cast<uint8_t>(answer.size())},
                           answer, kOk})};
    }
};

// A full session that requires both the timer object and the RF cycle, with a card that has no
// systems.
Reader Rcs300() {
    Reader reader;
    reader.session = Reader::Session::kFull;
    reader.needs_timer = true;
    reader.needs_rf_cycle = true;
    return reader;
}
// A storage-card reader; session decides how FF C2 is met, and multi_block decides whether FF B0
// 80 is taken.
Reader SonyStorageCard(Reader::Session session, bool multi_block) {
    Reader reader;
    reader.storage_card = true;
    reader.multi_block = multi_block;
    reader.session = session;
    return reader;
}
// Carries bare frames; by default it refuses FF C2 with 6A 81.
Reader Direct(Reader::Session session = Reader::Session::kNone) {
    Reader reader;
    reader.direct = true;
    reader.session = session;
    return reader;
}
Reader Pn532() {
    Reader reader;
    reader.pn532 = true;
    return reader;
}

// Keeps the port, the conversation and what Begin filled in together, so later Poll and Read calls
// use the same port and state.
struct Conversed {
    Outcome outcome;
    CardId card;
    ScriptedPort port;
    pcsc::Conversation conversation;
};

// The reader is copied into respond, so each Begin starts from the Reader as built.
void Begin(Conversed& c, const char* name, Reader reader) {
    c.port.respond = reader;
    c.outcome = c.conversation.Begin(c.port, name, &c.card);
}

class Conversation : public testing::Test {
protected:
    // Clears the recorded sleeps so each test counts only its own pauses.
    void SetUp() override { test_sleep::Reset(); }
};

// Each list is the full probe order. A known name goes straight to its dialect. Other names try
// the session (start, RF off, RF on, switch, polling, end), then PN532, then direct, then Get
// Data, stopping at the first polling answered.
TEST_F(Conversation, EachKindOfReaderEndsInItsDialectAtItsCost) {
    using S = Reader::Session;
    struct Case {
        const char* what;
        const char* name;
        Reader reader;
        Dialect dialect;
        std::vector<Bytes> sent;
    } cases[] = {
        {"PaSoRi through Sony's driver", "SONY FeliCa Port/PaSoRi 4.0 0", SonyStorageCard(S::kTransmitFails, true),
         Dialect::kStorageCard, {kGetIdm, kGetPmm}},
        {"ACR122U", "ACS ACR122U PICC Interface 0", Pn532(), Dialect::kPn532, {kPn532Polling}},
        {"ACR1252U, which also opens a session", "ACS ACR1252 Dual Reader PICC 0", Direct(S::kNoFelica),
         Dialect::kDirect, {kDirectPolling}},
        {"RC-S300 through its CCID driver", "SONY FeliCa RC-S300/P 00 00", Rcs300(), Dialect::kTransparent,
         {kStart, kRfOff, kRfOn, kSwitch, kTransparentPolling}},
        {"a direct-transmit reader of another name", "Reader 0", Direct(), Dialect::kDirect,
         {kStart, kPn532Polling, kDirectPolling}},
        {"a reader of another name that opens a session but carries no FeliCa in it", "Reader 0",
         Direct(S::kNoFelica), Dialect::kDirect,
         {kStart, kRfOff, kRfOn, kSwitch, kTransparentPolling, kEnd, kPn532Polling, kDirectPolling}},
        {"one that refuses the switch", "Reader 0", Direct(S::kSwitchRefused), Dialect::kDirect,
         {kStart, kRfOff, kRfOn, kSwitch, kEnd, kPn532Polling, kDirectPolling}},
        {"a PaSoRi under another name", "Reader 0", SonyStorageCard(S::kNoFelica, true), Dialect::kStorageCard,
         {kStart, kRfOff, kRfOn, kSwitch, kTransparentPolling, kEnd, kPn532Polling, kDirectPolling, kGetIdm,
          kGetPmm}},
    };
    // A fresh Conversed for each case, so no dialect, sent list or reconnect count carries over.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conversed done;
        Begin(done, c.name, c.reader);
        // The error pair is printed so a failing case shows why the Begin failed.
        ASSERT_TRUE(done.outcome.Ok()) << done.outcome.error.first << "," << done.outcome.error.second;
        EXPECT_EQ(done.conversation.Current(), c.dialect);
        EXPECT_EQ(done.port.sent, c.sent);
        EXPECT_EQ(Bytes(done.card.idm, done.card.idm + 8), kIdm);
        EXPECT_EQ(Bytes(done.card.pmm, done.card.pmm + 8), kPmm);
        // None of these readers fails a transmit, so none needs a reconnect.
        EXPECT_EQ(done.port.reconnects, 0);
        // The later polling of the card: one command.
        done.port.sent.clear();
        CardId again = {};
        // Bytes 2 and 3 of kPolling are FF FF; once the dialect is found, a polling is a single
        // command whatever it is.
        EXPECT_TRUE(done.conversation.Poll(done.port, kPolling.data() + 2, 0, &again).Ok());
        EXPECT_EQ(done.port.sent.size(), 1u);
        EXPECT_EQ(Bytes(again.idm, again.idm + 8), kIdm);
    }
}

TEST_F(Conversation, TheRcs300GetsTheTimerInEveryExchangeAndTheRfFieldCycledWithPauses) {
    Conversed done;
    Begin(done, "Reader 0", Rcs300());
    ASSERT_TRUE(done.outcome.Ok());
    // The expected pauses come from the RF cycle: two of them, 40 to 60 ms in all.
    EXPECT_EQ(test_sleep::Asked().count, 2);
    EXPECT_GE(test_sleep::Asked().total_ms, 40u);
    EXPECT_LE(test_sleep::Asked().total_ms, 60u);
    done.port.sent.clear();
    Bytes blocks(16 * 3);
    const uint8_t service[2] = {0x8B, 0x00};
    // Three two-byte elements 80 n, for blocks 0, 1 and 2.
    const uint8_t list[] = {0x80, 0, 0x80, 1, 0x80, 2};
    // The destination, no blocks done yet, and empty flags.
    pcsc::ReadProgress progress = {blocks.data(), 0, {}};
    ASSERT_TRUE(done.conversation.Read(done.port, {kIdm.data(), 1, service, 3, list}, &progress).Ok());
    EXPECT_EQ(progress.done, 3);
    ASSERT_EQ(done.port.sent.size(), 1u);
    // Lc 0x1D is 29: seven timer bytes, then 95 and 14, then a 20-byte frame. The frame is 1
    // length + 1 code + 8 IDm + 1 + 2 service + 1 count + 6 list, so its length byte is also 0x14.
    EXPECT_TRUE(Starts(done.port.sent[0], {0xFF, 0xC2, 0x00, 0x01, 0x1D, 0x5F, 0x46, 0x04, 0xA0, 0x86, 0x01, 0x00,
                                           0x95, 0x14, 0x14, 0x06}));
    EXPECT_EQ(blocks, Concat({Bytes(16, 0), Bytes(16, 1), Bytes(16, 2)}));
}

TEST_F(Conversation, AFailureBeforeAPollingIsAnsweredTriesTheNextDialect) {
    // Sony's driver fails FF C2 in the transmit itself: connected to again,
    // then each dialect in turn until the storage card's Get Data.
    {
        Conversed done;
        Begin(done, "Reader 0", SonyStorageCard(Reader::Session::kTransmitFails, false));
        ASSERT_TRUE(done.outcome.Ok());
        EXPECT_EQ(done.conversation.Current(), Dialect::kStorageCard);
        // The FF C2 start fails in the transmit, so one reconnect comes before the PN532 probe.
        EXPECT_EQ(done.port.reconnects, 1);
        // Only the start goes out in the transparent dialect; PN532 and direct are refused, and
        // Get Data ends it.
        EXPECT_EQ(done.port.sent, (std::vector<Bytes>{kStart, kPn532Polling, kDirectPolling, kGetIdm, kGetPmm}));
    }
    // An RC-S300-like reader whose card stays silent to the transparent
    // polling, which answers Get Data: the session ended, read as a
    // storage card.
    {
        Reader silent = Rcs300();
        silent.needs_rf_cycle = false;
        silent.card.max_blocks = 0;
        Conversed done;
        Reader never = silent;
        // The lambda keeps its own mutable Reader copy, so session state carries from call to
        // call.
        done.port.respond = [never](const Bytes& apdu) mutable {
            // Every transparent exchange gets 64 01 on object 2; session commands still go to the
            // Reader.
            if (Starts(apdu, {0xFF, 0xC2, 0x00, 0x01})) return Reply{0, {0xC0, 0x03, 0x02, 0x64, 0x01, 0x90, 0x00}};
            return never(apdu);
        };
        done.outcome = done.conversation.Begin(done.port, "Reader 0", &done.card);
        ASSERT_TRUE(done.outcome.Ok());
        EXPECT_EQ(done.conversation.Current(), Dialect::kStorageCard);
        // Start, RF off, RF on, switch and the silent polling come first, so the end of the
        // session is the sixth command.
        EXPECT_EQ(done.port.sent[5], kEnd);
    }
    // A malformed polling answer through direct transmit: not taken for the
    // dialect; the storage card reads.
    {
        Conversed done;
        Reader reader = SonyStorageCard(Reader::Session::kNone, false);
        done.port.respond = [reader](const Bytes& apdu) mutable {
            // A three-byte polling answer cannot hold an IDm and PMm, so direct is not taken and
            // Get Data follows.
            if (apdu == kDirectPolling) return Ok({0x12, 0x01, 0x00});
            return reader(apdu);
        };
        done.outcome = done.conversation.Begin(done.port, "Reader 0", &done.card);
        ASSERT_TRUE(done.outcome.Ok());
        EXPECT_EQ(done.conversation.Current(), Dialect::kStorageCard);
    }
}

TEST_F(Conversation, WhenNoDialectIsFoundTheFailureSaysWhy) {
    struct Case {
        const char* what;
        std::function<Reply(const Bytes&)> respond;
        pcsc::Error error;
        bool lost;
        size_t sent;
    } cases[] = {
        // The first dialect the reader spoke, and why no polling came through.
        {"silent in a session, refused elsewhere",
         [](const Bytes& apdu) {
             // The exchange is silent while session commands succeed: nine commands, the six of
             // the session and then PN532, direct and Get IDm. The reported reason is the silence.
             if (Starts(apdu, {0xFF, 0xC2, 0x00, 0x01})) return Reply{0, {0xC0, 0x03, 0x02, 0x64, 0x01, 0x90, 0x00}};
             if (Starts(apdu, {0xFF, 0xC2})) return Reply{0, kSessionOk};
             return Sw(0x6A, 0x81);
         },
         {pcsc::kCardSilent, 0}, false, 9},
        {"refused everywhere", [](const Bytes&) { return Sw(0x6A, 0x81); }, {pcsc::kNoDialect, 0}, false, 4},
        {"every transmit fails", [](const Bytes&) { return Reply{kTransmitFailed, {}}; },
         {pcsc::kPcscFailed, 0x16}, false, 4},
        // The card left: nothing more is sent.
        {"the card leaves at the second command",
         [](const Bytes& apdu) {
             // Only the start succeeds; the RF off then reports removal, so two commands in all.
             if (apdu == kStart) return Reply{0, kSessionOk};
             return Reply{kRemoved, {}};
         },
         {pcsc::kCardRemoved, 0x69}, true, 2},
        {"the reader breaks the exchange off", [](const Bytes&) { return Reply{0, {}}; }, {pcsc::kCardRemoved, 0},
         true, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conversed done;
        done.port.respond = c.respond;
        done.outcome = done.conversation.Begin(done.port, "Reader 0", &done.card);
        EXPECT_EQ(done.outcome.error.first, c.error.first);
        EXPECT_EQ(done.outcome.error.second, c.error.second);
        EXPECT_EQ(done.outcome.lost, c.lost);
        EXPECT_EQ(done.port.sent.size(), c.sent);
        // A failed Begin leaves no dialect chosen.
        EXPECT_EQ(done.conversation.Current(), Dialect::kNone);
    }
}

// Twenty blocks of one service, read by a conversation that found its dialect.
struct HistoryRead {
    Conversed done;
    // Filled with 0xEE so a block that was never written shows up in the comparison.
    Bytes blocks = Bytes(16 * 20, 0xEE);
    pcsc::ReadProgress progress = {blocks.data(), 0, {}};
    Outcome outcome = {};

    // Begin's commands are cleared so only the Read's commands are counted.
    HistoryRead(const char* name, Reader reader) {
        Begin(done, name, reader);
        EXPECT_TRUE(done.outcome.Ok());
        done.port.sent.clear();
    }
    // Twenty elements 80 n of one service. progress is reset each call, so a second Read writes
    // from block 0 again.
    void Read() {
        static const uint8_t service[2] = {0x0F, 0x09};
        uint8_t list[40];
        for (uint8_t n = 0; n < 20; ++n) {
            list[2 * n] = 0x80;
            list[2 * n + 1] = n;
        }
        progress = {blocks.data(), 0, {}};
        outcome = done.conversation.Read(done.port, {kIdm.data(), 1, service, 20, list}, &progress);
    }
    Bytes Expected() const {
        Bytes all;
        for (uint8_t n = 0; n < 20; ++n) all.insert(all.end(), 16, n);
        return all;
    }
    // How many sent APDUs begin with head.
    size_t Count(const Bytes& head) const {
        return static_cast<size_t>(std::count_if(done.port.sent.begin(), done.port.sent.end(),
                                                 [&](const Bytes& apdu) { return Starts(apdu, head); }));
    }
};

TEST_F(Conversation, SonysMultiBlockReadBinaryIsTriedOnceAConnectionAndRemembered) {
    const Bytes read_binary_blocks = {0xFF, 0xB0, 0x80};
    const Bytes read_binary_one = {0xFF, 0xB0, 0x00};
    const Bytes select = {0xFF, 0xA4, 0x00, 0x01, 0x02, 0x0F, 0x09};
    {
        SCOPED_TRACE("a reader that takes it: 12 and 8");
        // Twelve blocks, then the remaining eight.
        HistoryRead history("SONY FeliCa Port/PaSoRi 4.0 0", SonyStorageCard(Reader::Session::kNone, true));
        history.Read();
        ASSERT_TRUE(history.outcome.Ok());
        EXPECT_EQ(history.blocks, history.Expected());
        // The Select comes first, then two multi-block reads: three commands.
        EXPECT_EQ(history.done.port.sent.front(), select);
        EXPECT_EQ(history.Count(read_binary_blocks), 2u);
        EXPECT_EQ(history.done.port.sent.size(), 3u);
        EXPECT_EQ(history.done.port.sent[1][3], 12);
        EXPECT_EQ(history.done.port.sent[2][3], 8);
        // The data of every block is the card's own, for a masked trace.
        size_t revealed = 0;
        for (const Bytes& bytes : history.done.port.revealed) revealed += bytes.size();
        // The IDm and PMm from Begin (8 + 8) plus twenty blocks of 16 (320); revealed is not
        // cleared after Begin.
        EXPECT_EQ(revealed, 8u + 8u + 320u);
    }
    {
        SCOPED_TRACE("a reader that refuses it: one block a command, remembered");
        HistoryRead history("SONY FeliCa Port/PaSoRi 4.0 0", SonyStorageCard(Reader::Session::kNone, false));
        history.Read();
        ASSERT_TRUE(history.outcome.Ok());
        EXPECT_EQ(history.blocks, history.Expected());
        // The first multi-block read gets 6A 81, then each block is read alone.
        EXPECT_EQ(history.Count(read_binary_blocks), 1u);
        EXPECT_EQ(history.Count(read_binary_one), 20u);
        history.done.port.sent.clear();
        history.Read();
        // The refusal is kept for the connection, so the second Read sends no multi-block read.
        EXPECT_EQ(history.Count(read_binary_blocks), 0u);
        EXPECT_EQ(history.Count(read_binary_one), 20u);
    }
    {
        SCOPED_TRACE("a driver that fails the transmit: connected to again, selected again");
        Reader reader = SonyStorageCard(Reader::Session::kNone, true);
        HistoryRead history("SONY FeliCa Port/PaSoRi 4.0 0", reader);
        // Every multi-block read fails in the transmit; all else goes to the Reader.
        history.done.port.respond = [reader](const Bytes& apdu) mutable {
            if (Starts(apdu, {0xFF, 0xB0, 0x80})) return Reply{kTransmitFailed, {}};
            return reader(apdu);
        };
        history.Read();
        ASSERT_TRUE(history.outcome.Ok());
        EXPECT_EQ(history.blocks, history.Expected());
        EXPECT_EQ(history.done.port.reconnects, 1);
        // The selection does not last across the reconnect, so the service is selected again
        // before the single-block reads.
        EXPECT_EQ(history.Count(select), 2u);
        EXPECT_EQ(history.Count(read_binary_one), 20u);
    }
}

TEST_F(Conversation, FrameReadsAskForFewerBlocksWhenTheCardTakesFewer) {
    Reader reader = Direct();
    reader.card.max_blocks = 8;
    // A direct reader whose card refuses more than eight blocks.
    HistoryRead history("ACS ACR1252 0", reader);
    history.Read();
    ASSERT_TRUE(history.outcome.Ok());
    EXPECT_EQ(history.blocks, history.Expected());
    // 12 refused with A2, then 8, 8 and 4.
    ASSERT_EQ(history.done.port.sent.size(), 4u);
    const size_t counts[] = {12, 8, 8, 4};
    // After the five-byte header, the block count is frame byte 13 for one service.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(history.done.port.sent[i][5 + 13], counts[i]) << i;
    // The count that worked is kept: 8, 8, 4.
    history.done.port.sent.clear();
    history.Read();
    // Eight is kept as the count, so twelve is not tried again: 8, 8, 4.
    EXPECT_EQ(history.done.port.sent.size(), 3u);
}

// A card of three systems, each with an IDm of its own: a transit system
// (0003), the common area (FE00) and a FeliCa Lite-S-like one (88B4).
const Bytes kTransitIdm = {0x01, 0x2E, 0x4C, 0x10, 0x22, 0x33, 0x44, 0x55};
const Bytes kCommonIdm = {0x02, 0x2E, 0x4C, 0x10, 0x22, 0x33, 0x44, 0x55};
const Bytes kLiteIdm = {0x03, 0x2E, 0x4C, 0x10, 0x22, 0x33, 0x44, 0x55};

// Order matters: FF FF gets the first system, the transit one.
Card ThreeSystems() {
    Card card;
    card.systems = {{0x0003, kTransitIdm}, {0xFE00, kCommonIdm}, {0x88B4, kLiteIdm}};
    return card;
}

TEST_F(Conversation, RawFrameDialectsPollTheSystemCodeAskedFor) {
    const Bytes pn532 = {0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01};
    const Bytes direct = {0xFF, 0x00, 0x00, 0x00, 0x06};
    const Bytes transparent = {0xFF, 0xC2, 0x00, 0x01, 0x0F, 0x5F, 0x46, 0x04, 0xA0, 0x86, 0x01, 0x00, 0x95, 0x06};
    // Each dialect's wrapping; the polling frame follows it directly.
    const struct {
        const char* name;
        Reader reader;
        Bytes head;  // the dialect's wrapping, before the frame
    } readers[] = {
        {"ACS ACR122U PICC Interface 0", Pn532(), pn532},
        {"ACS ACR1252 0", Direct(), direct},
        {"Reader 0", Rcs300(), transparent},
    };
    // Codes with the frame expected for each, and the IDm expected back.
    const struct {
        uint8_t code[2];
        Bytes frame;
        Bytes idm;  // empty: the card has no such system
    } codes[] = {
        {{0xFF, 0xFF}, {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}, kTransitIdm},
        {{0x00, 0x03}, {0x06, 0x00, 0x00, 0x03, 0x00, 0x00}, kTransitIdm},
        {{0xFE, 0x00}, {0x06, 0x00, 0xFE, 0x00, 0x00, 0x00}, kCommonIdm},
        {{0x88, 0xB4}, {0x06, 0x00, 0x88, 0xB4, 0x00, 0x00}, kLiteIdm},
        {{0x12, 0xFC}, {0x06, 0x00, 0x12, 0xFC, 0x00, 0x00}, {}},
    };
    for (const auto& r : readers) {
        Reader reader = r.reader;
        reader.card = ThreeSystems();
        Conversed done;
        Begin(done, r.name, reader);
        ASSERT_TRUE(done.outcome.Ok()) << r.name;
        for (const auto& c : codes) {
            SCOPED_TRACE(std::string(r.name) + ", system " + std::to_string(c.code[0] << 8 | c.code[1]));
            done.port.sent.clear();
            CardId card = {};
            const Outcome polled = done.conversation.Poll(done.port, c.code, 0, &card);
            // Whatever the code, exactly one polling is sent, with the code in frame bytes 2 and
            // 3.
            EXPECT_EQ(done.port.sent, std::vector<Bytes>{Concat({r.head, c.frame})});
            if (c.idm.empty()) {
                EXPECT_EQ(polled.error.first, pcsc::kCardSilent);
                // A missing system is silence, not a lost card.
                EXPECT_FALSE(polled.lost);
            } else {
                ASSERT_TRUE(polled.Ok()) << polled.error.first << "," << polled.error.second;
                EXPECT_EQ(Bytes(card.idm, card.idm + 8), c.idm);
            }
        }
    }
}

TEST_F(Conversation, APhoneSilentToEverySystemIsFoundByTheCodeAskedFor) {
    // Polled with FF FF it opens its wallet; polled with 0003 it answers
    // with the transit card's IDm.
    Card phone;
    phone.systems = {{0x0003, kTransitIdm}, {0xFE00, kCommonIdm}};
    // FF FF is ignored even though both systems would fit it.
    phone.ignores_wildcard = true;
    const Bytes any = {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    const Bytes transit = {0x06, 0x00, 0x00, 0x03, 0x00, 0x00};
    const Bytes pn532 = {0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01};
    const Bytes direct = {0xFF, 0x00, 0x00, 0x00, 0x06};
    const struct {
        const char* name;
        Reader reader;
        Dialect dialect;
        std::vector<Bytes> pollings;  // the probe's, last sent
    } cases[] = {
        {"ACS ACR122U PICC Interface 0", Pn532(), Dialect::kPn532, {Concat({pn532, any}), Concat({pn532, transit})}},
        {"ACS ACR1252 0", Direct(), Dialect::kDirect, {Concat({direct, any}), Concat({direct, transit})}},
    };
    const uint8_t code[2] = {0x00, 0x03};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader = c.reader;
        reader.card = phone;
        Conversed done;
        done.port.respond = reader;
        // The code passed to Begin is polled after FF FF goes unanswered.
        done.outcome = done.conversation.Begin(done.port, c.name, &done.card, code);
        ASSERT_TRUE(done.outcome.Ok()) << done.outcome.error.first << "," << done.outcome.error.second;
        EXPECT_EQ(done.conversation.Current(), c.dialect);
        // The probe's FF FF polling, then the one with 00 03.
        EXPECT_EQ(done.port.sent, c.pollings);
        EXPECT_EQ(Bytes(done.card.idm, done.card.idm + 8), kTransitIdm);
        // Probed gives the code whose polling answered: here 00 03, not FF FF.
        EXPECT_EQ(Bytes(done.conversation.Probed(), done.conversation.Probed() + 2), (Bytes{0x00, 0x03}));
    }
    // The RC-S300 in its session: the same, and only one polling answered
    // where the card answers every system.
    {
        Reader reader = Rcs300();
        reader.card = phone;
        Conversed done;
        done.port.respond = reader;
        done.outcome = done.conversation.Begin(done.port, "Reader 0", &done.card, code);
        ASSERT_TRUE(done.outcome.Ok());
        EXPECT_EQ(done.conversation.Current(), Dialect::kTransparent);
        EXPECT_EQ(Bytes(done.card.idm, done.card.idm + 8), kTransitIdm);
        // Start, RF off, RF on, switch, the silent FF FF polling and the 00 03 polling.
        ASSERT_EQ(done.port.sent.size(), 6u);
        EXPECT_EQ(done.port.sent[5].back(), 0x00);
        // The last six bytes of the last command are the 00 03 polling frame.
        EXPECT_EQ(Bytes(done.port.sent[5].end() - 6, done.port.sent[5].end()), transit);
    }
    {
        Reader reader = Rcs300();
        // A card that answers FF FF needs no second polling: five commands, and FF FF is what
        // Probed gives.
        reader.card = ThreeSystems();
        Conversed done;
        done.port.respond = reader;
        done.outcome = done.conversation.Begin(done.port, "Reader 0", &done.card, code);
        ASSERT_TRUE(done.outcome.Ok());
        EXPECT_EQ(done.port.sent.size(), 5u);
        EXPECT_EQ(Bytes(done.conversation.Probed(), done.conversation.Probed() + 2), (Bytes{0xFF, 0xFF}));
    }
}

TEST_F(Conversation, ASonyReaderPollsASystemCodeThroughItsPassThroughOrSaysItCannot) {
    using P = Reader::PassThrough;
    const uint8_t lite[2] = {0x88, 0xB4};
    const uint8_t any[2] = {0xFF, 0xFF};
    // Lc 06: the bare polling frame of 88 B4.
    const Bytes through = {0xFF, 0xFE, 0x01, 0x00, 0x06, 0x06, 0x00, 0x88, 0xB4, 0x00, 0x00};
    const struct {
        const char* what;
        P pass_through;
        pcsc::Error error;
        int reconnects;
        // What a second polling of the code sends: nothing once refused.
        std::vector<Bytes> again;
    } cases[] = {
        {"refused with a status word", P::kRefused, {pcsc::kNoSystemPolling, 0x81}, 0, {}},
        {"failed in the transmit", P::kTransmitFails, {pcsc::kNoSystemPolling, 0}, 1, {}},
        {"90 00 alone: not shown to pass frames, asked again", P::kEmpty, {pcsc::kNoSystemPolling, 0}, 0, {through}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reader reader = SonyStorageCard(Reader::Session::kNone, true);
        reader.card = ThreeSystems();
        reader.pass_through = c.pass_through;
        Conversed done;
        Begin(done, "SONY FeliCa Port/PaSoRi 4.0 0", reader);
        ASSERT_TRUE(done.outcome.Ok());
        done.port.sent.clear();
        CardId card = {};
        Outcome polled = done.conversation.Poll(done.port, lite, 0, &card);
        EXPECT_EQ(polled.error.first, c.error.first);
        EXPECT_EQ(polled.error.second, c.error.second);
        EXPECT_FALSE(polled.lost);
        EXPECT_EQ(done.port.sent, std::vector<Bytes>{through});
        EXPECT_EQ(done.port.reconnects, c.reconnects);
        done.port.sent.clear();
        polled = done.conversation.Poll(done.port, lite, 0, &card);
        EXPECT_EQ(polled.error.first, pcsc::kNoSystemPolling);
        // Refused or failed pass-through is remembered: the second polling sends nothing.
        EXPECT_EQ(done.port.sent, c.again);
        // Every system, as the reader polls by itself, still works.
        done.port.sent.clear();
        ASSERT_TRUE(done.conversation.Poll(done.port, any, 0, &card).Ok());
        // FF FF is polled with Get IDm alone, whatever became of the pass-through.
        EXPECT_EQ(done.port.sent, (std::vector<Bytes>{{0xFF, 0xCA, 0x00, 0x00, 0x00}}));
    }
    {
        SCOPED_TRACE("taken: the system's IDm, and the card's Reads through it until a polling of FF FF");
        Reader reader = SonyStorageCard(Reader::Session::kNone, true);
        reader.card = ThreeSystems();
        reader.pass_through = P::kTakes;
        Conversed done;
        Begin(done, "SONY FeliCa Port/PaSoRi 4.0 0", reader);
        ASSERT_TRUE(done.outcome.Ok());
        done.port.sent.clear();
        CardId card = {};
        ASSERT_TRUE(done.conversation.Poll(done.port, lite, 0, &card).Ok());
        EXPECT_EQ(done.port.sent, std::vector<Bytes>{through});
        EXPECT_EQ(Bytes(card.idm, card.idm + 8), kLiteIdm);
        done.port.sent.clear();
        const uint8_t service[2] = {0x0B, 0x00};
        const uint8_t list[] = {0x80, 0, 0x80, 1, 0x80, 2, 0x80, 3};
        Bytes blocks(16 * 4);
        pcsc::ReadProgress progress = {blocks.data(), 0, {}};
        ASSERT_TRUE(done.conversation.Read(done.port, {kLiteIdm.data(), 1, service, 4, list}, &progress).Ok());
        // Lc 0x16 is 22 and the frame length is 0x16 too: 1 + 1 + 8 + 1 + 2 + 1 + 8 list bytes,
        // the command being 06.
        EXPECT_EQ(done.port.sent, std::vector<Bytes>{Concat({{0xFF, 0xFE, 0x01, 0x00, 0x16, 0x16, 0x06}, kLiteIdm,
                                                             {0x01, 0x0B, 0x00, 0x04, 0x80, 0x00, 0x80, 0x01, 0x80,
                                                              0x02, 0x80, 0x03}})});
        EXPECT_EQ(blocks, Concat({Bytes(16, 0), Bytes(16, 1), Bytes(16, 2), Bytes(16, 3)}));
        // A system the card lacks, once the pass-through has worked: the
        // card's silence.
        done.port.sent.clear();
        const uint8_t missing[2] = {0x12, 0xFC};
        // One pass-through polling that gets no answer: silence, and no fall back.
        EXPECT_EQ(done.conversation.Poll(done.port, missing, 0, &card).error.first, pcsc::kCardSilent);
        EXPECT_EQ(done.port.sent.size(), 1u);
        // FF FF: the reader's own polling, and Reads as a storage card.
        ASSERT_TRUE(done.conversation.Poll(done.port, any, 0, &card).Ok());
        done.port.sent.clear();
        progress = {blocks.data(), 0, {}};
        ASSERT_TRUE(done.conversation.Read(done.port, {kIdm.data(), 1, service, 4, list}, &progress).Ok());
        // After FF FF, Reads go back to Select and multi-block Read Binary.
        EXPECT_EQ(done.port.sent.front(), (Bytes{0xFF, 0xA4, 0x00, 0x01, 0x02, 0x0B, 0x00}));
        EXPECT_TRUE(Starts(done.port.sent.back(), {0xFF, 0xB0, 0x80, 0x04}));
    }
}

TEST_F(Conversation, ACardThatRefusesEvenOneBlockGivesItsStatusFlags) {
    // 3 blocks asked, refused with A2, then 2 and 1: the flags reach the caller.
    Reader reader = Direct();
    // With max_blocks 0, every count, even one, is refused with A2.
    reader.card.max_blocks = 0;
    Conversed done;
    Begin(done, "ACS ACR1252 0", reader);
    ASSERT_TRUE(done.outcome.Ok());
    done.port.sent.clear();
    const uint8_t service[2] = {0x0B, 0x00};
    const uint8_t list[] = {0x80, 0, 0x80, 1, 0x80, 2};
    Bytes blocks(16 * 3);
    pcsc::ReadProgress progress = {blocks.data(), 0, {}};
    const Outcome read = done.conversation.Read(done.port, {kIdm.data(), 1, service, 3, list}, &progress);
    // The final refusal's second flag, A2, is the error's detail.
    EXPECT_EQ(read.error.first, pcsc::kCardRefused);
    EXPECT_EQ(read.error.second, 0xA2);
    EXPECT_EQ(progress.flags[0], 0x01);
    EXPECT_EQ(progress.flags[1], 0xA2);
    // No block was read, so done stays 0.
    EXPECT_EQ(progress.done, 0);
    ASSERT_EQ(done.port.sent.size(), 3u);
    // The block count sits at byte 18, after the five-byte header and 13 frame bytes: 3, then 2,
    // then 1.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(done.port.sent[i][5 + 13], 3 - i) << i;
}

}  // namespace
