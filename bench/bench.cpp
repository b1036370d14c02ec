// What Pelkart costs of its own: every reading export against a reader
// library that answers at once, and the hex formatters beside an
// snprintf("%02X") loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exports/pelkart.h"
#include "hex/hex.h"
#include "linked_exports.h"
#include <felica.h>

namespace {

// 256 blocks of 16 bytes: the history read by its block numbers, and a
// plain service read by the exports of one system.
uint8_t card_bytes[256 * 16];
// The most blocks the card reads at once; more is refused with 01 A2.
int blocks_per_read = 32;

struct CardInit {
    CardInit() {
        for (int i = 0; i < 256 * 16; ++i) card_bytes[i] = static_cast<uint8_t>(7 * i + 3);
    }
} card_init;

}  // namespace

// A reader library with a card on it that answers at once.
extern "C" {
int32_t initialize_library(void) { return 1; }
int32_t dispose_library(void) { return 1; }
int32_t open_reader_writer_auto(void) { return 1; }
int32_t close_reader_writer(void) { return 1; }
int32_t polling_and_get_card_information(polling_request*, uint8_t* cards, card_information* info) {
    *cards = 1;
    std::memcpy(info->card_idm, card_bytes, 8);
    std::memcpy(info->card_pmm, card_bytes + 8, 8);
    return 1;
}
int32_t read_block_without_encryption(read_request* request, block_result* result) {
    const int count = request->number_of_blocks;
    if (count > blocks_per_read) {
        *result->status_flag_1 = 0x01;
        *result->status_flag_2 = 0xA2;
        return 0;
    }
    for (int i = 0; i < count; ++i)
        std::memcpy(result->block_data + 16 * i, card_bytes + 16 * request->block_list[2 * i + 1], 16);
    *result->returned_block_count = static_cast<uint8_t>(count);
    return 1;
}
int32_t polling_and_read_service_without_encryption(polling_request*, read_request* request,
                                                    card_information* info, block_result* result) {
    std::memcpy(info->card_idm, card_bytes, 8);
    std::memcpy(result->block_data, card_bytes, 16u * request->number_of_blocks);
    *result->returned_block_count = request->number_of_blocks;
    return 1;
}
int32_t get_last_error_types(int32_t* first, int32_t* second) {
    *first = 2;
    *second = 5;
    return 1;
}
}

namespace {

char idm[17], pmm[17], block[32 * 32 + 1];

// Every export that calls the reader library, from the table of the
// exports, each as a caller calls it.
void Export(benchmark::State& state, const exports::Row* row) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(exports::CallLinked(*row, idm, pmm, block, 7));
        benchmark::ClobberMemory();
    }
}

// An export of one system, with a card that reads per_read blocks at once.
struct SystemCase {
    const exports::SystemRow* row;
    exports::SystemArguments a;
    int per_read;
};

void SystemExport(benchmark::State& state, SystemCase c) {
    blocks_per_read = c.per_read;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exports::CallLinked(*c.row, c.a, idm, pmm, block));
        benchmark::ClobberMemory();
    }
    blocks_per_read = 32;
}

const bool registered = [] {
    for (const exports::Row& row : exports::All())
        if (row.reads() || row.kind == exports::Kind::LastError)
            benchmark::RegisterBenchmark(row.name, Export, &row);
    // The IDm exports poll a system code; the block exports read 32 blocks
    // of a plain service, in one read, and with a card that takes 8 at once
    // (32 refused, 16 refused, then four reads of 8).
    for (const exports::SystemRow& row : exports::SystemReads()) {
        if (!row.reads_blocks()) {
            benchmark::RegisterBenchmark(row.name, SystemExport, SystemCase{&row, {0xFE00, 0, 0, 1}, 32});
            continue;
        }
        benchmark::RegisterBenchmark((std::string(row.name) + "/32 blocks, 32 a read").c_str(), SystemExport,
                                     SystemCase{&row, {0x0003, 0x100B, 0, 32}, 32});
        benchmark::RegisterBenchmark((std::string(row.name) + "/32 blocks, 8 a read").c_str(), SystemExport,
                                     SystemCase{&row, {0x0003, 0x100B, 0, 32}, 8});
    }
    return true;
}();

// The 320 bytes of a history read, formatted by each formatter as its
// callers use it, and by snprintf.
char text[641];

void IdHex320(benchmark::State& state) {
    for (auto _ : state) {
        for (int n = 0; n < 40; ++n) IdHexFormatter(card_bytes + 8 * n, text + 16 * n);
        benchmark::ClobberMemory();
    }
}
void BlockHex320(benchmark::State& state) {
    for (auto _ : state) {
        for (int n = 0; n < 20; ++n) BlockHexFormatter(card_bytes + 16 * n, text + 32 * n);
        benchmark::ClobberMemory();
    }
}
void HexRun320(benchmark::State& state) {
    for (auto _ : state) {
        HexRunFormatter(card_bytes, 320, text);
        benchmark::ClobberMemory();
    }
}
void Snprintf320(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 320; ++i) std::snprintf(text + 2 * i, 3, "%02X", card_bytes[i]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(IdHex320)->Name("IdHexFormatter/320B");
BENCHMARK(BlockHex320)->Name("BlockHexFormatter/320B");
BENCHMARK(HexRun320)->Name("HexRunFormatter/320B");
BENCHMARK(Snprintf320)->Name("snprintf%02X/320B");

// Collects the figures the goals are stated in, and prints them after the run.
class Goals : public benchmark::ConsoleReporter {
public:
    Goals() : ConsoleReporter(OO_Tabular) {}  // plain text: no colours in a log

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double printf_ns = ns_["snprintf%02X/320B"];
        std::printf("\nGoals, as measured on this machine:\n");
        std::printf("  FelicaSuicaRecordAll_01, twenty blocks: %.1f ns of the DLL's own time (goal: under 1000 ns)\n",
                    ns_["FelicaSuicaRecordAll_01"]);
        std::printf("  FelicaIDmOf: %.1f ns; FelicaReadBlocks, 32 blocks: %.1f ns in one read, %.1f ns in six "
                    "(a card taking 8 at once)\n",
                    ns_["FelicaIDmOf"], ns_["FelicaReadBlocks/32 blocks, 32 a read"],
                    ns_["FelicaReadBlocks/32 blocks, 8 a read"]);
        for (const char* name : {"IdHexFormatter/320B", "BlockHexFormatter/320B", "HexRunFormatter/320B"})
            std::printf("  %-24s %8.1f ns, %6.1fx faster than snprintf (%.1f ns; goal: at least 10x)\n",
                        name, ns_[name], printf_ns / ns_[name], printf_ns);
        for (const char* arch : {"x86", "x64"}) {
            std::ifstream dll(std::string(PELKART_DIST) + "/" + arch + "/Pelkart.dll", std::ios::binary | std::ios::ate);
            if (dll)
                std::printf("  dist/%s/Pelkart.dll: %lld bytes (goal: at most 8192)\n", arch,
                            static_cast<long long>(dll.tellg()));
        }
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Goals goals;
    benchmark::RunSpecifiedBenchmarks(&goals);
    benchmark::Shutdown();
    return 0;
}
