// Pelkart.dll loaded from the unzipped release package as a workbook loads
// it: the macros run with some other current directory, a Declare asks for
// the bare name "Pelkart.dll", and PelkartLoad (the VBA module's loader,
// whose C++ twin is examples/pelkart_load.h) must have loaded the module by
// its full path first, with the felica.dll it should bind.
//
//   loading <package folder>
//
// Every case starts and ends with neither Pelkart.dll nor felica.dll loaded,
// so one process runs them all (a 32-bit Wine program takes a minute to
// start where it runs under an emulator).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "pelkart_load.h"
#include "pelkart_module.h"

namespace {

std::wstring package;  // the unzipped package, Windows form
std::wstring scratch;  // a folder of this run's own, under %TEMP%

const std::wstring kArch = PelkartArchFolder();
const std::wstring kOtherArch = sizeof(void*) == 8 ? L"x86" : L"x64";

std::wstring ModuleFile(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    return GetModuleFileNameW(module, path, MAX_PATH) ? path : L"";
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // for messages only
}

// Unloads what a case loaded: every reference, Pelkart.dll first.
void UnloadAll() {
    for (const wchar_t* name : {L"Pelkart.dll", L"felica.dll"}) {
        for (int i = 0; i < 16; ++i) {
            HMODULE module = GetModuleHandleW(name);
            if (module == nullptr) break;
            FreeLibrary(module);
        }
    }
}

class Loading : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr) << "left loaded by an earlier case";
        ASSERT_EQ(GetModuleHandleW(L"felica.dll"), nullptr) << "left loaded by an earlier case";
    }
    void TearDown() override {
        UnloadAll();
        EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
        EXPECT_EQ(GetModuleHandleW(L"felica.dll"), nullptr);
    }

    // A folder under the scratch folder holding arch\name for each file given.
    static std::wstring Folder(const std::wstring& name,
                               std::initializer_list<std::pair<std::wstring, std::wstring>> files) {
        const std::wstring folder = scratch + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"\\" + kArch).c_str(), nullptr);
        for (const auto& [from, to] : files) {
            const std::wstring target = folder + L"\\" + kArch + L"\\" + to;
            EXPECT_TRUE(CopyFileW(from.c_str(), target.c_str(), FALSE)) << Narrow(from);
        }
        return folder;
    }
};

// What a Declare does at its first call.
HMODULE BareNameLoad() {
    return LoadLibraryW(L"Pelkart.dll");
}

// A call through the bare module name, as a Declare makes it: FelicaRWOpen,
// then FelicaRWClose.
bool OpenAndCloseThroughTheBareName() {
    auto open = reinterpret_cast<NoArguments>(GetProcAddress(BareNameLoad(), "FelicaRWOpen"));
    auto close = reinterpret_cast<NoArguments>(GetProcAddress(BareNameLoad(), "FelicaRWClose"));
    return open != nullptr && close != nullptr && open() == 1 && close() == 1;
}

// The calls the felica.dll that is loaded has logged, one letter a call.
std::string ReaderCalls() {
    Simulator sim;
    HMODULE reader = GetModuleHandleW(L"felica.dll");
    if (reader == nullptr || !sim.Bind(reader)) return "(no simulator)";
    return sim.Calls();
}

TEST_F(Loading, ByBareNameFailsBeforeTheLoaderAndFindsItsModuleAfter) {
    SetLastError(0);
    EXPECT_EQ(BareNameLoad(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    std::wstring file;
    ASSERT_EQ(PelkartLoad(package, package + L"\\simulator", &file), 0u) << Narrow(file);
    HMODULE loaded = GetModuleHandleW(L"Pelkart.dll");
    EXPECT_EQ(ModuleFile(loaded), package + L"\\" + kArch + L"\\Pelkart.dll");
    EXPECT_EQ(BareNameLoad(), loaded);
    EXPECT_TRUE(OpenAndCloseThroughTheBareName());

    // A second call finds the module loaded and keeps it.
    EXPECT_EQ(PelkartLoad(package, package + L"\\simulator"), 0u);
    EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), loaded);
}

TEST_F(Loading, TheSimulatorNamedBindsAndThePackageKeepsItApart) {
    // The package holds no felica.dll beside either Pelkart.dll.
    for (const std::wstring& arch : {kArch, kOtherArch}) {
        EXPECT_EQ(GetFileAttributesW((package + L"\\" + arch + L"\\felica.dll").c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_EQ(PelkartLoad(package, package + L"\\simulator"), 0u);
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"felica.dll")),
              package + L"\\simulator\\" + kArch + L"\\felica.dll");
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
    EXPECT_EQ(ReaderCalls(), "IOCD");  // the simulator's log saw Pelkart's calls
}

TEST_F(Loading, TheFelicaDllBesidePelkartIsTheOneBoundEvenInAJapaneseFolder) {
    // ペルカート検査: a folder name no single-byte code page can spell.
    const std::wstring folder = Folder(L"\x30DA\x30EB\x30AB\x30FC\x30C8\x691C\x67FB",
                                       {{package + L"\\" + kArch + L"\\Pelkart.dll", L"Pelkart.dll"},
                                        {package + L"\\simulator\\" + kArch + L"\\felica.dll", L"felica.dll"}});
    std::wstring file;
    ASSERT_EQ(PelkartLoad(folder, L"", &file), 0u) << Narrow(file);
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"Pelkart.dll")), folder + L"\\" + kArch + L"\\Pelkart.dll");
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"felica.dll")), folder + L"\\" + kArch + L"\\felica.dll");
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
    EXPECT_EQ(ReaderCalls(), "IOCD");
}

TEST_F(Loading, EachFailureGivesTheWindowsErrorThatNamesItsCure) {
    const std::wstring alone = Folder(L"alone", {{package + L"\\" + kArch + L"\\Pelkart.dll", L"Pelkart.dll"}});
    const std::wstring other = Folder(L"other", {{package + L"\\" + kOtherArch + L"\\Pelkart.dll", L"Pelkart.dll"},
                                                 {package + L"\\simulator\\" + kArch + L"\\felica.dll", L"felica.dll"}});
    const std::wstring empty = Folder(L"empty", {});
    const struct {
        const char* what;
        std::wstring folder, simulator, file;
        DWORD error;
    } cases[] = {
        {"no felica.dll beside Pelkart.dll nor on the path", alone, L"", alone + L"\\" + kArch + L"\\Pelkart.dll",
         ERROR_MOD_NOT_FOUND},
        {"the package as it comes, with no reader software", package, L"",
         package + L"\\" + kArch + L"\\Pelkart.dll", ERROR_MOD_NOT_FOUND},
        {"a Pelkart.dll of the other bitness", other, L"", other + L"\\" + kArch + L"\\Pelkart.dll",
         ERROR_BAD_EXE_FORMAT},
        {"no Pelkart.dll in the arch folder", empty, L"", empty + L"\\" + kArch + L"\\Pelkart.dll",
         ERROR_FILE_NOT_FOUND},
        {"no arch folder at all", scratch + L"\\nowhere", L"", scratch + L"\\nowhere\\" + kArch + L"\\Pelkart.dll",
         ERROR_PATH_NOT_FOUND},
        {"a simulator folder without felica.dll", package, empty, empty + L"\\" + kArch + L"\\felica.dll",
         ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring file;
        EXPECT_EQ(PelkartLoad(c.folder, c.simulator, &file), c.error);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
        EXPECT_EQ(BareNameLoad(), nullptr);  // and a Declare still finds nothing
        UnloadAll();
    }
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <package folder>\n", argv[0]);
        return 2;
    }
    package = PelkartWindowsPath(argv[1]);
    while (!package.empty() && package.back() == L'\\') package.pop_back();

    // Never the DLL's folder, as in a workbook.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    scratch = std::wstring(temp) + L"pelkart-loading-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(scratch.c_str(), nullptr);
    SetCurrentDirectoryW(scratch.c_str());
    const int failed = RUN_ALL_TESTS();
    SetCurrentDirectoryW(temp);
    RemoveTree(scratch);
    return failed;
}
