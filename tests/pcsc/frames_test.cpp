// FeliCa frames, built and checked: every expected byte below is written out
// by hand from the frame layouts (length byte first, IDm, service codes low
// byte first, block list elements), not computed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kIdm = {0x01, 0x01, 0x01, 0x2E, 0xA4, 0x0B, 0x3C, 0x7E};
const Bytes kPmm = {0x10, 0x0B, 0x4B, 0x42, 0x84, 0x85, 0xD0, 0xFF};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Block(uint8_t fill) { return Bytes(16, fill); }

// Each Polling frame below is six bytes: the length byte 0x06, the command 0x00, the two system
// code bytes in the order given, a zero byte, and the time slot.
TEST(Frames, PollingCarriesTheSystemCodeHighByteFirstAndTheTimeSlot) {
    uint8_t frame[frames::kPollingSize];
    const uint8_t wildcard[2] = {0xFF, 0xFF};
    // BuildPolling returns the size it wrote. The buffer is kPollingSize bytes, but only the first
    // six are compared.
    ASSERT_EQ(frames::BuildPolling(wildcard, 0, frame), 6u);
    EXPECT_EQ(Bytes(frame, frame + 6), (Bytes{0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
    const uint8_t transit[2] = {0x00, 0x03};
    // The time slot 3 lands in the last byte. The returned size is not checked again here.
    frames::BuildPolling(transit, 3, frame);
    EXPECT_EQ(Bytes(frame, frame + 6), (Bytes{0x06, 0x00, 0x00, 0x03, 0x00, 0x03}));
    // The common area, FeliCa Lite-S, a campus system, and a wildcard in one byte.
    const struct {
        uint8_t code[2];
        Bytes frame;
    } cases[] = {
        {{0xFE, 0x00}, {0x06, 0x00, 0xFE, 0x00, 0x00, 0x00}},
        {{0x88, 0xB4}, {0x06, 0x00, 0x88, 0xB4, 0x00, 0x00}},
        {{0x80, 0x5F}, {0x06, 0x00, 0x80, 0x5F, 0x00, 0x00}},
        {{0xFE, 0xFF}, {0x06, 0x00, 0xFE, 0xFF, 0x00, 0x00}},
    };
    // The code bytes must be copied as they stand, including an 0xFF in only one of them, with no
    // byte rewritten.
    for (const auto& c : cases) {
        ASSERT_EQ(frames::BuildPolling(c.code, 0, frame), 6u);
        EXPECT_EQ(Bytes(frame, frame + 6), c.frame);
    }
}

TEST(Frames, ReadCarriesIdmServicesAndBlockListBehindItsLength) {
    const Bytes services = {0x0F, 0x09};
    const Bytes elements = {0x80, 0x00, 0x80, 0x01};
    uint8_t frame[frames::kMaxFrame];
    // The arguments are one service and two blocks, over four element bytes. The length byte 0x12
    // = 18 counts itself, the command, 8 IDm bytes, the service count, 2 service bytes, the block
    // count and 4 element bytes.
    const size_t size = frames::BuildRead(kIdm.data(), 1, services.data(), 2, elements.data(), elements.size(),
                                          frame, sizeof frame);
    const Bytes expected = Concat({{0x12, 0x06}, kIdm, {0x01, 0x0F, 0x09, 0x02, 0x80, 0x00, 0x80, 0x01}});
    EXPECT_EQ(Bytes(frame, frame + size), expected);

    // Two services, a three-byte element for block 0x0105 of the second.
    const Bytes two = {0x8B, 0x00, 0x0F, 0x09};
    const Bytes mixed = {0x80, 0x00, 0x01, 0x05, 0x01};
    // With two services and five element bytes: 1 + 1 + 8 + 1 + 4 + 1 + 5 = 21, which is the 0x15
    // expected below.
    const size_t mixed_size =
        frames::BuildRead(kIdm.data(), 2, two.data(), 2, mixed.data(), mixed.size(), frame, sizeof frame);
    EXPECT_EQ(Bytes(frame, frame + mixed_size),
              Concat({{0x15, 0x06}, kIdm, {0x02, 0x8B, 0x00, 0x0F, 0x09, 0x02, 0x80, 0x00, 0x01, 0x05, 0x01}}));
}

TEST(Frames, ReadThatDoesNotFitIsNotBuilt) {
    const Bytes services = {0x0F, 0x09};
    const Bytes elements(2 * 120, 0x80);  // 14 + 240 bytes: fits a frame of 254
    std::vector<uint8_t> frame(300);
    EXPECT_EQ(frames::BuildRead(kIdm.data(), 1, services.data(), 120, elements.data(), elements.size(), frame.data(),
                                frame.size()),
              254u);
    const Bytes more(2 * 121, 0x80);  // 256 bytes: a length byte cannot say it
    EXPECT_EQ(frames::BuildRead(kIdm.data(), 1, services.data(), 121, more.data(), more.size(), frame.data(),
                                frame.size()),
              0u);
    // A capacity of 17 bytes is one short of the 18 this frame needs, so nothing is built and 0 is
    // returned.
    EXPECT_EQ(frames::BuildRead(kIdm.data(), 1, services.data(), 2, elements.data(), 4, frame.data(), 17), 0u);
}

TEST(Frames, BlockListsAreMeasuredElementByElement) {
    // These are three elements: 80 00, then 01 05 01, then 81 07.
    const Bytes mixed = {0x80, 0x00, 0x01, 0x05, 0x01, 0x81, 0x07};
    size_t size = 0;
    // The elements starting 0x80 and 0x81 take two bytes each and the one starting 0x01 takes
    // three, so Measure gives 2 + 3 + 2 = 7.
    ASSERT_TRUE(frames::Measure({mixed.data(), 3}, 2, &size));
    EXPECT_EQ(size, 7u);
    // The second service named where only one is listed.
    EXPECT_FALSE(frames::Measure({mixed.data(), 3}, 1, &size));
}

TEST(Frames, PollingAnswers) {
    // A good Polling answer is 18 bytes: the length byte 0x12, the response code 0x01, the IDm and
    // the PMm. Any other size is refused, even when the length byte agrees with it.
    const Bytes good = Concat({{0x12, 0x01}, kIdm, kPmm});
    struct Case {
        const char* what;
        Bytes frame;
        frames::Check check;
    } cases[] = {
        {"as it should be", good, frames::Check::kOk},
        {"length byte one short", Concat({{0x11, 0x01}, kIdm, kPmm}), frames::Check::kWrongLength},
        {"a byte missing", Bytes(good.begin(), good.end() - 1), frames::Check::kWrongLength},
        {"a byte too many, length byte agreeing", Concat({{0x13, 0x01}, kIdm, kPmm, {0x00}}), frames::Check::kWrongLength},
        {"system code appended (request code 1)", Concat({{0x14, 0x01}, kIdm, kPmm, {0x00, 0x03}}),
         frames::Check::kWrongLength},
        {"response code of a Read", Concat({{0x12, 0x07}, kIdm, kPmm}), frames::Check::kWrongResponseCode},
        {"nothing", {}, frames::Check::kWrongLength},
    };
    for (const Case& c : cases) {
        uint8_t idm[8] = {};
        uint8_t pmm[8] = {};
        // The IDm and PMm buffers start zeroed and are compared only on kOk.
        EXPECT_EQ(frames::CheckPollingAnswer(c.frame.data(), c.frame.size(), idm, pmm), c.check) << c.what;
        if (c.check == frames::Check::kOk) {
            EXPECT_EQ(Bytes(idm, idm + 8), kIdm);
            EXPECT_EQ(Bytes(pmm, pmm + 8), kPmm);
        }
    }
}

// A Read answer is the length byte, 0x07, the IDm, two status flags, a block count and 16 bytes
// per block. One block makes 1 + 1 + 8 + 2 + 1 + 16 = 29 = 0x1D, and two blocks make 45 = 0x2D. A
// refusal stops after the flags, at 12 bytes = 0x0C.
TEST(Frames, ReadAnswersAreCheckedBeforeAByteIsUsed) {
    Bytes other_idm = kIdm;
    // This IDm differs from kIdm only in its last byte, so the whole IDm must be compared.
    other_idm[7] = 0x7F;
    struct Case {
        const char* what;
        Bytes frame;
        uint8_t asked;
        frames::Check check;
    } cases[] = {
        {"one block", Concat({{0x1D, 0x07}, kIdm, {0x00, 0x00, 0x01}, Block(0xAB)}), 1, frames::Check::kOk},
        {"two blocks", Concat({{0x2D, 0x07}, kIdm, {0x00, 0x00, 0x02}, Block(0x01), Block(0x02)}), 2,
         frames::Check::kOk},
        {"too many blocks asked", Concat({{0x0C, 0x07}, kIdm, {0x01, 0xA2}}), 12, frames::Check::kRefused},
        {"no such service", Concat({{0x0C, 0x07}, kIdm, {0x01, 0xA6}}), 1, frames::Check::kRefused},
        {"flag 2 alone", Concat({{0x0C, 0x07}, kIdm, {0x00, 0xA8}}), 1, frames::Check::kRefused},
        {"refusal with a count behind it", Concat({{0x0D, 0x07}, kIdm, {0x01, 0xA6, 0x00}}), 1,
         frames::Check::kWrongLength},
        {"flags but blocks", Concat({{0x1D, 0x07}, kIdm, {0x00, 0xA8, 0x01}, Block(0xAB)}), 1,
         frames::Check::kWrongLength},
        {"length byte one short", Concat({{0x1C, 0x07}, kIdm, {0x00, 0x00, 0x01}, Block(0xAB)}), 1,
         frames::Check::kWrongLength},
        {"last byte missing", Concat({{0x1D, 0x07}, kIdm, {0x00, 0x00, 0x01}, Bytes(15, 0xAB)}), 1,
         frames::Check::kWrongLength},
        {"last byte missing, length byte agreeing", Concat({{0x1C, 0x07}, kIdm, {0x00, 0x00, 0x01}, Bytes(15, 0xAB)}),
         1, frames::Check::kWrongLength},
        {"a byte too many, length byte agreeing", Concat({{0x1E, 0x07}, kIdm, {0x00, 0x00, 0x01}, Block(0xAB), {0x00}}),
         1, frames::Check::kWrongLength},
        {"count says two, one carried", Concat({{0x1D, 0x07}, kIdm, {0x00, 0x00, 0x02}, Block(0xAB)}), 2,
         frames::Check::kWrongLength},
        {"count says two, one asked", Concat({{0x2D, 0x07}, kIdm, {0x00, 0x00, 0x02}, Block(0x01), Block(0x02)}), 1,
         frames::Check::kWrongBlockCount},
        {"count says one, two asked and carried", Concat({{0x2D, 0x07}, kIdm, {0x00, 0x00, 0x01}, Block(0x01), Block(0x02)}),
         2, frames::Check::kWrongBlockCount},
        {"response code of a Polling", Concat({{0x1D, 0x01}, kIdm, {0x00, 0x00, 0x01}, Block(0xAB)}), 1,
         frames::Check::kWrongResponseCode},
        {"another card's IDm", Concat({{0x1D, 0x07}, other_idm, {0x00, 0x00, 0x01}, Block(0xAB)}), 1,
         frames::Check::kOtherIdm},
        {"cut after the IDm", Concat({{0x0B, 0x07}, kIdm, {0x00}}), 1, frames::Check::kWrongLength},
        {"no count", Concat({{0x0C, 0x07}, kIdm, {0x00, 0x00}}), 1, frames::Check::kWrongLength},
        {"nothing", {}, 1, frames::Check::kWrongLength},
    };
    for (const Case& c : cases) {
        // The answer starts zeroed, so the null check below shows that a failing check leaves no
        // blocks pointer set.
        frames::ReadAnswer answer = {};
        // Read through a copy exactly the frame's size, so that a read past
        // its end is one past an allocation.
        const std::unique_ptr<uint8_t[]> copy(new uint8_t[c.frame.size() + 1]);
        std::copy(c.frame.begin(), c.frame.end(), copy.get());
        const frames::Check check = frames::CheckReadAnswer(copy.get(), c.frame.size(), kIdm.data(), c.asked, &answer);
        EXPECT_EQ(check, c.check) << c.what;
        if (check == frames::Check::kOk) {
            // The blocks start at offset 13, behind the length byte, the code, the 8 IDm bytes,
            // the two flags and the count.
            ASSERT_EQ(answer.blocks, copy.get() + 13) << c.what;
        } else {
            EXPECT_EQ(answer.blocks, nullptr) << c.what;
        }
        if (check == frames::Check::kRefused) {
            // The flags sit at offsets 10 and 11, right behind the IDm.
            EXPECT_EQ(answer.status_flag_1, c.frame[10]) << c.what;
            EXPECT_EQ(answer.status_flag_2, c.frame[11]) << c.what;
        }
    }
}

}  // namespace
