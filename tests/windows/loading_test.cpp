// Pelkart.dll loaded from the unzipped release package as a workbook loads
// it: the macros run with some other current directory, a Declare asks for
// the bare name "Pelkart.dll", and PelkartLoad (the VBA module's loader,
// whose C++ twin is examples/pelkart_load.h) must have loaded the module by
// its full path first, with the felica.dll it should bind: the one beside it
// or the reader library named, else the package's own PC/SC library where
// Windows finds none (as under Wine, which has no Sony software) or only one
// of the other bitness on PATH (as Sony's 32-bit one is to 64-bit Office).
// A load that fails leaves no DLL loaded; no folder and a web address are
// refused before Windows is asked anything; once a felica.dll is loaded,
// naming another is refused (-102) and the first keeps reading.
//
//   loading <package folder>
//
// Every case starts and ends with neither Pelkart.dll nor felica.dll loaded,
// so one process runs them all (a 32-bit Wine program takes a minute to
// start where it runs under an emulator).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwctype>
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

    // A folder under the scratch folder, with its arch folder, holding a copy
    // of each file given at its path within the folder (folders made as needed).
    static std::wstring Folder(const std::wstring& name,
                               std::initializer_list<std::pair<std::wstring, std::wstring>> files) {
        const std::wstring folder = scratch + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"\\" + kArch).c_str(), nullptr);
        for (const auto& [from, to] : files) {
            const std::wstring target = folder + L"\\" + to;
            for (size_t at = target.find(L'\\', folder.size() + 1); at != std::wstring::npos;
                 at = target.find(L'\\', at + 1)) {
                CreateDirectoryW(target.substr(0, at).c_str(), nullptr);
            }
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

// FelicaRWOpen through the bare module name, and FelicaGetLastError after it.
std::pair<int32_t, int32_t> OpenThroughTheBareName() {
    auto open = reinterpret_cast<NoArguments>(GetProcAddress(BareNameLoad(), "FelicaRWOpen"));
    auto lastError = reinterpret_cast<NoArguments>(GetProcAddress(BareNameLoad(), "FelicaGetLastError"));
    if (open == nullptr || lastError == nullptr) return {0, 0};
    const int32_t opened = open();
    return {opened, lastError()};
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
    // It holds the PC/SC library too, and Windows finds no felica.dll here:
    // the one named is taken all the same.
    ASSERT_EQ(PelkartLoad(package, package + L"\\simulator"), 0u);
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"felica.dll")),
              package + L"\\simulator\\" + kArch + L"\\felica.dll");
    EXPECT_EQ(PelkartReaderLibrary(), package + L"\\simulator\\" + kArch + L"\\felica.dll");
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
    EXPECT_EQ(ReaderCalls(), "IOCD");  // the simulator's log saw Pelkart's calls
}

TEST_F(Loading, WithoutAnyOtherFelicaDllThePackagesPcscLibraryIsBound) {
    // No Sony software under Wine: Pelkart.dll alone fails (126), the
    // package's pcsc\<arch>\felica.dll is loaded, and Pelkart.dll binds to it.
    for (const std::wstring& folder : {package, package + L"\\"}) {
        SCOPED_TRACE(Narrow(folder));
        std::wstring file;
        ASSERT_EQ(PelkartLoad(folder, L"", &file), 0u) << Narrow(file);
        EXPECT_EQ(file, package + L"\\" + kArch + L"\\Pelkart.dll");
        EXPECT_EQ(ModuleFile(GetModuleHandleW(L"Pelkart.dll")), package + L"\\" + kArch + L"\\Pelkart.dll");
        const std::wstring pcsc = package + L"\\pcsc\\" + kArch + L"\\felica.dll";
        EXPECT_EQ(PelkartReaderLibrary(), pcsc);
        EXPECT_EQ(ModuleFile(GetModuleHandleW(L"felica.dll")), pcsc);
        // Pelkart's calls reach it: Wine's PC/SC has no service, which only
        // the PC/SC library reports (kind 101).
        const auto [opened, lastError] = OpenThroughTheBareName();
        EXPECT_EQ(opened, -10);
        EXPECT_EQ(lastError / 1000, 101) << lastError;
        UnloadAll();
    }
}

// PATH with a folder put first, for as long as it lives.
class PathFirst {
public:
    explicit PathFirst(const std::wstring& folder) {
        const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        saved_.assign(size, L'\0');
        if (size > 0) saved_.resize(GetEnvironmentVariableW(L"PATH", &saved_[0], size));
        SetEnvironmentVariableW(L"PATH", (folder + L";" + saved_).c_str());
    }
    ~PathFirst() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::wstring saved_;
};

TEST_F(Loading, AFelicaDllOfTheOtherBitnessOnThePathGivesWayToThePackagesPcscLibrary) {
    // Sony's software puts a 32-bit felica.dll on PATH, which 64-bit Office
    // cannot load (in a 32-bit process, a 64-bit one stands in for it): the
    // simulator of the other arch plays it.
    const std::wstring sony = Folder(L"sony", {{package + L"\\simulator\\" + kOtherArch + L"\\felica.dll",
                                                kArch + L"\\felica.dll"}}) + L"\\" + kArch;
    const std::wstring pelkart = package + L"\\" + kArch + L"\\Pelkart.dll";
    const std::wstring pcsc = package + L"\\pcsc\\" + kArch + L"\\felica.dll";
    const std::wstring alone = Folder(L"alone-with-sony", {{pelkart, kArch + L"\\Pelkart.dll"}});
    {
        // The loader reads PATH as this process set it: a felica.dll of this
        // arch there is the one bound.
        const std::wstring own = Folder(L"own-on-path", {{package + L"\\simulator\\" + kArch + L"\\felica.dll",
                                                          kArch + L"\\felica.dll"}}) + L"\\" + kArch;
        PathFirst path(own);
        ASSERT_NE(LoadLibraryExW(pelkart.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
        ASSERT_EQ(PelkartReaderLibrary(), own + L"\\felica.dll");
        UnloadAll();
    }
    PathFirst path(sony);

    // What the loader makes of Pelkart.dll's import alone: Windows takes the
    // file on PATH and fails (193); Wine passes over a DLL of the other arch
    // (any file that is no image of its own arch) and finds none (126).
    // PelkartLoad takes the package's pcsc library after either.
    SetLastError(0);
    HMODULE bare = LoadLibraryExW(pelkart.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    EXPECT_EQ(bare, nullptr);
    EXPECT_TRUE(error == ERROR_BAD_EXE_FORMAT || error == ERROR_MOD_NOT_FOUND) << error;
    std::printf("a felica.dll of the other bitness on PATH: Pelkart.dll alone gives error %lu\n",
                static_cast<unsigned long>(error));
    UnloadAll();

    std::wstring file;
    ASSERT_EQ(PelkartLoad(package, L"", &file), 0u) << Narrow(file);
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"Pelkart.dll")), pelkart);
    EXPECT_EQ(PelkartReaderLibrary(), pcsc);
    // Pelkart's calls reach the PC/SC library: Wine's PC/SC has no service,
    // which only the PC/SC library reports (kind 101).
    const auto [opened, lastError] = OpenThroughTheBareName();
    EXPECT_EQ(opened, -10);
    EXPECT_EQ(lastError / 1000, 101) << lastError;
    UnloadAll();

    // No pcsc folder to take instead: Pelkart.dll's own error stays, and
    // nothing is left loaded.
    EXPECT_EQ(PelkartLoad(alone, L"", &file), error);
    EXPECT_EQ(file, alone + L"\\" + kArch + L"\\Pelkart.dll");
    EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"felica.dll"), nullptr);
}

TEST_F(Loading, AnotherReaderLibraryOnceOneIsBoundIsRefusedAndTheFirstKeepsReading) {
    const std::wstring simulator = package + L"\\simulator";
    const std::wstring bound = simulator + L"\\" + kArch + L"\\felica.dll";
    ASSERT_EQ(PelkartLoad(package, simulator), 0u);
    HMODULE loaded = GetModuleHandleW(L"Pelkart.dll");

    // The same folder as Windows reads it: 0, nothing changes.
    std::wstring upper = simulator;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    std::wstring slashes = simulator;
    for (wchar_t& c : slashes)
        if (c == L'\\') c = L'/';
    for (const std::wstring& same : {simulator + L"\\", upper, slashes + L"/", std::wstring()}) {
        SCOPED_TRACE(Narrow(same));
        EXPECT_EQ(PelkartLoad(package, same), 0u);
        EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), loaded);
        EXPECT_EQ(PelkartReaderLibrary(), bound);
    }

    // Another folder: -102, naming the one asked for; the simulator stays
    // bound and keeps answering.
    std::wstring file;
    EXPECT_EQ(PelkartLoad(package, package + L"\\pcsc", &file), PELKART_LOAD_OTHER_READER);
    EXPECT_EQ(file, package + L"\\pcsc\\" + kArch + L"\\felica.dll");
    EXPECT_EQ(PelkartReaderLibrary(), bound);
    EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), loaded);
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
    EXPECT_EQ(ReaderCalls(), "IOCD");
    UnloadAll();

    // A felica.dll left loaded with no Pelkart.dll: Pelkart.dll would bind
    // to it, so another is refused and nothing is loaded; the same one is taken.
    HMODULE left = LoadLibraryExW(bound.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(PelkartLoad(package, package + L"\\pcsc\\", &file), PELKART_LOAD_OTHER_READER);
    EXPECT_EQ(file, package + L"\\pcsc\\" + kArch + L"\\felica.dll");
    EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
    EXPECT_EQ(PelkartReaderLibrary(), bound);
    ASSERT_EQ(PelkartLoad(package, simulator, &file), 0u) << Narrow(file);
    EXPECT_EQ(PelkartReaderLibrary(), bound);
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
}

TEST_F(Loading, TheFelicaDllBesidePelkartIsTheOneBoundEvenInAJapaneseFolder) {
    // ペルカート検査: a folder name no single-byte code page can spell. It
    // holds the package's pcsc folder too, which is left alone.
    const std::wstring folder = Folder(L"\x30DA\x30EB\x30AB\x30FC\x30C8\x691C\x67FB",
                                       {{package + L"\\" + kArch + L"\\Pelkart.dll", kArch + L"\\Pelkart.dll"},
                                        {package + L"\\simulator\\" + kArch + L"\\felica.dll", kArch + L"\\felica.dll"},
                                        {package + L"\\pcsc\\" + kArch + L"\\felica.dll",
                                         L"pcsc\\" + kArch + L"\\felica.dll"}});
    std::wstring file;
    ASSERT_EQ(PelkartLoad(folder, L"", &file), 0u) << Narrow(file);
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"Pelkart.dll")), folder + L"\\" + kArch + L"\\Pelkart.dll");
    EXPECT_EQ(ModuleFile(GetModuleHandleW(L"felica.dll")), folder + L"\\" + kArch + L"\\felica.dll");
    EXPECT_EQ(PelkartReaderLibrary(), folder + L"\\" + kArch + L"\\felica.dll");
    ASSERT_TRUE(OpenAndCloseThroughTheBareName());
    EXPECT_EQ(ReaderCalls(), "IOCD");
}

TEST_F(Loading, EachFailureGivesTheWindowsErrorThatNamesItsCure) {
    const std::wstring pelkart = package + L"\\" + kArch + L"\\Pelkart.dll";
    const std::wstring alone = Folder(L"alone", {{pelkart, kArch + L"\\Pelkart.dll"}});
    const std::wstring other = Folder(L"other", {{package + L"\\" + kOtherArch + L"\\Pelkart.dll", kArch + L"\\Pelkart.dll"},
                                                 {package + L"\\simulator\\" + kArch + L"\\felica.dll",
                                                  kArch + L"\\felica.dll"}});
    const std::wstring otherPcsc = Folder(L"other-pcsc", {{pelkart, kArch + L"\\Pelkart.dll"},
                                                          {package + L"\\pcsc\\" + kOtherArch + L"\\felica.dll",
                                                           L"pcsc\\" + kArch + L"\\felica.dll"}});
    const std::wstring pcscOfTheOtherArch = Folder(L"pcsc-other-arch", {{pelkart, kArch + L"\\Pelkart.dll"},
                                                                        {package + L"\\pcsc\\" + kOtherArch + L"\\felica.dll",
                                                                         L"pcsc\\" + kOtherArch + L"\\felica.dll"}});
    const std::wstring otherBesidePcsc = Folder(L"other-beside-pcsc",
        {{package + L"\\" + kOtherArch + L"\\Pelkart.dll", kArch + L"\\Pelkart.dll"},
         {package + L"\\pcsc\\" + kArch + L"\\felica.dll", L"pcsc\\" + kArch + L"\\felica.dll"}});
    const std::wstring empty = Folder(L"empty", {});
    const struct {
        const char* what;
        std::wstring folder, readerFolder, file;
        DWORD error;
    } cases[] = {
        {"no felica.dll beside Pelkart.dll, on the path nor in a pcsc folder", alone, L"",
         alone + L"\\" + kArch + L"\\Pelkart.dll", ERROR_MOD_NOT_FOUND},
        {"a pcsc folder for the other arch alone", pcscOfTheOtherArch, L"",
         pcscOfTheOtherArch + L"\\" + kArch + L"\\Pelkart.dll", ERROR_MOD_NOT_FOUND},
        {"a pcsc felica.dll of the other bitness", otherPcsc, L"",
         otherPcsc + L"\\pcsc\\" + kArch + L"\\felica.dll", ERROR_BAD_EXE_FORMAT},
        {"a Pelkart.dll of the other bitness", other, L"", other + L"\\" + kArch + L"\\Pelkart.dll",
         ERROR_BAD_EXE_FORMAT},
        {"a Pelkart.dll of the other bitness beside a pcsc folder: that library tried, and unloaded", otherBesidePcsc,
         L"", otherBesidePcsc + L"\\" + kArch + L"\\Pelkart.dll", ERROR_BAD_EXE_FORMAT},
        {"a Pelkart.dll of the other bitness, with the package's pcsc folder named", other, package + L"\\pcsc",
         other + L"\\" + kArch + L"\\Pelkart.dll", ERROR_BAD_EXE_FORMAT},
        {"no Pelkart.dll in the arch folder", empty, L"", empty + L"\\" + kArch + L"\\Pelkart.dll",
         ERROR_FILE_NOT_FOUND},
        {"no arch folder at all", scratch + L"\\nowhere", L"", scratch + L"\\nowhere\\" + kArch + L"\\Pelkart.dll",
         ERROR_PATH_NOT_FOUND},
        {"a reader library folder without felica.dll", package, empty, empty + L"\\" + kArch + L"\\felica.dll",
         ERROR_FILE_NOT_FOUND},
        {"a Pelkart.dll of the other bitness, with the simulator named", other, package + L"\\simulator",
         other + L"\\" + kArch + L"\\Pelkart.dll", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring file;
        EXPECT_EQ(PelkartLoad(c.folder, c.readerFolder, &file), c.error);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
        EXPECT_EQ(BareNameLoad(), nullptr);  // and a Declare still finds nothing
        // Nor is a felica.dll left loaded, which the next load's Pelkart.dll would bind.
        HMODULE reader = GetModuleHandleW(L"felica.dll");
        EXPECT_EQ(reader, nullptr) << Narrow(ModuleFile(reader));
        UnloadAll();
    }
}

TEST_F(Loading, AFailedLoadLeavesNothingForTheNextToBind) {
    // The wrong folder with the simulator named: Pelkart.dll is looked for
    // first, and the simulator is never loaded...
    std::wstring file;
    EXPECT_EQ(PelkartLoad(scratch + L"\\wrong", package + L"\\simulator", &file), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(file, scratch + L"\\wrong\\" + kArch + L"\\Pelkart.dll");
    // ...so the right folder next binds what Windows finds for it: the package's PC/SC library.
    ASSERT_EQ(PelkartLoad(package, L"", &file), 0u) << Narrow(file);
    EXPECT_EQ(PelkartReaderLibrary(), package + L"\\pcsc\\" + kArch + L"\\felica.dll");
}

TEST_F(Loading, NoFolderOrAWebAddressAsksWindowsNothing) {
    const std::wstring web = L"https://d.docs.live.net/1a2b3c4d5e6f/Book";
    const struct {
        const char* what;
        std::wstring folder, readerFolder, file;
        DWORD error;
    } cases[] = {
        {"no folder: a workbook never saved", L"", L"", L"", PELKART_LOAD_NO_FOLDER},
        {"no folder, the simulator named", L"", package + L"\\simulator", L"", PELKART_LOAD_NO_FOLDER},
        {"a OneDrive address", web, L"", web, PELKART_LOAD_WEB_ADDRESS},
        {"a SharePoint address, its simulator named", L"https://contoso.sharepoint.com/sites/Team/Book",
         L"https://contoso.sharepoint.com/sites/Team/Book/simulator", L"https://contoso.sharepoint.com/sites/Team/Book",
         PELKART_LOAD_WEB_ADDRESS},
        {"a web address as the reader library folder", package, web + L"/simulator", web + L"/simulator",
         PELKART_LOAD_WEB_ADDRESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring file;
        SetLastError(12345);  // any call of Windows that failed would change it
        EXPECT_EQ(PelkartLoad(c.folder, c.readerFolder, &file), c.error);
        EXPECT_EQ(GetLastError(), 12345u);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(GetModuleHandleW(L"Pelkart.dll"), nullptr);
        EXPECT_EQ(GetModuleHandleW(L"felica.dll"), nullptr);
    }
    // Not even whether Pelkart.dll is loaded already: the folder is none all the same.
    ASSERT_EQ(PelkartLoad(package, package + L"\\simulator"), 0u);
    EXPECT_EQ(PelkartLoad(L""), PELKART_LOAD_NO_FOLDER);
    EXPECT_EQ(PelkartLoad(web), PELKART_LOAD_WEB_ADDRESS);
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
