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
using Bytes = std::vector<uint8_t>;

const Bytes kPolling = {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00};
const Bytes kAnswer = {0x12, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Wrap(Dialect dialect, const Bytes& frame) {
    uint8_t apdu[dialects::kMaxCommand];
    const size_t size = dialects::WrapFrame(dialect, frame.data(), frame.size(), apdu, sizeof apdu);
    return Bytes(apdu, apdu + size);
}

template <typename Build>
Bytes Command(Build build) {
    uint8_t apdu[dialects::kMaxCommand];
    return Bytes(apdu, apdu + build(apdu));
}

TEST(Dialects, FramesAreWrappedAsEachReaderTakesThem) {
    EXPECT_EQ(Wrap(Dialect::kTransparent, kPolling),
              Concat({{0xFF, 0xC2, 0x00, 0x01, 0x08, 0x95, 0x06}, kPolling}));
    EXPECT_EQ(Wrap(Dialect::kDirect, kPolling), Concat({{0xFF, 0x00, 0x00, 0x00, 0x06}, kPolling}));
    EXPECT_EQ(Wrap(Dialect::kPn532, kPolling), Concat({{0xFF, 0x00, 0x00, 0x00, 0x09, 0xD4, 0x40, 0x01}, kPolling}));
    EXPECT_TRUE(Wrap(Dialect::kStorageCard, kPolling).empty());
    // A frame of 128 bytes or more takes the long form of the TLV length.
    const Bytes long_frame(130, 0x82);
    EXPECT_EQ(Wrap(Dialect::kTransparent, long_frame),
              Concat({{0xFF, 0xC2, 0x00, 0x01, 0x85, 0x95, 0x81, 0x82}, long_frame}));
    // Lc is one byte: a frame that would need more is not wrapped.
    EXPECT_TRUE(Wrap(Dialect::kPn532, Bytes(253, 0)).empty());
    EXPECT_EQ(Wrap(Dialect::kDirect, Bytes(255, 0)).size(), 260u);
}

TEST(Dialects, SessionAndStorageCardCommands) {
    EXPECT_EQ(Command(dialects::StartSession), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x81, 0x00}));
    EXPECT_EQ(Command(dialects::EndSession), (Bytes{0xFF, 0xC2, 0x00, 0x00, 0x02, 0x82, 0x00}));
    EXPECT_EQ(Command(dialects::SwitchToFelica), (Bytes{0xFF, 0xC2, 0x00, 0x02, 0x04, 0x8F, 0x02, 0x03, 0x00}));
    EXPECT_EQ(Command(dialects::GetIdm), (Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Command(dialects::GetPmm), (Bytes{0xFF, 0xCA, 0x01, 0x00, 0x00}));
    const uint8_t balance[2] = {0x8B, 0x00};
    EXPECT_EQ(Command([&](uint8_t* apdu) { return dialects::SelectService(balance, apdu); }),
              (Bytes{0xFF, 0xA4, 0x00, 0x01, 0x02, 0x8B, 0x00}));
    EXPECT_EQ(Command([](uint8_t* apdu) { return dialects::ReadBinary(19, apdu); }),
              (Bytes{0xFF, 0xB0, 0x00, 0x13, 0x00}));
}

struct AnswerCase {
    const char* what;
    Dialect dialect;
    Bytes answer;
    Status status;
    int32_t detail;
    Bytes frame;  // on kOk
};

TEST(Dialects, AnswersAreUnwrappedOnlyWhenTheirFormHolds) {
    const Bytes ok = {0x90, 0x00};
    const AnswerCase cases[] = {
        // PC/SC transparent exchange
        {"transparent: frame", Dialect::kTransparent,
         Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x12}, kAnswer, ok}), Status::kOk, 0, kAnswer},
        {"transparent: other objects before the frame", Dialect::kTransparent,
         Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x92, 0x01, 0x00, 0xFF, 0x6D, 0x01, 0x05, 0x97, 0x12}, kAnswer, ok}),
         Status::kOk, 0, kAnswer},
        {"transparent: long-form length", Dialect::kTransparent,
         Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x81, 0x12}, kAnswer, ok}), Status::kOk, 0, kAnswer},
        {"transparent: card silent", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x01, 0x64, 0x01}, ok}),
         Status::kSilent, 0, {}},
        {"transparent: reader's error", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x01, 0x6A, 0x81}, ok}),
         Status::kReaderError, 0x81, {}},
        {"transparent: status word", Dialect::kTransparent, {0x6A, 0x81}, Status::kReaderRefused, 0x81, {}},
        {"transparent: no status object first", Dialect::kTransparent, Concat({{0x97, 0x12}, kAnswer, ok}),
         Status::kMalformed, pcsc::kBadWrapper, {}},
        {"transparent: status but no frame", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x00, 0x90, 0x00}, ok}),
         Status::kMalformed, pcsc::kBadWrapper, {}},
        {"transparent: frame object runs past the end", Dialect::kTransparent,
         Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x13}, kAnswer, ok}), Status::kMalformed, pcsc::kBadWrapper, {}},
        {"transparent: status object too short", Dialect::kTransparent, Concat({{0xC0, 0x02, 0x00, 0x90}, ok}),
         Status::kMalformed, pcsc::kBadWrapper, {}},
        {"transparent: empty frame", Dialect::kTransparent, Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x00}, ok}),
         Status::kMalformed, pcsc::kWrongLength, {}},
        {"transparent: length form unknown", Dialect::kTransparent,
         Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x84, 0x00, 0x00, 0x00, 0x12}, kAnswer, ok}), Status::kMalformed,
         pcsc::kBadWrapper, {}},
        // ACR1252 direct transmit
        {"direct: frame", Dialect::kDirect, Concat({kAnswer, ok}), Status::kOk, 0, kAnswer},
        {"direct: card silent", Dialect::kDirect, {0x63, 0x00}, Status::kSilent, 0, {}},
        {"direct: refused", Dialect::kDirect, {0x6A, 0x81}, Status::kReaderRefused, 0x81, {}},
        {"direct: status word alone", Dialect::kDirect, ok, Status::kMalformed, pcsc::kWrongLength, {}},
        // ACR122U
        {"pn532: frame", Dialect::kPn532, Concat({{0xD5, 0x41, 0x00}, kAnswer, ok}), Status::kOk, 0, kAnswer},
        {"pn532: time-out", Dialect::kPn532, Concat({{0xD5, 0x41, 0x01}, ok}), Status::kSilent, 0, {}},
        {"pn532: controller's error", Dialect::kPn532, Concat({{0xD5, 0x41, 0x02}, ok}), Status::kReaderError, 2, {}},
        {"pn532: another command's answer", Dialect::kPn532, Concat({{0xD5, 0x4B, 0x00}, kAnswer, ok}),
         Status::kMalformed, pcsc::kBadWrapper, {}},
        {"pn532: header cut", Dialect::kPn532, Concat({{0xD5, 0x41}, ok}), Status::kMalformed, pcsc::kBadWrapper, {}},
        {"pn532: no frame", Dialect::kPn532, Concat({{0xD5, 0x41, 0x00}, ok}), Status::kMalformed, pcsc::kWrongLength,
         {}},
        {"pn532: refused", Dialect::kPn532, {0x63, 0x00}, Status::kReaderRefused, 0, {}},
        // Any dialect
        {"one byte", Dialect::kDirect, {0x90}, Status::kMalformed, pcsc::kNoStatusWord, {}},
        {"nothing", Dialect::kTransparent, {}, Status::kMalformed, pcsc::kNoStatusWord, {}},
    };
    for (const AnswerCase& c : cases) {
        // Through a copy exactly the answer's size, so that a read past its
        // end is one past an allocation.
        const std::unique_ptr<uint8_t[]> copy(new uint8_t[c.answer.size() + 1]);
        std::copy(c.answer.begin(), c.answer.end(), copy.get());
        const dialects::Reply reply = dialects::UnwrapFrame(c.dialect, copy.get(), c.answer.size());
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.detail, c.detail) << c.what;
        if (c.status == Status::kOk) {
            EXPECT_EQ(Bytes(reply.data, reply.data + reply.size), c.frame) << c.what;
        }
    }
}

TEST(Dialects, SessionAndDataAnswers) {
    const Bytes started = {0xC0, 0x03, 0x00, 0x90, 0x00, 0x90, 0x00};
    EXPECT_EQ(dialects::CheckSessionAnswer(started.data(), started.size()).status, Status::kOk);
    const Bytes refused = {0xC0, 0x03, 0x01, 0x6A, 0x81, 0x90, 0x00};
    EXPECT_EQ(dialects::CheckSessionAnswer(refused.data(), refused.size()).status, Status::kReaderError);
    const Bytes unknown = {0x6D, 0x00};
    EXPECT_EQ(dialects::CheckSessionAnswer(unknown.data(), unknown.size()).status, Status::kReaderRefused);

    const Bytes idm = {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00};
    const dialects::Reply got = dialects::CheckData(idm.data(), idm.size(), 8);
    EXPECT_EQ(got.status, Status::kOk);
    EXPECT_EQ(Bytes(got.data, got.data + got.size), Bytes(idm.begin(), idm.end() - 2));
    EXPECT_EQ(dialects::CheckData(idm.data(), idm.size() - 1, 8).status, Status::kReaderRefused);
    const Bytes seven = {1, 2, 3, 4, 5, 6, 7, 0x90, 0x00};
    EXPECT_EQ(dialects::CheckData(seven.data(), seven.size(), 8).detail, pcsc::kWrongDataSize);
    const Bytes block_missing = {0x6A, 0x82};
    const dialects::Reply missing = dialects::CheckData(block_missing.data(), block_missing.size(), 16);
    EXPECT_EQ(missing.status, Status::kReaderRefused);
    EXPECT_EQ(missing.detail, 0x82);
}

TEST(Dialects, AProbeKnowsItsReaderByTheWrapping) {
    const Bytes ok = {0x90, 0x00};
    EXPECT_TRUE(dialects::Recognized(Dialect::kPn532, Concat({{0xD5, 0x41, 0x01}, ok}).data(), 5));
    EXPECT_FALSE(dialects::Recognized(Dialect::kPn532, Concat({kAnswer, ok}).data(), 20));
    const Bytes frame = Concat({kAnswer, ok});
    EXPECT_TRUE(dialects::Recognized(Dialect::kDirect, frame.data(), frame.size()));
    // A reader that refuses, or says only 63 00, has not shown it passes frames.
    const Bytes silent = {0x63, 0x00};
    EXPECT_FALSE(dialects::Recognized(Dialect::kDirect, silent.data(), silent.size()));
    EXPECT_FALSE(dialects::Recognized(Dialect::kDirect, ok.data(), ok.size()));
}

}  // namespace
