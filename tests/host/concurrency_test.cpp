// Eight threads read at once through one fake reader, each with a card of
// its own before it: every text a thread receives is its own card's. The
// module keeps no state between or across calls; this shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fake_reader.h"
#include "fault_matrix.h"
#include "linked_exports.h"
#include "model_check.h"

namespace {

// The texts a complete read of card gives, by export.
std::string BlockText(const exports::Row& row, const Card& card) {
    if (row.block_size == 33 && row.work == exports::Work::Exchange) return Hex(card.balance);
    if (row.block_size == 97) return Hex(card.ticket_gate);
    if (row.block_size == 33) return Hex(&card.history[16 * faults::kBlock], 16);
    return Hex(card.history);
}

TEST(Concurrency, EightThreadsEachReceiveOnlyTheirOwnCardsTexts) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    FakeReader reader;
    ASSERT_EQ(FelicaRWOpen(), 1);

    std::vector<std::string> wrong(kThreads);  // the first thing each thread saw go wrong
    std::vector<int> calls(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Card mine = Card::Distinct(static_cast<uint8_t>(0x11 * (t + 1)));
            FakeReader::ServeOnThisThread(&mine);
            for (int round = 0; round < kRounds; ++round) {
                for (const exports::Row& row : exports::All()) {
                    if (row.kind != exports::Kind::Connected) continue;
                    ExportOutputs out(row);
                    const int32_t result =
                        exports::CallLinked(row, out.idm(), out.pmm(), out.block(), faults::kBlock);
                    ++calls[t];
                    std::string seen;
                    if (result != row.success) seen += " result " + std::to_string(result) + ";";
                    if (!out.idm_buffer().Holds(Hex(mine.idm))) seen += " IDm;";
                    if (row.has_pmm() && !out.pmm_buffer().Holds(Hex(mine.pmm))) seen += " PMm;";
                    if (row.has_block() && !out.block_buffer().Holds(BlockText(row, mine))) seen += " blocks;";
                    if (!seen.empty() && wrong[t].empty())
                        wrong[t] = std::string(row.name) + " in round " + std::to_string(round) + ":" + seen;
                }
            }
            FakeReader::ServeOnThisThread(nullptr);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(FelicaRWClose(), 1);

    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], "") << "thread " << t;
        total += calls[t];
    }
    std::printf("threads x calls: %d x %d\n", kThreads, total / kThreads);
}

}  // namespace
