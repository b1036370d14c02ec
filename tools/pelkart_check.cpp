// pelkart-check: the reader check. It reads the card on the reader through
// Pelkart's own exports (FelicaRWOpen, FelicaIDm, FelicaSuicaBalance,
// FelicaSuicaKaisatsu, FelicaSuicaRecordAll, FelicaRWClose) and the reader
// library beneath them, and says what it found: which reader library, the
// readers, which reader and dialect, the IDm, the balance in yen and the
// history as dated rows, or what went wrong in words; in Japanese where the
// display language is Japanese, else in English.
//
//   pelkart-check [--english | --japanese] [--raw] [--trace FILE | --full-trace FILE]
//                 [--library FOLDER] [--package FOLDER] [--help]
//
//   --raw       a line each: IDm <16 hex>, PMm <16 hex>, balance <32 hex>,
//               gate <96 hex>, history <640 hex>; for a read that fails,
//               <name> error <result> <FelicaGetLastError>; for a card
//               without transit services, the IDm and PMm lines and then
//               "transit none"
//   --trace     also writes a trace of everything said to the reader to FILE
//               (appended), the card's IDm, PMm and block data replaced by
//               stand-ins, so that it can be sent to us; --full-trace keeps
//               them (the trace then holds the card's identity and trips).
//               Only the package's PC/SC reader library writes traces.
//   --library   the reader library to take (Windows): a folder holding
//               x86\felica.dll and x64\felica.dll (the package's pcsc or
//               simulator folder), as PelkartLoad's second argument, or one
//               holding felica.dll itself (one of those x86/x64 folders)
//   --package   the package folder (Windows; by default the one above this
//               program's own folder, which holds x86 and x64), or one of its
//               x86/x64 folders
//   --help      what the check does, its options and exit statuses (also -h
//               and /?)
//
// Exit status: 0 when every read succeeded, and also for a FeliCa card
// without transit services (a staff or student card: its IDm and PMm read,
// and the card refused the balance, ticket-gate and history services); 1
// when a read failed or Pelkart.dll could not be loaded; 2 for options the
// check does not take, and a trace that cannot be written. The environment
// variable PELKART_READER picks a reader by part of its name.
//
// The Windows form loads Pelkart.dll as the VBA module's PelkartLoad does:
// the felica.dll Windows finds for it (Sony's, where its software is
// installed), else the package's own over PC/SC. It takes its arguments as
// Windows gives them, in UTF-16, so that a folder or file of any name works
// whatever the code page. Started by a double-click, it waits for Enter
// before its window closes. The host form links Pelkart's code with the
// PC/SC reader library over pcsc-lite.
#include <stdint.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../examples/card_text.h"
#include "../pcsc/errors.h"
#include "../pcsc/felica_pcsc.h"
#include "exports/result_codes.h"
#include "reader_messages.h"

#if defined(_WIN32)
#include "../examples/pelkart_load.h"
// After windows.h.
#include <shellapi.h>
#define PELKART_CALL __stdcall
#else
#include "exports/pelkart.h"
#define PELKART_CALL
#endif

namespace {

// Pelkart's exports the check calls, and the PC/SC reader library's own
// (absent from another reader library).
struct Exports {
    int32_t(PELKART_CALL* FelicaRWOpen)() = nullptr;
    int32_t(PELKART_CALL* FelicaRWClose)() = nullptr;
    int32_t(PELKART_CALL* FelicaGetLastError)() = nullptr;
    int32_t(PELKART_CALL* FelicaIDm)(char*, char*) = nullptr;
    int32_t(PELKART_CALL* FelicaIDmOf)(int32_t, char*, char*) = nullptr;
    int32_t(PELKART_CALL* FelicaSuicaBalance)(char*, char*) = nullptr;
    int32_t(PELKART_CALL* FelicaSuicaKaisatsu)(char*, char*) = nullptr;
    int32_t(PELKART_CALL* FelicaSuicaRecordAll)(char*, char*) = nullptr;
    int32_t(FELICA_PCSC_CALL* reader_name)(char*, int32_t) = nullptr;
    int32_t(FELICA_PCSC_CALL* dialect_name)(char*, int32_t) = nullptr;
    int32_t(FELICA_PCSC_CALL* describe_readers)(char*, int32_t) = nullptr;
    int32_t(FELICA_PCSC_CALL* trace)(const char*, int32_t) = nullptr;
    std::string library;  // the reader library, for people
    enum class Kind { kPcsc, kSimulator, kOther } kind = Kind::kOther;
};

Exports pelkart;
reader_messages::Words say{false};

#if defined(_WIN32)
// UTF-8 text to a console as Unicode, whatever its code page; false when
// the handle is no console (a file or a pipe).
bool ToConsole(DWORD which, const std::string& text) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return true;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return true;
}
#endif

// Text (UTF-8) to standard output: a console gets it as Unicode, whatever
// its code page; a file or pipe as UTF-8.
void Out(const std::string& text) {
#if defined(_WIN32)
    if (ToConsole(STD_OUTPUT_HANDLE, text)) return;
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The same to standard error.
void Err(const std::string& text) {
#if defined(_WIN32)
    if (ToConsole(STD_ERROR_HANDLE, text)) return;
#endif
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string Printf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

bool JapaneseByDefault() {
#if defined(_WIN32)
    return (GetUserDefaultUILanguage() & 0x3FF) == LANG_JAPANESE;
#else
    const char* language = std::getenv("LANG");
    return language != nullptr && std::strncmp(language, "ja", 2) == 0;
#endif
}

// The command line's arguments after the program's name, in UTF-8. Windows
// gives them in UTF-16: argv would hold them in the ANSI code page, which
// loses every character it lacks (a Japanese folder's name on a Western
// Windows).
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
#if defined(_WIN32)
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(PelkartNarrow(wide[i], CP_UTF8));
        LocalFree(wide);
        return arguments;
    }
#endif
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    return arguments;
}

#if defined(_WIN32)
constexpr int kOwnBits = sizeof(void*) == 8 ? 64 : 32;
constexpr int kOtherBits = 96 - kOwnBits;
constexpr const char* kOwnArch = sizeof(void*) == 8 ? "x64" : "x86";
constexpr const char* kOtherArch = sizeof(void*) == 8 ? "x86" : "x64";

std::string Utf8(const std::wstring& text) { return PelkartNarrow(text, CP_UTF8); }

// A path as the user gave it (UTF-8; a Unix path from CTest or make is taken
// as Wine's drive Z:), in full Windows form.
std::wstring WindowsPath(const std::string& path) {
    std::string text = path;
    if (!text.empty() && text[0] == '/') text = "Z:" + text;
    for (char& c : text)
        if (c == '/') c = '\\';
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    if (wide.empty() || wide.find(L"://") != std::wstring::npos) return wide;  // PelkartLoad's words for these
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (written == 0 || written >= size) return wide;
    full.resize(written);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Leaf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Parent(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

bool SameName(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// The bitness of a DLL's image, from the machine of its PE header: 32, 64,
// or 0 when the file cannot be read as one.
int ImageBits(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    unsigned char header[0x40] = {};
    unsigned char machine[6] = {};
    DWORD got = 0;
    int bits = 0;
    if (ReadFile(file, header, sizeof header, &got, nullptr) && got == sizeof header && header[0] == 'M' &&
        header[1] == 'Z') {
        const LONG at = static_cast<LONG>(header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 |
                                          static_cast<DWORD>(header[0x3F]) << 24);
        if (SetFilePointer(file, at, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            ReadFile(file, machine, sizeof machine, &got, nullptr) && got == sizeof machine &&
            std::memcmp(machine, "PE\0\0", 4) == 0) {
            const int code = machine[4] | machine[5] << 8;
            bits = code == IMAGE_FILE_MACHINE_I386 ? 32 : code == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
        }
    }
    CloseHandle(file);
    return bits;
}

bool IsReaderLibrary(const std::wstring& file) { return SameName(Leaf(file), L"felica.dll"); }

// The words for 193: a DLL of the other bitness. Sony's software installs a
// 32-bit felica.dll only, which the 64-bit Pelkart.dll cannot use; the
// loader takes the package's own pcsc library in its place where there is
// one, so what is left is a package without its pcsc folder, or a folder
// of the other bitness named to the check.
std::string OtherBitness(const std::wstring& file) {
    const std::string path = Utf8(file);
    const int bits = ImageBits(file);
    if (IsReaderLibrary(file))
        return Printf(say("%s is a %d-bit felica.dll, and this check is the %d-bit one (for %d-bit Office): name "
                          "with --library the folder that holds x86 and x64 (the package's pcsc or simulator "
                          "folder), or its %s folder.",
                          "%s は %d ビットの felica.dll ですが、このチェックは %d ビット版（%d ビット版 Office 用）"
                          "です。--library には x86 と x64 を含むフォルダー（パッケージの pcsc か simulator "
                          "フォルダー）か、その %s フォルダーを指定してください。"),
                      path.c_str(), bits != 0 ? bits : kOtherBits, kOwnBits, kOwnBits, kOwnArch);
    if (bits == kOtherBits)
        return Printf(say("%s is the %d-bit Pelkart.dll, and this check is the %d-bit one (for %d-bit Office): "
                          "name the package folder (or its %s folder) with --package, or, if your Office is "
                          "%d-bit, run %s\\pelkart-check.exe.",
                          "%s は %d ビット版の Pelkart.dll ですが、このチェックは %d ビット版（%d ビット版 "
                          "Office 用）です。--package にはパッケージのフォルダー（またはその %s フォルダー）を"
                          "指定してください。Office が %d ビット版なら、%s\\pelkart-check.exe を実行して"
                          "ください。"),
                      path.c_str(), kOtherBits, kOwnBits, kOwnBits, kOwnArch, kOtherBits, kOtherArch);
    std::string words = Printf(
        say("%s could not use the felica.dll Windows found for it: that felica.dll is %d-bit, and this check is "
            "the %d-bit one (for %d-bit Office).",
            "%s は、Windows が見つけた felica.dll を使えません。その felica.dll は %d ビット版で、このチェックは "
            "%d ビット版（%d ビット版 Office 用）です。"),
        path.c_str(), kOtherBits, kOwnBits, kOwnBits);
    if (kOwnBits == 64)
        words += say(" Sony's NFC Port Software installs a 32-bit felica.dll only.",
                     "ソニーの NFC ポートソフトウェアがインストールする felica.dll は 32 ビット版だけです。");
    words += Printf(say(" Keep the package's pcsc folder beside x86 and x64: Pelkart then takes its own reader "
                        "library instead (or name it with --library). If your Office is %d-bit, run "
                        "%s\\pelkart-check.exe.",
                        "パッケージの pcsc フォルダーを x86、x64 と同じ場所に置いてください。Pelkart はその"
                        "リーダーライブラリを代わりに使います（--library で指定することもできます）。Office が "
                        "%d ビット版なら、%s\\pelkart-check.exe を実行してください。"),
                    kOtherBits, kOtherArch);
    return words;
}

// Why Pelkart.dll, or the reader library named, could not be loaded, in words.
std::string LoadFailure(DWORD error, const std::wstring& file) {
    const std::string path = Utf8(file);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            if (IsReaderLibrary(file))
                return Printf(say("There is no %s: name with --library a folder that holds x86\\felica.dll and "
                                  "x64\\felica.dll (the package's pcsc or simulator folder), or one of those x86 "
                                  "and x64 folders.",
                                  "%s がありません。--library には、x86\\felica.dll と x64\\felica.dll を含む"
                                  "フォルダー（パッケージの pcsc か simulator フォルダー）か、その x86 か x64 "
                                  "フォルダーを指定してください。"),
                              path.c_str());
            return Printf(say("There is no %s: run the check from the package folder's x86 or x64 folder, or name "
                              "the package with --package.",
                              "%s がありません。パッケージの x86 か x64 フォルダーから実行するか、--package で"
                              "パッケージのフォルダーを指定してください。"),
                          path.c_str());
        case ERROR_MOD_NOT_FOUND:
            return Printf(say("%s was found, but no felica.dll for it: install your reader's software (Sony's NFC "
                              "Port Software), or keep the package's pcsc folder beside x86 and x64.",
                              "%s は見つかりましたが、それが使う felica.dll がありません。リーダーのソフトウェア"
                              "（ソニーの NFC ポートソフトウェア）をインストールするか、パッケージの pcsc フォルダーを "
                              "x86、x64 と同じ場所に置いてください。"),
                          path.c_str());
        case ERROR_PROC_NOT_FOUND:
            return Printf(say("%s was found, but the felica.dll it took lacks a function it calls: that felica.dll "
                              "is no FeliCa reader library Pelkart can use. Name the package's pcsc folder with "
                              "--library.",
                              "%s は見つかりましたが、それが使う felica.dll に必要な関数がありません。その "
                              "felica.dll は Pelkart が使える FeliCa のリーダーライブラリではありません。--library "
                              "でパッケージの pcsc フォルダーを指定してください。"),
                          path.c_str());
        case ERROR_BAD_EXE_FORMAT:
            return OtherBitness(file);
        case PELKART_LOAD_NO_FOLDER:
            return say("An empty folder was named: give --package or --library a folder.",
                       "空のフォルダー名が指定されました。--package や --library にはフォルダーを指定してください。");
        case PELKART_LOAD_WEB_ADDRESS:
            return Printf(say("%s is a web address: name a folder on this PC.",
                              "%s は Web アドレスです。この PC 上のフォルダーを指定してください。"),
                          path.c_str());
        case PELKART_LOAD_NO_REASON:
            return Printf(say("%s could not be loaded, and Windows gave no reason.",
                              "%s を読み込めません。Windows は理由を返しませんでした。"),
                          path.c_str());
        default:
            return Printf(say("%s could not be loaded: Windows error %lu.", "%s を読み込めません（Windows のエラー %lu）。"),
                          path.c_str(), static_cast<unsigned long>(error));
    }
}

template <typename F>
void Find(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// What the check loads, from --package and --library as given.
struct Sources {
    std::wstring package;        // PelkartLoad's folder
    std::wstring reader_folder;  // PelkartLoad's reader folder (x86 and x64 in it), or empty
    std::wstring reader_file;    // a felica.dll to load by its own path first, or empty
    std::wstring pelkart_file;   // a Pelkart.dll to load by its own path, or empty
};

// A package folder, or one of its x86/x64 folders. The folder of this
// process's bitness stands for its package; one of another name holding
// Pelkart.dll (the other bitness's) is loaded as it is, for Windows to say
// what it makes of it.
void TakePackage(const std::wstring& folder, Sources& sources) {
    sources.package = folder;
    const std::wstring arch = PelkartArchFolder();
    if (folder.empty() || Exists(folder + L"\\" + arch + L"\\Pelkart.dll") || !Exists(folder + L"\\Pelkart.dll"))
        return;
    sources.package = Parent(folder);
    if (!SameName(Leaf(folder), arch.c_str())) sources.pelkart_file = folder + L"\\Pelkart.dll";
}

// A reader library's folder holding x86 and x64 (for PelkartLoad), or one
// that holds felica.dll itself (loaded by its path before Pelkart.dll, which
// then binds to it). A folder holding neither goes to PelkartLoad, which
// names the file it lacks.
void TakeLibrary(const std::wstring& folder, Sources& sources) {
    const std::wstring arch = PelkartArchFolder();
    if (!folder.empty() && folder.find(L"://") == std::wstring::npos &&
        !Exists(folder + L"\\" + arch + L"\\felica.dll") && Exists(folder + L"\\felica.dll"))
        sources.reader_file = folder + L"\\felica.dll";
    else
        sources.reader_folder = folder;
}

// Loads Pelkart.dll and its felica.dll; false, with the reason in words.
bool Bind(Sources sources, std::string& why) {
    // A Pelkart.dll loaded by its path finds no package around it: a reader
    // folder named is loaded first, as PelkartLoad would.
    if (!sources.pelkart_file.empty() && !sources.reader_folder.empty()) {
        sources.reader_file = sources.reader_folder + L"\\" + PelkartArchFolder() + L"\\felica.dll";
        sources.reader_folder.clear();
    }
    for (const std::wstring* file : {&sources.reader_file, &sources.pelkart_file}) {
        if (file->empty()) continue;
        if (LoadLibraryExW(file->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) == nullptr) {
            const DWORD error = GetLastError();
            why = LoadFailure(error != 0 ? error : PELKART_LOAD_NO_REASON, *file);
            return false;
        }
    }
    if (sources.pelkart_file.empty()) {
        std::wstring file;
        const DWORD error = PelkartLoad(sources.package, sources.reader_folder, &file);
        if (error != 0) {
            why = LoadFailure(error, file);
            return false;
        }
    }
    HMODULE module = GetModuleHandleW(L"Pelkart.dll");
    Find(module, "FelicaRWOpen", pelkart.FelicaRWOpen);
    Find(module, "FelicaRWClose", pelkart.FelicaRWClose);
    Find(module, "FelicaGetLastError", pelkart.FelicaGetLastError);
    Find(module, "FelicaIDm", pelkart.FelicaIDm);
    Find(module, "FelicaIDmOf", pelkart.FelicaIDmOf);
    Find(module, "FelicaSuicaBalance", pelkart.FelicaSuicaBalance);
    Find(module, "FelicaSuicaKaisatsu", pelkart.FelicaSuicaKaisatsu);
    Find(module, "FelicaSuicaRecordAll", pelkart.FelicaSuicaRecordAll);
    HMODULE reader = GetModuleHandleW(L"felica.dll");
    Find(reader, "felica_pcsc_reader_name", pelkart.reader_name);
    Find(reader, "felica_pcsc_dialect_name", pelkart.dialect_name);
    Find(reader, "felica_pcsc_describe_readers", pelkart.describe_readers);
    Find(reader, "felica_pcsc_trace", pelkart.trace);
    pelkart.library = Utf8(PelkartReaderLibrary());
    if (GetProcAddress(reader, "felica_sim_reset") != nullptr)
        pelkart.kind = Exports::Kind::kSimulator;
    else if (pelkart.describe_readers != nullptr)
        pelkart.kind = Exports::Kind::kPcsc;
    if (!(pelkart.FelicaRWOpen && pelkart.FelicaRWClose && pelkart.FelicaGetLastError && pelkart.FelicaIDm &&
          pelkart.FelicaSuicaBalance && pelkart.FelicaSuicaKaisatsu && pelkart.FelicaSuicaRecordAll)) {
        why = say("Pelkart.dll lacks a function the check calls: it is not this package's.",
                  "Pelkart.dll にチェックが呼ぶ関数がありません。このパッケージのものではありません。");
        return false;
    }
    return true;
}

// Started by a double-click, the program has its console to itself, and
// the window closes when it ends: wait for Enter first.
void WaitIfAlone() {
    DWORD processes[2];
    DWORD mode = 0;
    if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return;
    Out(say("\nPress Enter to close this window.", "\nEnter キーを押すと、このウィンドウを閉じます。"));
    std::getchar();
}
#else
void BindLinked() {
    pelkart.FelicaRWOpen = FelicaRWOpen;
    pelkart.FelicaRWClose = FelicaRWClose;
    pelkart.FelicaGetLastError = FelicaGetLastError;
    pelkart.FelicaIDm = FelicaIDm;
    pelkart.FelicaIDmOf = FelicaIDmOf;
    pelkart.FelicaSuicaBalance = FelicaSuicaBalance;
    pelkart.FelicaSuicaKaisatsu = FelicaSuicaKaisatsu;
    pelkart.FelicaSuicaRecordAll = FelicaSuicaRecordAll;
    pelkart.reader_name = felica_pcsc_reader_name;
    pelkart.dialect_name = felica_pcsc_dialect_name;
    pelkart.describe_readers = felica_pcsc_describe_readers;
    pelkart.trace = felica_pcsc_trace;
    pelkart.library = "pcsc-lite";
    pelkart.kind = Exports::Kind::kPcsc;
}

void WaitIfAlone() {}
#endif

// A VBA String$(size, vbNullChar), and the text up to its first NUL.
struct Text {
    explicit Text(size_t size) : buffer(size, '\0') {}
    char* data() { return &buffer[0]; }
    std::string str() const { return std::string(buffer.c_str()); }
    std::string buffer;
};

// The FelicaGetLastError numbers of a card that has no such service: from
// the PC/SC library, the card's refusal with status flag 2 A6, and the
// reader's refusal of Select File with 6A 82 (file not found), as a
// storage-card reader answers for a service the card lacks; the simulator's
// "no such service". Another library's numbers are not known here.
bool NoSuchService(int32_t last_error) {
    switch (pelkart.kind) {
        case Exports::Kind::kPcsc:
            return last_error == 1000 * pcsc::kCardRefused + 0xA6 || last_error == 1000 * pcsc::kReaderRefused + 0x82;
        case Exports::Kind::kSimulator:
            return last_error == 3001;
        case Exports::Kind::kOther:
            break;
    }
    return false;
}

// The reader library bound, as the words for its numbers know it.
reader_messages::Library Library() {
    return pelkart.kind == Exports::Kind::kPcsc        ? reader_messages::Library::kPcsc
           : pelkart.kind == Exports::Kind::kSimulator ? reader_messages::Library::kSimulator
                                                       : reader_messages::Library::kOther;
}

struct Check {
    bool raw = false;
    bool all_read = true;

    // Reports a read: its text, or its failure in words (or, raw, in numbers),
    // with FelicaGetLastError's number as it was right after the read.
    bool Report(const char* raw_name, const char* name, int32_t result, int32_t success, int32_t last_error) {
        if (result == success) return true;
        all_read = false;
        if (raw) {
            Out(Printf("%s error %d %d\n", raw_name, result, last_error));
        } else {
            Out(Printf(say("%s: failed (result %d, FelicaGetLastError %d)\n  %s\n",
                           "%s: 失敗しました（戻り値 %d、FelicaGetLastError %d）\n  %s\n"),
                       name, result, last_error, reader_messages::Describe(last_error, say.japanese, Library()).c_str()));
        }
        return false;
    }

    bool Report(const char* raw_name, const char* name, int32_t result, int32_t success) {
        return Report(raw_name, name, result, success, result == success ? 0 : pelkart.FelicaGetLastError());
    }
};

// A text the reader library copies into a buffer; "" from a library that
// has no such export.
std::string Copied(int32_t(FELICA_PCSC_CALL* copy)(char*, int32_t)) {
    char text[512] = {};
    if (copy != nullptr) copy(text, sizeof text);
    return text;
}

// The PC/SC library's dialect, in the chosen language (a name not listed
// here as the library gives it).
std::string DialectWords(const std::string& dialect) {
    static const struct {
        const char* english;
        const char* japanese;
    } kNames[] = {
        {"PC/SC transparent exchange", "PC/SC の透過交換"},
        {"direct transmit (ACS ACR1252)", "直接送信（ACS ACR1252）"},
        {"PN532 data exchange (ACS ACR122U)", "PN532 のデータ交換（ACS ACR122U）"},
        {"storage-card commands (Sony)", "ソニーのストレージカード用コマンド"},
    };
    for (const auto& name : kNames)
        if (dialect == name.english) return say(name.english, name.japanese);
    return dialect;
}

// 2346 as "2,346".
std::string Thousands(int value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return (value < 0 ? "-" : "") + digits;
}

void ShowLibrary(bool named) {
    const char* kind = pelkart.kind == Exports::Kind::kPcsc ? say("Pelkart's PC/SC reader library",
                                                                   "Pelkart の PC/SC リーダーライブラリ")
                       : pelkart.kind == Exports::Kind::kSimulator ? say("the reader simulator", "リーダーのシミュレーター")
                                                                   : say("another reader library (Sony's?)",
                                                                         "ほかのリーダーライブラリ（ソニーのもの？）");
    Out(Printf(say("Pelkart reader check\nReader library: %s\n  %s%s\n\n",
                   "Pelkart リーダーチェック\nリーダーライブラリ: %s\n  %s%s\n\n"),
               kind, pelkart.library.c_str(), named ? say(" (named with --library)", "（--library で指定）") : ""));
}

// What lies on a reader, as the PC/SC library says it, in the chosen language.
const char* ReaderState(const std::string& state) {
    if (state == "a FeliCa card") return say("a FeliCa card", "FeliCa カード");
    if (state == "no card") return say("no card", "カードなし");
    if (state == "a card that is not FeliCa") return say("a card that is not FeliCa", "FeliCa ではないカード");
    if (state == "held by another program") return say("held by another program", "ほかのプログラムが使用中");
    if (state == "a card that does not answer") return say("a card that does not answer", "応答しないカード");
    if (state == "unavailable") return say("unavailable", "使用できません");
    return state.c_str();
}

void ShowReaders() {
    if (pelkart.describe_readers == nullptr) return;
    char text[4096] = {};
    const int32_t count = pelkart.describe_readers(text, sizeof text);
    if (count < 0) {
        Out(say("Readers: none, for there is no PC/SC service.\n\n",
                "リーダー: PC/SC サービスがないため、ありません。\n\n"));
        return;
    }
    Out(Printf(say("Readers (%d):\n", "リーダー（%d 台）:\n"), count));
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string entry(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        const size_t tab = entry.find('\t');
        Out(Printf("  %-40s %s\n", entry.substr(0, tab).c_str(),
                   tab == std::string::npos ? "" : ReaderState(entry.substr(tab + 1))));
        if (end == nullptr) break;
        line = end + 1;
    }
    Out("\n");
}

// The trace asked for: its file (UTF-8, as the library takes it; the file
// as the user named it, for the words), and whether it is masked.
struct TraceRequest {
    std::string file;
    std::string shown;
    bool masked = true;
};

// Starts the trace; false, with the reason said, when it cannot be made.
bool StartTrace(const TraceRequest& request, bool raw) {
    if (request.file.empty()) return true;
    if (pelkart.trace == nullptr) {
        Out(say("A trace is written only by the package's PC/SC reader library, and another reader library is in "
                "use: the check goes on without one.\n\n",
                "トレースを書くのはパッケージの PC/SC リーダーライブラリだけです。ほかのリーダーライブラリを使って"
                "いるため、トレースなしで続けます。\n\n"));
        return true;
    }
    if (pelkart.trace(request.file.c_str(), request.masked ? 1 : 0) == 0) {
        const std::string why = Printf(say("The trace cannot be written to %s: choose a file in a folder you can "
                                           "write to.\n",
                                           "トレースを %s に書けません。書き込めるフォルダーのファイルを指定して"
                                           "ください。\n"),
                                       request.shown.c_str());
        if (raw)
            Err(why);
        else
            Out(why);
        return false;
    }
    return true;
}

// Says where the trace is and what it holds: on standard error in --raw,
// whose standard output is the five lines alone.
void ShowTrace(const TraceRequest& request, bool raw) {
    if (request.file.empty() || pelkart.trace == nullptr) return;
    pelkart.trace(nullptr, 0);
    const std::string words =
        request.masked
            ? Printf(say("\nThe trace is in %s. The card's IDm, PMm and data are replaced by stand-ins in it; "
                         "send it as it is with your report.\n",
                         "\nトレースは %s にあります。カードの IDm、PMm とデータは別の値に置き換えてあります。"
                         "報告にそのまま添えて送ってください。\n"),
                     request.shown.c_str())
            : Printf(say("\nThe trace is in %s. It holds the card's IDm and PMm and every block read: its "
                         "identity and its trips. Give it only to whom you would show the card.\n",
                         "\nトレースは %s にあります。カードの IDm と PMm、読み取ったすべてのブロック（カードの"
                         "識別情報と利用の記録）が入っています。カードを見せてよい相手にだけ渡してください。\n"),
                     request.shown.c_str());
    if (raw)
        Err(words);
    else
        Out(words);
}

// A transit read, kept until the check knows whether the card has the
// services at all.
struct TransitRead {
    const char* raw_name;
    const char* name;
    Text text;
    int32_t result;
    int32_t success;
    int32_t last_error;
};

// The IDm the card answers a polling of each common system with: a phone
// answers each system it holds with an IDm of its own, and an iPhone answers
// its transit card's system (0003) at once but no other; a plastic transit
// card answers 0003 and FFFF alike.
void ShowSystems() {
    if (pelkart.FelicaIDmOf == nullptr) return;
    struct System {
        int32_t code;
        const char* english;
        const char* japanese;
    };
    static const System kSystems[] = {{0x0003, "transit", "交通系"},
                                      {0xFE00, "common area (staff and student cards)", "共通領域（社員証、学生証）"},
                                      {0xFFFF, "any card", "どのカードでも"}};
    Out(say("Systems (the IDm the card answers each polling with):\n", "システム（各ポーリングに応答した IDm）:\n"));
    for (const System& system : kSystems) {
        Text idm(17), pmm(17);
        const bool answered = pelkart.FelicaIDmOf(system.code, idm.data(), pmm.data()) == RcOk;
        Out(Printf("  %04X  %-16s  %s\n", static_cast<unsigned>(system.code),
                   answered ? idm.str().c_str() : say("no answer", "応答なし"), say(system.english, system.japanese)));
    }
}

int Read(Check& check) {
    const int32_t opened = pelkart.FelicaRWOpen();
    if (!check.Report("open", say("Opening the reader", "リーダーを開く"), opened, RcOk)) return 1;

    Text idm(17), pmm(17);
    const int32_t polled = pelkart.FelicaIDm(idm.data(), pmm.data());
    const bool identified = check.Report("IDm", say("Reading the card's IDm", "カードの IDm を読む"), polled, RcOk);
    if (identified) {
        if (check.raw) {
            Out(Printf("IDm %s\nPMm %s\n", idm.str().c_str(), pmm.str().c_str()));
        } else {
            if (pelkart.reader_name != nullptr)
                Out(Printf(say("Reader:  %s\nDialect: %s\n", "リーダー: %s\n方式:     %s\n"),
                           Copied(pelkart.reader_name).c_str(), DialectWords(Copied(pelkart.dialect_name)).c_str()));
            Out(Printf("IDm:     %s\nPMm:     %s\n", idm.str().c_str(), pmm.str().c_str()));
        }
    } else if (check.raw) {
        Out(Printf("PMm error %d %d\n", polled, pelkart.FelicaGetLastError()));
    }

    if (!check.raw) ShowSystems();

    TransitRead balance{"balance", say("Reading the balance", "残高を読む"), Text(33), 0, RcOk, 0};
    TransitRead gate{"gate", say("Reading the ticket-gate records", "改札の記録を読む"), Text(97), 0, RcOk, 0};
    TransitRead history{"history", say("Reading the usage history", "利用履歴を読む"), Text(641), 0, RcRecordAllOk, 0};
    Text balance_idm(17), gate_idm(17), history_idm(17);
    const auto finished = [](TransitRead& read, int32_t result) {
        read.result = result;
        read.last_error = result == read.success ? 0 : pelkart.FelicaGetLastError();
    };
    finished(balance, pelkart.FelicaSuicaBalance(balance.text.data(), balance_idm.data()));
    finished(gate, pelkart.FelicaSuicaKaisatsu(gate.text.data(), gate_idm.data()));
    finished(history, pelkart.FelicaSuicaRecordAll(history_idm.data(), history.text.data()));
    TransitRead* reads[] = {&balance, &gate, &history};

    // A FeliCa card of another kind (a staff or student card): it answered
    // the polling, and refused every transit service as one it has not.
    bool no_transit = identified;
    for (const TransitRead* read : reads)
        no_transit = no_transit && read->result != read->success && NoSuchService(read->last_error);
    if (no_transit) {
        Out(check.raw ? "transit none\n"
                      : say("This card has no transit services (balance, ticket-gate records, usage history): it is "
                            "a FeliCa card of another kind, such as a staff or student card.\n",
                            "このカードには交通系のサービス（残高、改札の記録、利用履歴）がありません。社員証や学生証"
                            "など、ほかの種類の FeliCa カードです。\n"));
    } else {
        for (TransitRead* read : reads) {
            if (!check.Report(read->raw_name, read->name, read->result, read->success, read->last_error)) continue;
            const std::string text = read->text.str();
            if (check.raw) {
                Out(Printf("%s %s\n", read->raw_name, text.c_str()));
            } else if (read == &balance) {
                Out(Printf(say("Balance: %s yen (block %s)\n", "残高:    %s 円（ブロック %s）\n"),
                           Thousands(card_text::BalanceYen(text)).c_str(), text.c_str()));
            } else if (read == &gate) {
                Out(say("Ticket-gate records:\n", "改札の記録:\n"));
                for (size_t n = 0; 32 * n + 32 <= text.size(); ++n)
                    Out(Printf("  %zu %s\n", n, text.substr(32 * n, 32).c_str()));
            } else {
                Out(say("Usage history, newest first:", "利用履歴（新しい順）:"));
                Out(card_text::HistoryRows(text, say.japanese));
            }
        }
    }

    check.Report("close", say("Closing the reader", "リーダーを閉じる"), pelkart.FelicaRWClose(), RcOk);
    // The transit reads of such a card were not counted as failures.
    const bool passed = check.all_read;
    if (!check.raw)
        Out(passed && no_transit ? say("Its IDm and PMm read.\n", "IDm と PMm を読み取れました。\n")
            : passed             ? say("Every read succeeded.\n", "すべて読み取れました。\n")
                                 : say("Some reads failed.\n", "読み取れなかったものがあります。\n"));
    return passed ? 0 : 1;
}

// The options as given on the command line.
struct Options {
    bool english = false;
    bool japanese = false;
    bool raw = false;
    bool help = false;
    bool traced = false;       // --trace
    bool full_traced = false;  // --full-trace
    TraceRequest trace;
    bool library_named = false;
    bool package_named = false;
    std::string library;
    std::string package;
    std::string unknown;  // the first argument that is no option the check takes
    std::string bare;     // the first option given without the value it needs
};

enum class Option { kEnglish, kJapanese, kRaw, kTrace, kFullTrace, kLibrary, kPackage, kHelp };

// Every option, and whether a value follows it.
constexpr struct {
    const char* name;
    Option option;
    bool takes_value;
} kOptions[] = {
    {"--english", Option::kEnglish, false},  {"--japanese", Option::kJapanese, false},
    {"--raw", Option::kRaw, false},          {"--trace", Option::kTrace, true},
    {"--full-trace", Option::kFullTrace, true},
#if defined(_WIN32)
    {"--library", Option::kLibrary, true},   {"--package", Option::kPackage, true},
#endif
    {"--help", Option::kHelp, false},        {"-h", Option::kHelp, false},
    {"/?", Option::kHelp, false},
};

Options Parse(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const auto* known = std::begin(kOptions);
        while (known != std::end(kOptions) && arguments[i] != known->name) ++known;
        if (known == std::end(kOptions)) {
            if (options.unknown.empty()) options.unknown = arguments[i];
            continue;
        }
        std::string value;
        if (known->takes_value) {
            if (i + 1 == arguments.size()) {
                options.bare = known->name;
                break;
            }
            value = arguments[++i];
        }
        switch (known->option) {
            case Option::kEnglish: options.english = true; break;
            case Option::kJapanese: options.japanese = true; break;
            case Option::kRaw: options.raw = true; break;
            case Option::kHelp: options.help = true; break;
            case Option::kTrace:
            case Option::kFullTrace:
                (known->option == Option::kTrace ? options.traced : options.full_traced) = true;
                options.trace.masked = known->option == Option::kTrace;
#if defined(_WIN32)
                options.trace.shown = Utf8(WindowsPath(value));
#else
                options.trace.shown = value;
#endif
                options.trace.file = options.trace.shown;
                break;
            case Option::kLibrary:
                options.library_named = true;
                options.library = value;
                break;
            case Option::kPackage:
                options.package_named = true;
                options.package = value;
                break;
        }
    }
    return options;
}

// Why the options cannot be taken, in words; "" when they can.
std::string Refusal(const Options& options) {
    if (!options.unknown.empty())
        return Printf(say("pelkart-check: there is no option %s: try pelkart-check --help.\n",
                          "pelkart-check: %s というオプションはありません。pelkart-check --help で使い方を確かめて"
                          "ください。\n"),
                      options.unknown.c_str());
    if (!options.bare.empty())
        return Printf(say("pelkart-check: %s needs a name after it: try pelkart-check --help.\n",
                          "pelkart-check: %s のあとには名前が必要です。pelkart-check --help で使い方を確かめて"
                          "ください。\n"),
                      options.bare.c_str());
    if (options.english && options.japanese)
        return say("pelkart-check: --english and --japanese cannot be given together: choose one language.\n",
                   "pelkart-check: --english と --japanese は同時に指定できません。どちらか一方を選んでください。\n");
    if (options.traced && options.full_traced)
        return say("pelkart-check: --trace and --full-trace cannot be given together: choose one trace.\n",
                   "pelkart-check: --trace と --full-trace は同時に指定できません。どちらか一方を選んでください。\n");
    return "";
}

void Usage() {
    std::fprintf(stderr, "usage: pelkart-check [--english | --japanese] [--raw] [--trace FILE | --full-trace FILE]%s [--help]\n",
#if defined(_WIN32)
                 " [--library FOLDER] [--package FOLDER]"
#else
                 ""
#endif
    );
}

// The help, in the chosen language.
std::string Help() {
    std::string help;
#if defined(_WIN32)
    help += Printf(say("pelkart-check: Pelkart's reader check (the %d-bit one, for %d-bit Office)\n\n",
                       "pelkart-check: Pelkart のリーダーチェック（%d ビット版、%d ビット版 Office 用）\n\n"),
                   kOwnBits, kOwnBits);
    help += say("Put a card on the reader and run the check. It loads Pelkart.dll and a reader library\n"
                "(felica.dll) as the VBA module's PelkartLoad does, says which felica.dll it took, lists\n"
                "the readers it sees and what lies on each, and reads the card through Pelkart: IDm, PMm,\n"
                "balance, ticket-gate records and usage history; or says in words what went wrong.\n"
                "A FeliCa card without transit services (a staff or student card) shows its IDm and PMm.\n\n",
                "カードをリーダーに置いて実行してください。VBA モジュールの PelkartLoad と同じように\n"
                "Pelkart.dll とリーダーライブラリ（felica.dll）を読み込み、使った felica.dll、見つかった\n"
                "リーダーとそれぞれの上にあるものを表示して、Pelkart を通してカードを読みます（IDm、PMm、\n"
                "残高、改札の記録、利用履歴）。読めないときは、何が問題かを文章で示します。交通系の\n"
                "サービスがない FeliCa カード（社員証や学生証など）では、IDm と PMm を表示します。\n\n");
    help += Printf(say("Run the check of your Office's bitness: x64\\pelkart-check.exe for 64-bit Office,\n"
                       "x86\\pelkart-check.exe for 32-bit Office (in Excel, File > Account > About Excel says\n"
                       "which). This one is %s\\pelkart-check.exe.\n\n",
                       "Office と同じビット数のチェックを実行してください。64 ビット版 Office なら\n"
                       "x64\\pelkart-check.exe、32 ビット版 Office なら x86\\pelkart-check.exe です（Excel の\n"
                       "[ファイル] > [アカウント] > [Excel のバージョン情報] で確かめられます）。これは\n"
                       "%s\\pelkart-check.exe です。\n\n"),
                   kOwnArch);
#else
    help += say("pelkart-check: Pelkart's reader check, over pcsc-lite\n\n"
                "Put a card on the reader and run the check. It lists the readers it sees and what lies\n"
                "on each, and reads the card through Pelkart's code and its PC/SC reader library: IDm,\n"
                "PMm, balance, ticket-gate records and usage history; or says in words what went wrong.\n"
                "A FeliCa card without transit services (a staff or student card) shows its IDm and PMm.\n\n",
                "pelkart-check: Pelkart のリーダーチェック（pcsc-lite 経由）\n\n"
                "カードをリーダーに置いて実行してください。見つかったリーダーとそれぞれの上にあるものを\n"
                "表示して、Pelkart のコードと PC/SC リーダーライブラリを通してカードを読みます（IDm、PMm、\n"
                "残高、改札の記録、利用履歴）。読めないときは、何が問題かを文章で示します。交通系の\n"
                "サービスがない FeliCa カード（社員証や学生証など）では、IDm と PMm を表示します。\n\n");
#endif
    help += say("Options:\n"
                "  --english, --japanese\n"
                "      the language of the check's words (by default the display language's); not both\n"
                "  --raw\n"
                "      the card's texts alone, a line each: IDm, PMm, balance, gate, history; a read that\n"
                "      fails as \"<name> error <result> <FelicaGetLastError>\"; a card without transit\n"
                "      services as its IDm and PMm lines, then \"transit none\"\n"
                "  --trace FILE\n"
                "      also add to FILE a trace of all that was said to the reader, the card's IDm, PMm and\n"
                "      data replaced by stand-ins: send it with your report\n"
                "  --full-trace FILE\n"
                "      the same trace with the card's own IDm, PMm and data (its identity and trips)\n",
                "オプション:\n"
                "  --english, --japanese\n"
                "      チェックが表示する言語（指定しなければ表示言語）。両方は指定できません\n"
                "  --raw\n"
                "      カードのテキストだけを 1 行ずつ表示します（IDm、PMm、balance、gate、history）。\n"
                "      失敗した読み取りは「<名前> error <戻り値> <FelicaGetLastError>」、交通系の\n"
                "      サービスがないカードは IDm と PMm の行のあとに「transit none」です\n"
                "  --trace ファイル\n"
                "      リーダーとのやり取りのトレースもファイルに書き足します。カードの IDm、PMm、\n"
                "      データは別の値に置き換えます。報告に添えて送ってください\n"
                "  --full-trace ファイル\n"
                "      同じトレースを、カード自身の IDm、PMm、データ（識別情報と利用の記録）のまま書き足します\n");
#if defined(_WIN32)
    help += say("  --library FOLDER\n"
                "      the reader library to take: the package's pcsc or simulator folder, or its x86 or\n"
                "      x64 folder\n"
                "  --package FOLDER\n"
                "      the package folder (by default the one above this program's folder), or its x86 or\n"
                "      x64 folder\n",
                "  --library フォルダー\n"
                "      使うリーダーライブラリ。パッケージの pcsc か simulator フォルダー、またはその x86 か\n"
                "      x64 フォルダーです\n"
                "  --package フォルダー\n"
                "      パッケージのフォルダー（指定しなければ、このプログラムのフォルダーの 1 つ上）、\n"
                "      またはその x86 か x64 フォルダーです\n");
#endif
    help += say("  --help, -h, /?\n"
                "      this help\n\n"
                "Exit status:\n"
                "  0  every read succeeded; or the card is a FeliCa card without transit services, and its\n"
                "     IDm and PMm read\n"
                "  1  a read failed, or Pelkart.dll or its reader library could not be loaded\n"
                "  2  an option the check does not take, or a trace that cannot be written\n\n"
                "Environment:\n"
                "  PELKART_READER\n"
                "      with several readers, read only from the one whose name contains this text (letters\n"
                "      in either case)\n",
                "  --help, -h, /?\n"
                "      このヘルプ\n\n"
                "終了コード:\n"
                "  0  すべて読み取れた。または、交通系のサービスがない FeliCa カードで、IDm と PMm を\n"
                "     読み取れた\n"
                "  1  読み取れなかったものがある。または、Pelkart.dll かリーダーライブラリを読み込めなかった\n"
                "  2  チェックが受け付けないオプションがある。または、トレースを書けない\n\n"
                "環境変数:\n"
                "  PELKART_READER\n"
                "      複数のリーダーがつながっているとき、名前にこの文字列を含むリーダーだけから読みます\n"
                "      （大文字・小文字は区別しません）\n");
    return help;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(Arguments(argc, argv));
    say.japanese = options.english != options.japanese ? options.japanese : JapaneseByDefault();
    const std::string refusal = Refusal(options);
    if (!refusal.empty()) {
        Err(refusal);
        Usage();
        return 2;
    }
    if (options.help) {
        Out(Help());
        return 0;
    }
    Check check;
    check.raw = options.raw;
#if defined(_WIN32)
    // The package folder: by default the one above this program's own
    // (the package holds x64\pelkart-check.exe beside x64\Pelkart.dll).
    Sources sources;
    if (options.package_named) {
        TakePackage(WindowsPath(options.package), sources);
    } else {
        wchar_t own[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        sources.package = Parent(Parent(own));
    }
    if (options.library_named) TakeLibrary(WindowsPath(options.library), sources);
    std::string why;
    if (!Bind(sources, why)) {
        Out(check.raw ? "load error " + why + "\n" : why + "\n");
        WaitIfAlone();
        return 1;
    }
#else
    BindLinked();
#endif
    if (!StartTrace(options.trace, check.raw)) {
        WaitIfAlone();
        return 2;
    }
    if (!check.raw) {
        ShowLibrary(options.library_named);
        ShowReaders();
    }
    const int status = Read(check);
    ShowTrace(options.trace, check.raw);
    if (status != 0 && options.trace.file.empty() && pelkart.trace != nullptr && !check.raw)
        Out(say("\nTo show us what the reader answered, run the check again with --trace trace.txt, the card on the "
                "reader, and send the file trace.txt with your report.\n",
                "\nリーダーの応答を私たちに見せるには、カードをリーダーに置いたまま --trace trace.txt を付けて"
                "もう一度チェックを実行し、trace.txt を報告に添えて送ってください。\n"));
    WaitIfAlone();
    return status;
}
