// pelkart-check: the reader check. It reads the card on the reader through
// Pelkart's own exports (FelicaRWOpen, FelicaIDm, FelicaSuicaBalance,
// FelicaSuicaKaisatsu, FelicaSuicaRecordAll, FelicaRWClose) and the reader
// library beneath them, and says what it found: which reader library, the
// readers, which reader and dialect, the IDm, the balance in yen and the
// history as dated rows, or what went wrong in words; in Japanese where the
// display language is Japanese, else in English.
//
//   pelkart-check [--english | --japanese] [--raw] [--trace FILE | --full-trace FILE]
//                 [--library FOLDER] [--package FOLDER]
//
//   --raw       a line each: IDm <16 hex>, PMm <16 hex>, balance <32 hex>,
//               gate <96 hex>, history <640 hex>; for a read that fails,
//               <name> error <result> <FelicaGetLastError>
//   --trace     also writes a trace of everything said to the reader to FILE
//               (appended), the card's IDm, PMm and block data replaced by
//               stand-ins, so that it can be sent to us; --full-trace keeps
//               them (the trace then holds the card's identity and trips).
//               Only the package's PC/SC reader library writes traces.
//   --library   the folder of the reader library to take (the package's
//               pcsc or simulator folder), as PelkartLoad's second argument
//   --package   the package folder (Windows; by default the one above this
//               program's own folder, which holds x86 and x64)
//
// Exit status 0 only when every read succeeded. The environment variable
// PELKART_READER picks a reader by part of its name.
//
// The Windows form loads Pelkart.dll as the VBA module's PelkartLoad does:
// the felica.dll Windows finds for it (Sony's, where its software is
// installed), else the package's own over PC/SC. Started by a double-click,
// it waits for Enter before its window closes. The host form links
// Pelkart's code with the PC/SC reader library over pcsc-lite.
#include <stdint.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../examples/card_text.h"
#include "../pcsc/felica_pcsc.h"
#include "exports/result_codes.h"
#include "reader_messages.h"

#if defined(_WIN32)
#include "../examples/pelkart_load.h"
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

// Text (UTF-8) to standard output: a console gets it as Unicode, whatever
// its code page; a file or pipe as UTF-8.
void Out(const std::string& text) {
#if defined(_WIN32)
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
        DWORD written = 0;
        WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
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

#if defined(_WIN32)
template <typename F>
void Find(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Why Pelkart.dll could not be loaded, in words.
std::string LoadFailure(DWORD error, const std::wstring& file) {
    const std::string path = PelkartNarrow(file, CP_UTF8);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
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
        case ERROR_BAD_EXE_FORMAT:
            return Printf(say("%s, or the felica.dll it uses, is of the other bitness.",
                              "%s、またはそれが使う felica.dll のビット数が合いません。"),
                          path.c_str());
        default:
            return Printf(say("%s could not be loaded: Windows error %lu.", "%s を読み込めません（Windows のエラー %lu）。"),
                          path.c_str(), static_cast<unsigned long>(error));
    }
}

// Loads Pelkart.dll from package as PelkartLoad does, the felica.dll of
// library first when one is named; false, with the reason in words.
bool Bind(const std::wstring& package, const std::wstring& library, std::string& why) {
    std::wstring file;
    const DWORD error = PelkartLoad(package, library, &file);
    if (error != 0) {
        why = LoadFailure(error, file);
        return false;
    }
    HMODULE module = GetModuleHandleW(L"Pelkart.dll");
    Find(module, "FelicaRWOpen", pelkart.FelicaRWOpen);
    Find(module, "FelicaRWClose", pelkart.FelicaRWClose);
    Find(module, "FelicaGetLastError", pelkart.FelicaGetLastError);
    Find(module, "FelicaIDm", pelkart.FelicaIDm);
    Find(module, "FelicaSuicaBalance", pelkart.FelicaSuicaBalance);
    Find(module, "FelicaSuicaKaisatsu", pelkart.FelicaSuicaKaisatsu);
    Find(module, "FelicaSuicaRecordAll", pelkart.FelicaSuicaRecordAll);
    HMODULE reader = GetModuleHandleW(L"felica.dll");
    Find(reader, "felica_pcsc_reader_name", pelkart.reader_name);
    Find(reader, "felica_pcsc_dialect_name", pelkart.dialect_name);
    Find(reader, "felica_pcsc_describe_readers", pelkart.describe_readers);
    Find(reader, "felica_pcsc_trace", pelkart.trace);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(reader, path, MAX_PATH);
    pelkart.library = PelkartNarrow(path, CP_UTF8);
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

struct Check {
    bool raw = false;
    bool all_read = true;

    // Reports a read: its text, or its failure in words (or, raw, in numbers).
    bool Report(const char* raw_name, const char* name, int32_t result, int32_t success) {
        if (result == success) return true;
        all_read = false;
        const int32_t last_error = pelkart.FelicaGetLastError();
        if (raw) {
            Out(Printf("%s error %d %d\n", raw_name, result, last_error));
        } else {
            Out(Printf(say("%s: failed (result %d, FelicaGetLastError %d)\n  %s\n",
                           "%s: 失敗しました（戻り値 %d、FelicaGetLastError %d）\n  %s\n"),
                       name, result, last_error, reader_messages::Describe(last_error, say.japanese).c_str()));
        }
        return false;
    }
};

// A text the reader library copies into a buffer; "" from a library that
// has no such export.
std::string Copied(int32_t(FELICA_PCSC_CALL* copy)(char*, int32_t)) {
    char text[512] = {};
    if (copy != nullptr) copy(text, sizeof text);
    return text;
}

// 2346 as "2,346".
std::string Thousands(int value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return (value < 0 ? "-" : "") + digits;
}

void ShowLibrary() {
    const char* kind = pelkart.kind == Exports::Kind::kPcsc ? say("Pelkart's PC/SC reader library",
                                                                   "Pelkart の PC/SC リーダーライブラリ")
                       : pelkart.kind == Exports::Kind::kSimulator ? say("the reader simulator", "リーダーのシミュレーター")
                                                                   : say("another reader library (Sony's?)",
                                                                         "ほかのリーダーライブラリ（ソニーのもの？）");
    Out(Printf(say("Pelkart reader check\nReader library: %s\n  %s\n\n", "Pelkart リーダーチェック\nリーダーライブラリ: %s\n  %s\n\n"),
               kind, pelkart.library.c_str()));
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
            std::fputs(why.c_str(), stderr);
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
        std::fputs(words.c_str(), stderr);
    else
        Out(words);
}

int Read(Check& check) {
    const int32_t opened = pelkart.FelicaRWOpen();
    if (!check.Report("open", say("Opening the reader", "リーダーを開く"), opened, RcOk)) return 1;

    Text idm(17), pmm(17);
    const int32_t polled = pelkart.FelicaIDm(idm.data(), pmm.data());
    if (check.Report("IDm", say("Reading the card's IDm", "カードの IDm を読む"), polled, RcOk)) {
        if (check.raw) {
            Out(Printf("IDm %s\nPMm %s\n", idm.str().c_str(), pmm.str().c_str()));
        } else {
            if (pelkart.reader_name != nullptr)
                Out(Printf(say("Reader:  %s\nDialect: %s\n", "リーダー: %s\n方式:     %s\n"),
                           Copied(pelkart.reader_name).c_str(), Copied(pelkart.dialect_name).c_str()));
            Out(Printf("IDm:     %s\nPMm:     %s\n", idm.str().c_str(), pmm.str().c_str()));
        }
    } else if (check.raw) {
        Out(Printf("PMm error %d %d\n", polled, pelkart.FelicaGetLastError()));
    }

    Text balance(33), balance_idm(17);
    if (check.Report("balance", say("Reading the balance", "残高を読む"),
                     pelkart.FelicaSuicaBalance(balance.data(), balance_idm.data()), RcOk)) {
        if (check.raw)
            Out(Printf("balance %s\n", balance.str().c_str()));
        else
            Out(Printf(say("Balance: %s yen (block %s)\n", "残高:    %s 円（ブロック %s）\n"),
                       Thousands(card_text::BalanceYen(balance.str())).c_str(), balance.str().c_str()));
    }

    Text gate(97), gate_idm(17);
    if (check.Report("gate", say("Reading the ticket-gate records", "改札の記録を読む"),
                     pelkart.FelicaSuicaKaisatsu(gate.data(), gate_idm.data()), RcOk)) {
        if (check.raw) {
            Out(Printf("gate %s\n", gate.str().c_str()));
        } else {
            Out(say("Ticket-gate records:\n", "改札の記録:\n"));
            for (size_t n = 0; 32 * n + 32 <= gate.str().size(); ++n)
                Out(Printf("  %zu %s\n", n, gate.str().substr(32 * n, 32).c_str()));
        }
    }

    Text history(641), history_idm(17);
    if (check.Report("history", say("Reading the usage history", "利用履歴を読む"),
                     pelkart.FelicaSuicaRecordAll(history_idm.data(), history.data()), RcRecordAllOk)) {
        if (check.raw) {
            Out(Printf("history %s\n", history.str().c_str()));
        } else {
            Out(say("Usage history, newest first:", "利用履歴（新しい順）:"));
            Out(card_text::HistoryRows(history.str(), say.japanese));
        }
    }

    check.Report("close", say("Closing the reader", "リーダーを閉じる"), pelkart.FelicaRWClose(), RcOk);
    if (!check.raw)
        Out(check.all_read ? say("Every read succeeded.\n", "すべて読み取れました。\n")
                           : say("Some reads failed.\n", "読み取れなかったものがあります。\n"));
    return check.all_read ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Check check;
    say.japanese = JapaneseByDefault();
#if defined(_WIN32)
    // The package folder: by default the one above this program's own
    // (the package holds x64\pelkart-check.exe beside x64\Pelkart.dll).
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring package = own;
    for (int up = 0; up < 2; ++up) package = package.substr(0, package.find_last_of(L"\\/"));
    std::wstring library;
#endif
    TraceRequest trace;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            check.raw = true;
        } else if (std::strcmp(argv[i], "--english") == 0) {
            say.japanese = false;
        } else if (std::strcmp(argv[i], "--japanese") == 0) {
            say.japanese = true;
        } else if ((std::strcmp(argv[i], "--trace") == 0 || std::strcmp(argv[i], "--full-trace") == 0) &&
                   i + 1 < argc) {
            trace.masked = std::strcmp(argv[i], "--trace") == 0;
            trace.shown = argv[++i];
#if defined(_WIN32)
            trace.file = PelkartNarrow(PelkartWindowsPath(trace.shown.c_str()), CP_UTF8);
            trace.shown = PelkartNarrow(PelkartWindowsPath(trace.shown.c_str()), CP_UTF8);
#else
            trace.file = trace.shown;
#endif
#if defined(_WIN32)
        } else if (std::strcmp(argv[i], "--package") == 0 && i + 1 < argc) {
            package = PelkartWindowsPath(argv[++i]);
        } else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = PelkartWindowsPath(argv[++i]);
#endif
        } else {
            std::fprintf(stderr, "usage: pelkart-check [--english | --japanese] [--raw] [--trace FILE | --full-trace FILE]%s\n",
#if defined(_WIN32)
                         " [--library FOLDER] [--package FOLDER]"
#else
                         ""
#endif
            );
            return 2;
        }
    }
#if defined(_WIN32)
    std::string why;
    if (!Bind(package, library, why)) {
        Out(check.raw ? "load error " + why + "\n" : why + "\n");
        WaitIfAlone();
        return 1;
    }
#else
    BindLinked();
#endif
    if (!StartTrace(trace, check.raw)) {
        WaitIfAlone();
        return 2;
    }
    if (!check.raw) {
        ShowLibrary();
        ShowReaders();
    }
    const int status = Read(check);
    ShowTrace(trace, check.raw);
    if (status != 0 && trace.file.empty() && pelkart.trace != nullptr && !check.raw)
        Out(say("\nTo show us what the reader answered, run the check again with --trace trace.txt, the card on the "
                "reader, and send the file trace.txt with your report.\n",
                "\nリーダーの応答を私たちに見せるには、カードをリーダーに置いたまま --trace trace.txt を付けて"
                "もう一度チェックを実行し、trace.txt を報告に添えて送ってください。\n"));
    WaitIfAlone();
    return status;
}
