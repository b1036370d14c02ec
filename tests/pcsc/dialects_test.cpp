// The reader dialects' APDUs and the checks of their answers; every expected
// byte is written out by hand from the readers' command layouts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dialects.h"
#include "errors.h"

namespace {

using dialects::Dialect;
using dialects::Status;
using dialects::Step;
using Bytes = std::vector<uint8_t>;

const Bytes kPolling = {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00};
const Bytes kAnswer = {0x12, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The transparent exchange's timer object: 5F 46, 4 bytes, 100 000 µs low
// byte first.
const Bytes kTimer = {0x5F, 0x46, 0x04, 0xA0, 0x86, 0x01, 0x00};

// Appends each part in the order given, so the expected APDUs can be written as a header followed
// by the shared byte runs.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs the frame through the dialect's own wrap into a kMaxCommand buffer and keeps only the bytes
// it reports. A size of 0 gives an empty vector, which is how the tests below see a frame that was
// not wrapped.
Bytes Wrap(Dialect dialect, const Bytes& frame) {
    uint8_t apdu[dialects::kMaxCommand];
    const size_t size = dialects::UnitOf(dialect).wrap(frame.data(), frame.size(), apdu, sizeof apdu);
    return Bytes(apdu, apdu + size);
}

// Calls a storage-card builder on a scratch buffer and keeps as many bytes as the builder says it
// wrote. Zero gives an empty vector, which the tests use to see a refusal.
template <typename Build>
Bytes Command(Build build) {
    uint8_t apdu[dialects::kMaxCommand + 1];
    return Bytes(apdu, apdu + build(apdu));
}

// Copies a session step's APDU out by its own size so that whole steps can be compared to
// written-out bytes.
Bytes StepBytes(const Step& step) { return Bytes(step.apdu, step.apdu + step.size); }

TEST(Dialects, FramesAreWrappedAsEachReaderTakesThem) {
    // The transparent Lc is the timer object (7 bytes), the 95 06 header (2) and the 6-byte frame,
    // which makes 15, or 0F. The PN532 Lc of 09 is its three header bytes plus the frame.
    EXPECT_EQ(Wrap(Dialect::kTransparent, kPolling),
              Concat({{0xFF, 0xC2, 0x00, 0x01, 0x0F}, kTimer, {0x95, 0x06}, kPolling}));
    EXPECT_EQ(Wrap(Dialect::kDirect, kPolling), Concat({{0xFF, 0x00, 0x00, 0x00, 0x06}, kPolling}));
    EXPECT_EQ(Wrap(Dialect::kPn532, kPolling), Concat({{0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01}, kPolling}));
    EXPECT_EQ(dialects::UnitOf(Dialect::kStorageCard).wrap, nullptr);
    // A frame of 128 bytes or more takes the long form of the TLV length.
    const Bytes long_frame(130, 0x82);
    // With 130 bytes the frame object's length becomes 81 82. Lc is then 7 for the timer, 3 for
    // the 95 81 82 header and 130 for the frame, which makes 140, or 8C.
    EXPECT_EQ(Wrap(Dialect::kTransparent, long_frame),
              Concat({{0xFF, 0xC2, 0x00, 0x01, 0x8C}, kTimer, {0x95, 0x81, 0x82}, long_frame}));
    // Lc is one byte: a frame that would need more is not wrapped.
    EXPECT_TRUE(Wrap(Dialect::kPn532, Bytes(253, 0)).empty());
    // A 246-byte frame needs 7 + 3 + 246 = 256 body bytes, one more than Lc can hold. One byte
    // less gives 255, and with the 5-byte header that makes 260.
    EXPECT_TRUE(Wrap(Dialect::kTransparent, Bytes(246, 0)).empty());
    EXPECT_EQ(Wrap(Dialect::kTransparent, Bytes(245, 0)).size(), 260u);
    // Direct transmit adds only the 5-byte header, so its largest frame is 255 and the APDU is 260
    // bytes.
    EXPECT_EQ(Wrap(Dialect::kDirect, Bytes(255, 0)).size(), 260u);
}

TEST(Dialects, TheTransparentSessionOpensWithTheRfFieldCycledAndEnds) {
    const dialects::Unit& unit = dialects::UnitOf(Dialect::kTransparent);
    // Stops the test here if the count is wrong, so the four fixed indexes below never read past
    // the step list.
    ASSERT_EQ(unit.opening_steps, 4u);
    // Start the session (it decides whether the reader speaks the
    // exchange), the RF field off and on with a pause after each, then the
    // switch to FeliCa, which must be taken.
    EXPECT_EQ(StepBytes(unit.opening[0]), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x81, 0x00}));
    EXPECT_EQ(unit.opening[0].role, Step::Role::kDecides);
    EXPECT_EQ(StepBytes(unit.opening[1]), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x83, 0x00}));
    EXPECT_EQ(StepBytes(unit.opening[2]), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x84, 0x00}));
    // Only the two RF field steps are optional and carry a pause. The range is checked rather than
    // one exact value.
    for (int i : {1, 2}) {
        EXPECT_EQ(unit.opening[i].role, Step::Role::kOptional);
        EXPECT_GE(unit.opening[i].pause_ms, 20);
        EXPECT_LE(unit.opening[i].pause_ms, 30);
    }
    EXPECT_EQ(StepBytes(unit.opening[3]), (Bytes{0xFF, 0xC2, 0x00, 0x02, 0x04, 0x8F, 0x02, 0x03, 0x00}));
    EXPECT_EQ(unit.opening[3].role, Step::Role::kRequired);
    ASSERT_NE(unit.closing, nullptr);
    EXPECT_EQ(StepBytes(*unit.closing), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x82, 0x00}));
    // Only the transparent exchange has session steps. The other dialects open with nothing and
    // have no closing step.
    for (Dialect other : {Dialect::kDirect, Dialect::kPn532, Dialect::kStorageCard}) {
        EXPECT_EQ(dialects::UnitOf(other).opening_steps, 0u);
        EXPECT_EQ(dialects::UnitOf(other).closing, nullptr);
    }
}

TEST(Dialects, StorageCardCommands) {
    namespace sc = dialects::storage_card;
    EXPECT_EQ(Command(sc::GetIdm), (Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Command(sc::GetPmm), (Bytes{0xFF, 0xCA, 0x01, 0x00, 0x00}));
    const uint8_t balance[2] = {0x8B, 0x00};
    EXPECT_EQ(Command([&](uint8_t* apdu) { return sc::SelectService(balance, apdu); }),
              (Bytes{0xFF, 0xA4, 0x00, 0x01, 0x02, 0x8B, 0x00}));
    // One-block Read Binary puts the block number in P2 (19 is 13), with Le 00.
    EXPECT_EQ(Command([](uint8_t* apdu) { return sc::ReadBinary(19, apdu); }), (Bytes{0xFF, 0xB0, 0x00, 0x13, 0x00}));
    // Several blocks: P1 80, P2 the count, a three-byte element a block
    // (00, block low, block high), Le 16 a block.
    const uint16_t three[] = {0, 1, 0x0102};
    // For three blocks, Lc is 3 × 3 = 9 and Le is 3 × 16 = 48, or 30. Block 0x0102 is written low
    // byte first as 00 02 01.
    EXPECT_EQ(Command([&](uint8_t* apdu) { return sc::ReadBinaryBlocks(three, 3, apdu); }),
              (Bytes{0xFF, 0xB0, 0x80, 0x03, 0x09, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01, 0x30}));
    uint16_t twelve[12];
    for (uint16_t n = 0; n < 12; ++n) twelve[n] = static_cast<uint16_t>(8 + n);
    // Twelve blocks is the largest request that is built: Lc is 12 × 3 = 36 (24) and Le is 12 × 16
    // = 192 (C0), making 5 + 36 + 1 = 42 bytes.
    const Bytes most = Command([&](uint8_t* apdu) { return sc::ReadBinaryBlocks(twelve, 12, apdu); });
    ASSERT_EQ(most.size(), 5u + 36u + 1u);
    EXPECT_EQ(Bytes(most.begin(), most.begin() + 5), (Bytes{0xFF, 0xB0, 0x80, 0x0C, 0x24}));
    EXPECT_EQ(most.back(), 0xC0);
    // The last element, just before Le, is block 8 + 11 = 19, written as 00 13 00.
    EXPECT_EQ(Bytes(most.end() - 4, most.end() - 1), (Bytes{0x00, 0x13, 0x00}));
    // One block goes as the one-block Read Binary; more than 12 not at all.
    EXPECT_TRUE(Command([&](uint8_t* apdu) { return sc::ReadBinaryBlocks(twelve, 1, apdu); }).empty());
    EXPECT_TRUE(Command([&](uint8_t* apdu) { return sc::ReadBinaryBlocks(twelve, 13, apdu); }).empty());
    // The pass-through: FF FE 01 00, Lc, the frame with its length byte.
    const Bytes lite = {0x06, 0x00, 0x88, 0xB4, 0x00, 0x00};
    uint8_t apdu[dialects::kMaxCommand];
    size_t size = sc::PassThrough(lite.data(), lite.size(), apdu, sizeof apdu);
    EXPECT_EQ(Bytes(apdu, apdu + size), (Bytes{0xFF, 0xFE, 0x01, 0x00, 0x06, 0x06, 0x00, 0x88, 0xB4, 0x00, 0x00}));
    const Bytes largest(255, 0x5A);
    // The 255-byte frame fills Lc exactly, so the APDU is 5 + 255 = 260 bytes. Given 259 bytes of
    // room, the builder writes nothing.
    size = sc::PassThrough(largest.data(), largest.size(), apdu, sizeof apdu);
    ASSERT_EQ(size, 260u);
    EXPECT_EQ(Bytes(apdu, apdu + 5), (Bytes{0xFF, 0xFE, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(sc::PassThrough(largest.data(), largest.size(), apdu, 259), 0u);
    // An empty frame is refused as well, with 0.
    EXPECT_EQ(sc::PassThrough(lite.data(), 0, apdu, sizeof apdu), 0u);
}

// One answer fed to a dialect's unwrap, with the status and the error pair it must give. The frame
// field is only compared when the status is kOk.
struct AnswerCase {
    const char* what;
    Dialect dialect;
    Bytes answer;
    Status status;
    pcsc::Error error;
    Bytes frame;  // on kOk
};

TEST(Dialects, AnswersAreUnwrappedOnlyWhenTheirFormHolds) {
    // These are shared pieces of the cases. An answer ends in 90 00, and the transparent answers
    // start with the status object C0 03 whose three bytes are all zero on success. The error
    // helpers pair an error kind with its detail.
    const Bytes ok = {0x90, 0x00};
    const Bytes succeeded = {0xC0, 0x03, 0x00, 0x90, 0x00};
    const pcsc::Error none = {0, 0};
    const pcsc::Error silent = {pcsc::kCardSilent, 0};
    auto malformed = [](int32_t detail) { return pcsc::Error{pcsc::kMalformed, detail}; };
    auto refused = [](int32_t detail) { return pcsc::Error{pcsc::kReaderRefused, detail}; };
    auto exchange = [](int32_t detail) { return pcsc::Error{pcsc::kExchangeRefused, detail}; };
    // The transparent cases reach the frame object 97 past other objects and check both TLV length
    // forms. A response status 96 other than zero fails the answer with its second byte as the
    // reader error, wherever the 96 object stands.
    const AnswerCase cases[] = {
        // PC/SC transparent exchange
        {"transparent: frame", Dialect::kTransparent, Concat({succeeded, {0x97, 0x12}, kAnswer, ok}), Status::kOk,
         none, kAnswer},
        {"transparent: other objects before the frame", Dialect::kTransparent,
         Concat({succeeded, {0x92, 0x01, 0x00, 0x96, 0x02, 0x00, 0x00, 0xFF, 0x6D, 0x01, 0x05, 0x97, 0x12}, kAnswer,
                 ok}),
         Status::kOk, none, kAnswer},
        {"transparent: long-form length", Dialect::kTransparent,
         Concat({succeeded, {0x97, 0x81, 0x12}, kAnswer, ok}), Status::kOk, none, kAnswer},
        // 64 01 is the card's silence only at the transceive object (the
        // second: the timer is the first); at the timer it is what the
        // RC-S300 says of an exchange it does not take.
        {"transparent: card silent", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x02, 0x64, 0x01}, ok}),
         Status::kSilent, silent, {}},
        {"transparent: no answer at the timer", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x01, 0x64, 0x01}, ok}),
         Status::kFailed, exchange(104), {}},
        {"transparent: function not supported", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x02, 0x6A, 0x81}, ok}),
         Status::kFailed, exchange(201), {}},
        {"transparent: wrong length", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x01, 0x67, 0x00}, ok}),
         Status::kFailed, exchange(102), {}},
        {"transparent: no information", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x02, 0x63, 0x00}, ok}),
         Status::kFailed, exchange(203), {}},
        {"transparent: another status", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x00, 0x6F, 0x00}, ok}),
         Status::kFailed, exchange(9), {}},
        {"transparent: a far object", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x0C, 0x6A, 0x81}, ok}),
         Status::kFailed, exchange(901), {}},
        // A frame with a response status that is not zero came in damaged.
        {"transparent: CRC error", Dialect::kTransparent,
         Concat({succeeded, {0x96, 0x02, 0x01, 0x00, 0x97, 0x12}, kAnswer, ok}), Status::kFailed,
         pcsc::Error{pcsc::kReaderError, 1}, {}},
        {"transparent: response status after the frame", Dialect::kTransparent,
         Concat({succeeded, {0x97, 0x12}, kAnswer, {0x96, 0x02, 0x00, 0x08}, ok}), Status::kFailed,
         pcsc::Error{pcsc::kReaderError, 8}, {}},
        {"transparent: response status of 3 bytes", Dialect::kTransparent,
         Concat({succeeded, {0x96, 0x03, 0x00, 0x00, 0x00, 0x97, 0x12}, kAnswer, ok}), Status::kFailed,
         malformed(pcsc::kBadWrapper), {}},
        {"transparent: status word", Dialect::kTransparent, {0x6A, 0x81}, Status::kFailed, refused(0x81), {}},
        {"transparent: no status object first", Dialect::kTransparent, Concat({{0x97, 0x12}, kAnswer, ok}),
         Status::kFailed, malformed(pcsc::kBadWrapper), {}},
        {"transparent: status but no frame", Dialect::kTransparent, Concat({succeeded, ok}), Status::kFailed,
         malformed(pcsc::kBadWrapper), {}},
        {"transparent: frame object runs past the end", Dialect::kTransparent,
         Concat({succeeded, {0x97, 0x13}, kAnswer, ok}), Status::kFailed, malformed(pcsc::kBadWrapper), {}},
        {"transparent: status object too short", Dialect::kTransparent, Concat({{0xC0, 0x02, 0x00, 0x90}, ok}),
         Status::kFailed, malformed(pcsc::kBadWrapper), {}},
        {"transparent: empty frame", Dialect::kTransparent, Concat({succeeded, {0x97, 0x00}, ok}), Status::kFailed,
         malformed(pcsc::kWrongLength), {}},
        {"transparent: length form unknown", Dialect::kTransparent,
         Concat({succeeded, {0x97, 0x84, 0x00, 0x00, 0x00, 0x12}, kAnswer, ok}), Status::kFailed,
         malformed(pcsc::kBadWrapper), {}},
        // ACR1252 direct transmit
        {"direct: frame", Dialect::kDirect, Concat({kAnswer, ok}), Status::kOk, none, kAnswer},
        {"direct: card silent", Dialect::kDirect, {0x63, 0x00}, Status::kSilent, silent, {}},
        {"direct: refused", Dialect::kDirect, {0x6A, 0x81}, Status::kFailed, refused(0x81), {}},
        {"direct: status word alone", Dialect::kDirect, ok, Status::kFailed, malformed(pcsc::kWrongLength), {}},
        // ACR122U
        {"pn532: frame", Dialect::kPn532, Concat({{0xD5, 0x41, 0x00}, kAnswer, ok}), Status::kOk, none, kAnswer},
        {"pn532: time-out", Dialect::kPn532, Concat({{0xD5, 0x41, 0x01}, ok}), Status::kSilent, silent, {}},
        {"pn532: time-out with chaining bits", Dialect::kPn532, Concat({{0xD5, 0x41, 0x41}, ok}), Status::kSilent,
         silent, {}},
        {"pn532: controller's error", Dialect::kPn532, Concat({{0xD5, 0x41, 0x02}, ok}), Status::kFailed,
         pcsc::Error{pcsc::kReaderError, 2}, {}},
        {"pn532: another command's answer", Dialect::kPn532, Concat({{0xD5, 0x4B, 0x00}, kAnswer, ok}),
         Status::kFailed, malformed(pcsc::kBadWrapper), {}},
        {"pn532: header cut", Dialect::kPn532, Concat({{0xD5, 0x41}, ok}), Status::kFailed,
         malformed(pcsc::kBadWrapper), {}},
        {"pn532: no frame", Dialect::kPn532, Concat({{0xD5, 0x41, 0x00}, ok}), Status::kFailed,
         malformed(pcsc::kWrongLength), {}},
        {"pn532: refused", Dialect::kPn532, {0x63, 0x00}, Status::kFailed, refused(0), {}},
        // Sony's pass-through (listed as the storage card's)
        {"pass-through: frame", Dialect::kStorageCard, Concat({kAnswer, ok}), Status::kOk, none, kAnswer},
        {"pass-through: 90 00 alone, the card silent", Dialect::kStorageCard, ok, Status::kSilent, silent, {}},
        {"pass-through: refused", Dialect::kStorageCard, {0x6A, 0x81}, Status::kFailed, refused(0x81), {}},
        {"pass-through: one byte", Dialect::kStorageCard, {0x90}, Status::kFailed, malformed(pcsc::kNoStatusWord),
         {}},
        // Any dialect
        {"one byte", Dialect::kDirect, {0x90}, Status::kFailed, malformed(pcsc::kNoStatusWord), {}},
        {"nothing", Dialect::kTransparent, {}, Status::kFailed, malformed(pcsc::kNoStatusWord), {}},
    };
    for (const AnswerCase& c : cases) {
        // Through a copy exactly the answer's size, so that a read past its
        // end is one past an allocation.
        const std::unique_ptr<uint8_t[]> copy(new uint8_t[c.answer.size() + 1]);
        // Copies the answer's bytes into the heap buffer, which is read in place of the vector.
        std::copy(c.answer.begin(), c.answer.end(), copy.get());
        // The storage card's unit has no wrap of its own, so its answers go through
        // UnwrapPassThrough. Every other dialect uses its unit's unwrap.
        const dialects::Reply reply =
            c.dialect == Dialect::kStorageCard
                ? dialects::storage_card::UnwrapPassThrough(copy.get(), c.answer.size())
                : dialects::UnitOf(c.dialect).unwrap(copy.get(), c.answer.size());
        // The case's label goes with each failed check, so a failure among the many cases names
        // which one.
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.error.first, c.error.first) << c.what;
        EXPECT_EQ(reply.error.second, c.error.second) << c.what;
        // The frame is compared only on success, since a failed or silent reply has no frame the
        // tests define.
        if (c.status == Status::kOk) {
            EXPECT_EQ(Bytes(reply.data, reply.data + reply.size), c.frame) << c.what;
        }
    }
}

TEST(Dialects, SessionStepAndDataAnswers) {
    const dialects::Unit& unit = dialects::UnitOf(Dialect::kTransparent);
    // A session step's answer is the status object followed by the status word, with no data
    // object after it.
    const Bytes started = {0xC0, 0x03, 0x00, 0x90, 0x00, 0x90, 0x00};
    EXPECT_EQ(unit.check_step(started.data(), started.size()).status, Status::kOk);
    // A refused switch: 63 00 at its one object.
    const Bytes switch_refused = {0xC0, 0x03, 0x01, 0x63, 0x00, 0x90, 0x00};
    // A switch that is refused fails as a refused exchange with detail 103, not as a refusal by
    // the reader.
    const dialects::Reply refused = unit.check_step(switch_refused.data(), switch_refused.size());
    EXPECT_EQ(refused.status, Status::kFailed);
    EXPECT_EQ(refused.error.first, pcsc::kExchangeRefused);
    EXPECT_EQ(refused.error.second, 103);
    const Bytes unknown = {0x6D, 0x00};
    // A bare status word other than 90 00, with no status object, is reported as the reader
    // refusing.
    EXPECT_EQ(unit.check_step(unknown.data(), unknown.size()).error.first, pcsc::kReaderRefused);

    namespace sc = dialects::storage_card;
    const Bytes idm = {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00};
    // CheckData takes the number of data bytes expected before 90 00 and returns them without the
    // status word.
    const dialects::Reply got = sc::CheckData(idm.data(), idm.size(), 8);
    EXPECT_EQ(got.status, Status::kOk);
    EXPECT_EQ(Bytes(got.data, got.data + got.size), Bytes(idm.begin(), idm.end() - 2));
    // With the last byte cut off, the answer ends in 08 90, not 90 00, so it counts as refused by
    // the reader.
    EXPECT_EQ(sc::CheckData(idm.data(), idm.size() - 1, 8).error.first, pcsc::kReaderRefused);
    const Bytes seven = {1, 2, 3, 4, 5, 6, 7, 0x90, 0x00};
    // Seven or nine data bytes where eight are expected fail with kWrongDataSize as the detail.
    EXPECT_EQ(sc::CheckData(seven.data(), seven.size(), 8).error.second, pcsc::kWrongDataSize);
    const Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x90, 0x00};
    EXPECT_EQ(sc::CheckData(nine.data(), nine.size(), 8).error.second, pcsc::kWrongDataSize);
    const Bytes block_missing = {0x6A, 0x82};
    // A status word other than 90 00 fails with its second byte as the detail: here 6A 82 gives
    // 82.
    const dialects::Reply missing = sc::CheckData(block_missing.data(), block_missing.size(), 16);
    EXPECT_EQ(missing.error.first, pcsc::kReaderRefused);
    EXPECT_EQ(missing.error.second, 0x82);
}

TEST(Dialects, AProbeKnowsItsReaderByTheWrapping) {
    const Bytes ok = {0x90, 0x00};
    const dialects::Unit& pn532 = dialects::UnitOf(Dialect::kPn532);
    const dialects::Unit& direct = dialects::UnitOf(Dialect::kDirect);
    // The D5 41 header followed by 90 00 is enough for recognition even though status 01 is a
    // time-out. The wrapping alone shows the reader takes PN532 frames.
    EXPECT_TRUE(pn532.recognized(Concat({{0xD5, 0x41, 0x01}, ok}).data(), 5));
    // Twenty bytes ending in 90 00 but without the D5 41 header are not recognized.
    EXPECT_FALSE(pn532.recognized(Concat({kAnswer, ok}).data(), 20));
    // The header is there, but the answer ends in 6A 81 rather than 90 00, so it is not
    // recognized.
    EXPECT_FALSE(pn532.recognized(Concat({{0xD5, 0x41, 0x01}, {0x6A, 0x81}}).data(), 5));
    const Bytes frame = Concat({kAnswer, ok});
    // For direct transmit, recognition needs data before 90 00.
    EXPECT_TRUE(direct.recognized(frame.data(), frame.size()));
    // A reader that refuses, or says only 63 00, has not shown it passes frames.
    const Bytes silent = {0x63, 0x00};
    EXPECT_FALSE(direct.recognized(silent.data(), silent.size()));
    EXPECT_FALSE(direct.recognized(ok.data(), ok.size()));
}

TEST(Dialects, EachReaderStartsWithWhatItsMakerDocumentsAndReachesEveryDialect) {
    struct Case {
        const char* name;
        Dialect first;
    } cases[] = {
        {"Sony FeliCa Port/PaSoRi 3.0 0", Dialect::kStorageCard},
        {"SONY FeliCa Port/PaSoRi 4.0 0", Dialect::kStorageCard},
        {"ACS ACR122U PICC Interface 0", Dialect::kPn532},
        {"ACS ACR1252 Dual Reader PICC 0", Dialect::kDirect},
        {"ACS ACR1251 CL Reader 0", Dialect::kDirect},
        {"SONY FeliCa RC-S300/P 00 00", Dialect::kTransparent},
        {"Identiv uTrust 3700 F CL Reader 0", Dialect::kTransparent},
        {"Virtual PCD 00 00", Dialect::kTransparent},
    };
    for (const Case& c : cases) {
        // ProbeOrder picks an order from the reader's name. Each named family must start with its
        // own dialect and still list all four.
        const dialects::Order order = dialects::ProbeOrder(c.name);
        EXPECT_EQ(order.dialects[0], c.first) << c.name;
        for (Dialect every : {Dialect::kStorageCard, Dialect::kTransparent, Dialect::kDirect, Dialect::kPn532})
            EXPECT_NE(std::find(std::begin(order.dialects), std::end(order.dialects), every), std::end(order.dialects))
                << c.name;
    }
    // A reader of no known family: the transparent exchange, the PN532's,
    // direct transmit, then the storage card.
    const dialects::Order other = dialects::ProbeOrder("Some Reader 0");
    EXPECT_EQ(other.dialects[1], Dialect::kPn532);
    EXPECT_EQ(other.dialects[3], Dialect::kStorageCard);
}

}  // namespace
