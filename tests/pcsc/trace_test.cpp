// The trace a user can send: its lines as the format lays them out, the
// card's own bytes masked by stand-ins that are the same every time (also
// where the bytes were recorded before they were known to be the card's),
// PELKART_TRACE followed until the reader check names a file, and a file
// that cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "trace.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pcsc::Secret;
using pcsc::Trace;

const Bytes kIdm = {0x01, 0x01, 0x01, 0x2E, 0xA4, 0x0B, 0x3C, 0x7E};
const Bytes kPmm = {0x10, 0x0B, 0x4B, 0x42, 0x84, 0x85, 0xD0, 0xFF};
const Bytes kBlockA(16, 0xA5);
const Bytes kBlockB = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line's event and the rest, its milliseconds checked to be a number.
std::string Event(const std::string& line) {
    const size_t space = line.find(' ');
    EXPECT_NE(space, std::string::npos) << line;
    EXPECT_GT(space, 0u) << line;
    for (size_t i = 0; i < space; ++i) EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
    return line.substr(space + 1);
}

class TraceFile : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pelkart-trace-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        path_ = folder_ + "/trace.txt";
        unsetenv("PELKART_TRACE");
    }
    void TearDown() override {
        unsetenv("PELKART_TRACE");
        std::remove(path_.c_str());
        std::remove((folder_ + "/other.txt").c_str());
        rmdir(folder_.c_str());
    }
    // Traces are large: one for the whole test, as the library keeps one.
    static Trace& Fresh() {
        static Trace trace;
        trace.Start(nullptr, false);
        return trace;
    }
    std::string folder_;
    std::string path_;
};

TEST_F(TraceFile, LinesAreTimeEventAndWhatHappened) {
    Trace& trace = Fresh();
    ASSERT_TRUE(trace.Start(path_.c_str(), false));
    EXPECT_TRUE(trace.On());
    trace.Event("call", "polling_and_get_card_information");
    trace.Event("connect", "SONY FeliCa Port/PaSoRi 4.0 0");
    trace.Bytes(">", Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}.data(), 5);
    trace.Failure("SCardTransmit", 0x80100016);
    trace.Event("note", "two\nlines");
    trace.Bytes("<", Bytes(300, 0xAB).data(), 300);
    trace.Bytes("<", Bytes(310, 0xAB).data(), 310);
    // Nothing reaches the file before the operation's end.
    const std::vector<std::string> before = Lines(Read(path_));
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].rfind("# Pelkart PC/SC reader library trace (host), begun ", 0), 0u) << before[0];
    EXPECT_EQ(before[0].substr(before[0].size() - 4), " UTC");
    EXPECT_NE(before[1].find("identity"), std::string::npos) << before[1];
    trace.Flush();
    const std::vector<std::string> lines = Lines(Read(path_));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(Event(lines[3]), "call polling_and_get_card_information");
    EXPECT_EQ(Event(lines[4]), "connect SONY FeliCa Port/PaSoRi 4.0 0");
    EXPECT_EQ(Event(lines[5]), "> FF CA 00 00 00");
    EXPECT_EQ(Event(lines[6]), "! SCardTransmit 80100016");
    EXPECT_EQ(Event(lines[7]), "note two lines");
    std::string hex_300 = "<";
    for (int i = 0; i < 300; ++i) hex_300 += " AB";
    EXPECT_EQ(Event(lines[8]), hex_300);
    EXPECT_EQ(Event(lines[9]), hex_300 + " (and 10 bytes more)");
    // Appended: a second trace to the same file keeps the first.
    ASSERT_TRUE(trace.Start(path_.c_str(), false));
    trace.Event("call", "initialize_library");
    trace.Flush();
    EXPECT_EQ(Lines(Read(path_)).size(), 14u);
}

TEST_F(TraceFile, AMaskedTraceShowsStandInsTheSameEveryTime) {
    Trace& trace = Fresh();
    ASSERT_TRUE(trace.Start(path_.c_str(), true));
    const Bytes polling_answer = Concat({{0xC0, 0x03, 0x00, 0x90, 0x00, 0x97, 0x12, 0x12, 0x01}, kIdm, kPmm, {0x90, 0x00}});
    const Bytes read = Concat({{0x10, 0x06}, kIdm, {0x01, 0x0F, 0x09, 0x02, 0x80, 0x00, 0x80, 0x01}});
    const Bytes read_answer = Concat({{0x2D, 0x07}, kIdm, {0x00, 0x00, 0x02}, kBlockA, kBlockB, {0x90, 0x00}});
    // The answer is recorded before the conversation has read it: what it
    // reveals then still masks it.
    trace.Bytes("<", polling_answer.data(), polling_answer.size());
    trace.Reveal(Secret::kIdm, kIdm.data(), kIdm.size());
    trace.Reveal(Secret::kPmm, kPmm.data(), kPmm.size());
    trace.Bytes(">", read.data(), read.size());
    trace.Bytes("<", read_answer.data(), read_answer.size());
    trace.Reveal(Secret::kBlockData, read_answer.data() + 13, 32);
    trace.Flush();
    // Later operations: the same bytes, the same stand-ins; a block seen
    // again keeps its number, another card's IDm takes the next.
    const Bytes other_idm = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const Bytes again = Concat({kBlockB, kIdm, other_idm, kBlockA});
    trace.Bytes("<", again.data(), again.size());
    trace.Reveal(Secret::kIdm, other_idm.data(), other_idm.size());
    trace.Flush();
    const std::string text = Read(path_);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find("masked"), std::string::npos) << lines[1];
    const std::string idm = "11 11 11 11 11 11 00 01";
    const std::string pmm = "22 22 22 22 22 22 00 01";
    const std::string block_a = "33 33 33 33 33 33 33 33 33 33 33 33 33 33 00 01";
    const std::string block_b = "33 33 33 33 33 33 33 33 33 33 33 33 33 33 00 02";
    EXPECT_EQ(Event(lines[3]), "< C0 03 00 90 00 97 12 12 01 " + idm + " " + pmm + " 90 00");
    EXPECT_EQ(Event(lines[4]), "> 10 06 " + idm + " 01 0F 09 02 80 00 80 01");
    EXPECT_EQ(Event(lines[5]), "< 2D 07 " + idm + " 00 00 02 " + block_a + " " + block_b + " 90 00");
    EXPECT_EQ(Event(lines[6]), "< " + block_b + " " + idm + " 11 11 11 11 11 11 00 02 " + block_a);
    EXPECT_EQ(text.find("2E A4 0B 3C 7E"), std::string::npos);
    EXPECT_EQ(text.find("84 85 D0 FF"), std::string::npos);
    EXPECT_EQ(text.find("A5 A5 A5"), std::string::npos);
}

TEST_F(TraceFile, AFullTraceKeepsTheCardsOwnBytes) {
    Trace& trace = Fresh();
    ASSERT_TRUE(trace.Start(path_.c_str(), false));
    trace.Bytes("<", kIdm.data(), kIdm.size());
    trace.Reveal(Secret::kIdm, kIdm.data(), kIdm.size());
    trace.Flush();
    EXPECT_NE(Read(path_).find("01 01 01 2E A4 0B 3C 7E"), std::string::npos);
}

TEST_F(TraceFile, WithNoRoomForAnotherStandInTheMaskedTraceStops) {
    Trace& trace = Fresh();
    ASSERT_TRUE(trace.Start(path_.c_str(), true));
    uint8_t block[16] = {};
    for (int n = 0; n < 1100 && trace.On(); ++n) {
        block[0] = static_cast<uint8_t>(n);
        block[1] = static_cast<uint8_t>(n >> 8);
        trace.Bytes("<", block, sizeof block);
        trace.Reveal(Secret::kBlockData, block, sizeof block);
        trace.Flush();
    }
    EXPECT_FALSE(trace.On());
    const std::vector<std::string> lines = Lines(Read(path_));
    EXPECT_NE(lines.back().find("stops here"), std::string::npos) << lines.back();
    // Every block written was masked; the one that found no room never was.
    for (size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_EQ(Event(lines[i]).rfind("< 33 33", 0), 0u) << lines[i];
}

TEST_F(TraceFile, PelkartTraceIsFollowedUntilTheCheckNamesAFile) {
    Trace& trace = Fresh();
    trace.FollowEnvironment();
    EXPECT_FALSE(trace.On());
    setenv("PELKART_TRACE", path_.c_str(), 1);
    trace.FollowEnvironment();
    ASSERT_TRUE(trace.On());
    trace.Bytes("<", kIdm.data(), kIdm.size());
    trace.Reveal(Secret::kIdm, kIdm.data(), kIdm.size());
    trace.FollowEnvironment();  // the same file: the trace goes on
    trace.Flush();
    // PELKART_TRACE's trace is a full one.
    EXPECT_NE(Read(path_).find("01 01 01 2E A4 0B 3C 7E"), std::string::npos);
    EXPECT_EQ(Lines(Read(path_)).size(), 4u);
    // Another file: a trace of its own; no PELKART_TRACE: none.
    const std::string other = folder_ + "/other.txt";
    setenv("PELKART_TRACE", other.c_str(), 1);
    trace.FollowEnvironment();
    EXPECT_TRUE(trace.On());
    EXPECT_EQ(Lines(Read(other)).size(), 3u);
    unsetenv("PELKART_TRACE");
    trace.FollowEnvironment();
    EXPECT_FALSE(trace.On());
    // A file the check names wins over PELKART_TRACE until it ends.
    ASSERT_TRUE(trace.Start(path_.c_str(), true));
    setenv("PELKART_TRACE", other.c_str(), 1);
    trace.FollowEnvironment();
    trace.Event("call", "initialize_library");
    trace.Flush();
    EXPECT_EQ(Lines(Read(other)).size(), 3u);
    ASSERT_TRUE(trace.Start(nullptr, false));
    trace.FollowEnvironment();
    trace.Event("call", "initialize_library");
    trace.Flush();
    EXPECT_EQ(Lines(Read(other)).size(), 7u);
}

TEST_F(TraceFile, AFileThatCannotBeWrittenGivesNoTrace) {
    Trace& trace = Fresh();
    EXPECT_FALSE(trace.Start((folder_ + "/no such folder/trace.txt").c_str(), true));
    EXPECT_FALSE(trace.On());
    trace.Event("call", "initialize_library");
    trace.Flush();
    setenv("PELKART_TRACE", (folder_ + "/no such folder/trace.txt").c_str(), 1);
    trace.Start(nullptr, false);
    trace.FollowEnvironment();
    EXPECT_FALSE(trace.On());
}

}  // namespace
