// The PC/SC tests' driver under Wine: Pelkart.dll from the unzipped package,
// loaded as the VBA module's PelkartLoad loads it, over the package's PC/SC
// reader library (or the reader library folder named), a command a line:
//
//   pcsc_wine_driver <package folder> [<reader library folder>]
//
// It first answers "loaded <felica.dll's path>" or "load error <Windows
// error>"; then for each line "<export> [<block number>]", or for an export
// of one system "<export> <system code> [<service code> <first block>
// <block count>]" (numbers in hex), the line of tests/pcsc/export_call.h;
// "quit" ends it. Functions are found by name, as a Declare finds them,
// every buffer exactly its documented size.
#include <windows.h>

#include <stdint.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "../pcsc/export_call.h"
#include "export_table.h"
#include "pelkart_load.h"

namespace {

using NoArguments = int32_t(__stdcall*)();
using TwoTexts = int32_t(__stdcall*)(char*, char*);
using TextNumberText = int32_t(__stdcall*)(char*, int32_t, char*);
using SystemIds = int32_t(__stdcall*)(int32_t, char*, char*);
using SystemBlocks = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t, char*, char*);

FARPROC Function(const char* name) { return GetProcAddress(GetModuleHandleA("Pelkart.dll"), name); }

int32_t Call(const exports::Row& row, char* idm, char* pmm, char* block, int32_t block_number) {
    const FARPROC function = Function(row.name);
    switch (row.args) {
        case exports::Args::NoArguments: return reinterpret_cast<NoArguments>(function)();
        case exports::Args::IdmPmm: return reinterpret_cast<TwoTexts>(function)(idm, pmm);
        case exports::Args::BlockIdm: return reinterpret_cast<TwoTexts>(function)(block, idm);
        case exports::Args::BlockNumberIdm: return reinterpret_cast<TextNumberText>(function)(block, block_number, idm);
        case exports::Args::IdmBlock: return reinterpret_cast<TwoTexts>(function)(idm, block);
        case exports::Args::Member: break;
    }
    return 0;
}

std::string Run(const std::string& line) {
    std::istringstream words(line);
    std::string name;
    int32_t block_number = 0;
    words >> name >> block_number;
    for (const exports::Row& row : exports::All()) {
        if (name != row.name || row.kind == exports::Kind::Member) continue;
        if (Function(row.name) == nullptr) return "error no entry point " + name;
        export_call::Buffer idm(row.idm_size()), pmm(row.pmm_size()), block(row.block_size);
        const int32_t result = Call(row, idm.data(), pmm.data(), block.data(), block_number);
        const int32_t last = reinterpret_cast<NoArguments>(Function("FelicaGetLastError"))();
        return export_call::Outcome(result, idm, pmm, block, last);
    }
    for (const exports::SystemRow& row : exports::SystemReads()) {
        if (name != row.name) continue;
        if (Function(row.name) == nullptr) return "error no entry point " + name;
        std::istringstream numbers(line.substr(name.size()));
        exports::SystemArguments a;
        numbers >> std::hex >> a.system_code >> a.service_code >> a.first_block >> a.block_count;
        export_call::Buffer idm(row.idm_size()), pmm(row.pmm_size()), block(row.block_size(a));
        const int32_t result =
            row.reads_blocks()
                ? reinterpret_cast<SystemBlocks>(Function(row.name))(a.system_code, a.service_code, a.first_block,
                                                                     a.block_count, block.data(), idm.data())
                : reinterpret_cast<SystemIds>(Function(row.name))(a.system_code, idm.data(), pmm.data());
        const int32_t last = reinterpret_cast<NoArguments>(Function("FelicaGetLastError"))();
        return export_call::Outcome(result, idm, pmm, block, last);
    }
    return "error unknown command " + name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pcsc_wine_driver <package folder> [<reader library folder>]\n");
        return 2;
    }
    // With the relay named, the tests' winscard.dll beside this program is
    // loaded first, by its full path (Wine takes it with
    // WINEDLLOVERRIDES=winscard=n): the reader library's import of
    // winscard.dll then binds to it, wherever the library lies.
    char relay[16] = {};
    if (GetEnvironmentVariableA("PELKART_WINSCARD_RELAY", relay, sizeof relay) > 0) {
        wchar_t own[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        std::wstring winscard = own;
        winscard = winscard.substr(0, winscard.find_last_of(L"\\/") + 1) + L"winscard.dll";
        if (LoadLibraryW(winscard.c_str()) == nullptr) {
            std::cout << "load error " << GetLastError() << " (the tests' winscard.dll)" << std::endl;
            return 1;
        }
    }
    const DWORD loaded = PelkartLoad(PelkartWindowsPath(argv[1]), argc > 2 ? PelkartWindowsPath(argv[2]) : L"");
    if (loaded != 0) {
        std::cout << "load error " << loaded << std::endl;
        return 1;
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleA("felica.dll"), path, MAX_PATH);
    std::cout << "loaded " << PelkartNarrow(path) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") break;
        if (line.empty()) continue;
        std::cout << Run(line) << std::endl;
    }
    return 0;
}
