// Reads the reader's card through Pelkart.dll the way a VBA macro does: the
// module loaded from the package folder as the VBA module's PelkartLoad
// loads it, from a current directory that is not the DLL's folder, then each
// function looked up through the bare module name as a Declare does, every
// text buffer allocated at its full size, every result code checked. Beside
// the raw hex it shows what a caller can decode from it.
//
//   demo <package folder> [<simulator folder>]
//
// The package folder holds x86\Pelkart.dll and x64\Pelkart.dll; the
// simulator folder, when given, x86\felica.dll and x64\felica.dll.
#include <windows.h>

#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "card_text.h"
#include "pelkart_load.h"

namespace {

using NoArguments = int32_t(__stdcall*)();
using TwoTexts = int32_t(__stdcall*)(char*, char*);
using TextNumberText = int32_t(__stdcall*)(char*, int32_t, char*);

int unexpected = 0;

// What a Declare does at its first call: the module by its bare name, then
// the function by name.
template <typename F>
F Declare(const char* name) {
    HMODULE module = LoadLibraryA("Pelkart.dll");
    auto function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (function == nullptr) {
        std::printf("  no entry point %s (VBA error 453)\n", name);
        std::exit(1);
    }
    return function;
}

// A VBA String$(size, vbNullChar), and the text up to its first NUL.
struct Text {
    explicit Text(size_t size) : buffer(size, '\0') {}
    char* data() { return &buffer[0]; }
    std::string str() const { return std::string(buffer.c_str()); }
    std::string buffer;
};

void Expect(const char* call, int32_t result, int32_t expected) {
    std::printf("%-40s -> %d%s\n", call, result, result == expected ? "" : "   UNEXPECTED");
    if (result != expected) ++unexpected;
}

std::string ModulePath(const char* name) {
    wchar_t path[MAX_PATH] = {};
    HMODULE module = GetModuleHandleA(name);
    if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0) return "(not loaded)";
    return PelkartNarrow(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: demo <package folder> [<simulator folder>]\n");
        return 2;
    }
    const std::wstring folder = PelkartWindowsPath(argv[1]);
    const std::wstring simulator = argc > 2 ? PelkartWindowsPath(argv[2]) : L"";

    // A workbook's macros run with some other current directory, usually
    // Documents: never the DLL's folder.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    SetCurrentDirectoryW(temp);
    std::printf("Pelkart demo, %d-bit, current directory %s\n\n", static_cast<int>(8 * sizeof(void*)),
                PelkartNarrow(temp).c_str());

    SetLastError(0);
    HMODULE early = LoadLibraryA("Pelkart.dll");
    std::printf("%-40s -> %s (error %lu; VBA error 53, \"File not found: Pelkart.dll\")\n",
                "Pelkart.dll by name, before PelkartLoad", early ? "loaded" : "not found", GetLastError());
    if (early != nullptr) ++unexpected;

    std::wstring file;
    const DWORD loaded = PelkartLoad(folder, simulator, &file);
    std::printf("%-40s -> %lu\n", "PelkartLoad(folder, simulator)", loaded);
    if (loaded != 0) {
        std::printf("  cannot load %s (Windows error %lu)\n", PelkartNarrow(file).c_str(), loaded);
        return 1;
    }
    std::printf("  Pelkart.dll: %s\n  felica.dll:  %s%s\n\n", ModulePath("Pelkart.dll").c_str(),
                ModulePath("felica.dll").c_str(),
                GetProcAddress(GetModuleHandleA("felica.dll"), "felica_sim_reset") ? " (the reader simulator)" : "");

    auto DLLVersion = Declare<NoArguments>("DLLVersion");
    auto FelicaRWOpen = Declare<NoArguments>("FelicaRWOpen");
    auto FelicaRWClose = Declare<NoArguments>("FelicaRWClose");
    auto FelicaGetLastError = Declare<NoArguments>("FelicaGetLastError");
    auto FelicaIDm = Declare<TwoTexts>("FelicaIDm");
    auto FelicaSuicaBalance = Declare<TwoTexts>("FelicaSuicaBalance");
    auto FelicaSuicaKaisatsu = Declare<TwoTexts>("FelicaSuicaKaisatsu");
    auto FelicaSuicaRecord = Declare<TextNumberText>("FelicaSuicaRecord");
    auto FelicaSuicaRecordAll = Declare<TwoTexts>("FelicaSuicaRecordAll");
    auto FelicaSuicaRecordAll_01 = Declare<TwoTexts>("FelicaSuicaRecordAll_01");
    auto GetFelicaIDm = Declare<TwoTexts>("GetFelicaIDm");
    auto GetSuicaRecord = Declare<TextNumberText>("GetSuicaRecord");
    auto GetSuicaRecordAll = Declare<TwoTexts>("GetSuicaRecordAll");

    Expect("DLLVersion()", DLLVersion(), 1);

    std::printf("\n-- connected mode\n");
    Expect("FelicaRWOpen()", FelicaRWOpen(), 1);

    Text idm(17), pmm(17);
    Expect("FelicaIDm(idm, pmm)", FelicaIDm(idm.data(), pmm.data()), 1);
    std::printf("  IDm %s  PMm %s\n", idm.str().c_str(), pmm.str().c_str());

    Text balance(33);
    Expect("FelicaSuicaBalance(block, idm)", FelicaSuicaBalance(balance.data(), idm.data()), 1);
    const std::string balance_hex = balance.str();
    std::printf("  %s\n  balance: %d yen (bytes 11-12, low byte first)\n", balance_hex.c_str(),
                card_text::BalanceYen(balance_hex));

    Text gate(97);
    Expect("FelicaSuicaKaisatsu(block, idm)", FelicaSuicaKaisatsu(gate.data(), idm.data()), 1);
    for (size_t n = 0; 32 * n < gate.str().size(); ++n)
        std::printf("  gate record %zu: %s\n", n, gate.str().substr(32 * n, 32).c_str());

    Text exchanged(641), block_by_block(641);
    Expect("FelicaSuicaRecordAll(idm, block)", FelicaSuicaRecordAll(idm.data(), exchanged.data()), 670);
    Expect("FelicaSuicaRecordAll_01(idm, block)",
           FelicaSuicaRecordAll_01(idm.data(), block_by_block.data()), 1);
    const bool agree = exchanged.str().size() == 640 && exchanged.str() == block_by_block.str();
    std::printf("  one exchange and block by block %s (%zu characters)\n",
                agree ? "agree" : "DISAGREE", exchanged.str().size());
    if (!agree) ++unexpected;
    std::fputs(card_text::HistoryRows(exchanged.str()).c_str(), stdout);

    Text record(33);
    Expect("FelicaSuicaRecord(block, 0, idm)", FelicaSuicaRecord(record.data(), 0, idm.data()), 1);
    std::printf("  newest entry: %s\n", record.str().c_str());
    Expect("FelicaRWClose()", FelicaRWClose(), 1);

    std::printf("\n-- one-shot mode\n");
    Text one_idm(17), one_pmm(17), one_record(33), one_all(641);
    Expect("GetFelicaIDm(idm, pmm)", GetFelicaIDm(one_idm.data(), one_pmm.data()), 1);
    std::printf("  IDm %s  PMm %s\n", one_idm.str().c_str(), one_pmm.str().c_str());
    Expect("GetSuicaRecord(block, 5, idm)", GetSuicaRecord(one_record.data(), 5, one_idm.data()), 1);
    std::printf("  entry 5: %s\n", one_record.str().c_str());
    Expect("GetSuicaRecordAll(idm, block)", GetSuicaRecordAll(one_idm.data(), one_all.data()), 1);
    std::printf("  %zu characters, %s the connected read\n", one_all.str().size(),
                one_all.str() == exchanged.str() ? "as" : "NOT as");
    if (one_all.str() != exchanged.str()) ++unexpected;

    std::printf("\n-- failures\n");
    Text after_close(17), after_close_pmm(17);
    Expect("FelicaIDm(idm, pmm) after FelicaRWClose", FelicaIDm(after_close.data(), after_close_pmm.data()), -12);
    const int32_t last_error = FelicaGetLastError();
    std::printf("  FelicaGetLastError() = %d (the reader library's error types %d and %d)\n",
                last_error, last_error / 1000, last_error % 1000);
    Expect("GetSuicaRecord(block, 20, idm)", GetSuicaRecord(one_record.data(), 20, one_idm.data()), -9);

    std::printf("\n%s\n", unexpected == 0 ? "every call returned what it should" : "SOME CALLS FAILED");
    return unexpected == 0 ? 0 : 1;
}
