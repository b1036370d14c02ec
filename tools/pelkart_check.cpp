// pelkart-check: reads the card on the reader through Pelkart's own
// exports (FelicaRWOpen, FelicaIDm, FelicaSuicaBalance, FelicaSuicaKaisatsu,
// FelicaSuicaRecordAll, FelicaRWClose) and the reader library beneath them,
// and says what it found: which reader and dialect, the IDm, the balance in
// yen and the history as dated rows, or what went wrong in words.
//
//   pelkart-check          for a person
//   pelkart-check --raw    a line each: IDm <16 hex>, PMm <16 hex>,
//                          balance <32 hex>, gate <96 hex>, history <640 hex>;
//                          for a read that fails, <name> error <result> <FelicaGetLastError>
//
// Exit status 0 only when every read succeeded. The environment variable
// PELKART_READER picks a reader by part of its name.
//
// The host form links Pelkart's code with the PC/SC reader library over
// pcsc-lite. The Windows form loads Pelkart.dll as the VBA module's
// PelkartLoad does, from the package folder (--package, by default the
// folder above its own), with the felica.dll of the reader library's folder
// (--library) loaded first when one is named.
#include <stdint.h>

#include <cstdio>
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
    std::string library;  // which reader library, for people
};

Exports pelkart;

#if defined(_WIN32)
std::string Narrow(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

template <typename F>
void Find(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads Pelkart.dll from package, with the felica.dll of library first
// when one is named; false, with the reason, when it cannot.
bool Bind(const std::wstring& package, const std::wstring& library, std::string& why) {
    std::wstring file;
    const DWORD error = PelkartLoad(package, library, &file);
    if (error != 0) {
        why = "cannot load " + Narrow(file) + " (Windows error " + std::to_string(error) + ")";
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
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(reader, path, MAX_PATH);
    pelkart.library = Narrow(path);
    if (GetProcAddress(reader, "felica_sim_reset") != nullptr) pelkart.library += " (the reader simulator)";
    else if (pelkart.describe_readers != nullptr) pelkart.library += " (Pelkart's PC/SC reader library)";
    return pelkart.FelicaRWOpen && pelkart.FelicaRWClose && pelkart.FelicaGetLastError && pelkart.FelicaIDm &&
           pelkart.FelicaSuicaBalance && pelkart.FelicaSuicaKaisatsu && pelkart.FelicaSuicaRecordAll;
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
    pelkart.library = "Pelkart's PC/SC reader library, over pcsc-lite";
}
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
            std::printf("%s error %d %d\n", raw_name, result, last_error);
        } else {
            std::printf("%s: failed (result %d, FelicaGetLastError %d)\n  %s\n", name, result, last_error,
                        reader_messages::Describe(last_error).c_str());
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

void ShowReaders() {
    if (pelkart.describe_readers == nullptr) return;
    char text[4096] = {};
    const int32_t count = pelkart.describe_readers(text, sizeof text);
    if (count < 0) {
        std::printf("Readers: none, for there is no PC/SC service.\n\n");
        return;
    }
    std::printf("Readers (%d):\n", count);
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::string entry(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        const size_t tab = entry.find('\t');
        std::printf("  %-40s %s\n", entry.substr(0, tab).c_str(), tab == std::string::npos ? "" : entry.substr(tab + 1).c_str());
        if (end == nullptr) break;
        line = end + 1;
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Check check;
#if defined(_WIN32)
    // The package folder: by default the one above this program's own
    // (the package holds x64\\pelkart-check.exe beside x64\\Pelkart.dll).
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring package = own;
    for (int up = 0; up < 2; ++up) package = package.substr(0, package.find_last_of(L"\\/"));
    std::wstring library;
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            check.raw = true;
#if defined(_WIN32)
        } else if (std::strcmp(argv[i], "--package") == 0 && i + 1 < argc) {
            package = PelkartWindowsPath(argv[++i]);
        } else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = PelkartWindowsPath(argv[++i]);
#endif
        } else {
            std::fprintf(stderr, "usage: pelkart-check [--raw]%s\n",
#if defined(_WIN32)
                         " [--package FOLDER] [--library FOLDER]"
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
        std::printf(check.raw ? "load error %s\n" : "Pelkart.dll could not be loaded: %s\n", why.c_str());
        return 1;
    }
#else
    BindLinked();
#endif
    if (!check.raw) {
        std::printf("Pelkart reader check\nReader library: %s\n\n", pelkart.library.c_str());
        ShowReaders();
    }

    const int32_t opened = pelkart.FelicaRWOpen();
    if (!check.Report("open", "Opening the reader", opened, RcOk)) return 1;

    Text idm(17), pmm(17);
    const int32_t polled = pelkart.FelicaIDm(idm.data(), pmm.data());
    if (check.Report("IDm", "Reading the card's IDm", polled, RcOk)) {
        if (check.raw) {
            std::printf("IDm %s\nPMm %s\n", idm.str().c_str(), pmm.str().c_str());
        } else {
            std::printf("Reader:  %s\nDialect: %s\nIDm:     %s\nPMm:     %s\n", Copied(pelkart.reader_name).c_str(),
                        Copied(pelkart.dialect_name).c_str(), idm.str().c_str(), pmm.str().c_str());
        }
    } else if (check.raw) {
        std::printf("PMm error %d %d\n", polled, pelkart.FelicaGetLastError());
    }

    Text balance(33), balance_idm(17);
    if (check.Report("balance", "Reading the balance", pelkart.FelicaSuicaBalance(balance.data(), balance_idm.data()), RcOk)) {
        if (check.raw)
            std::printf("balance %s\n", balance.str().c_str());
        else
            std::printf("Balance: %s yen (block %s)\n", Thousands(card_text::BalanceYen(balance.str())).c_str(),
                        balance.str().c_str());
    }

    Text gate(97), gate_idm(17);
    if (check.Report("gate", "Reading the ticket-gate records", pelkart.FelicaSuicaKaisatsu(gate.data(), gate_idm.data()),
                     RcOk)) {
        if (check.raw) {
            std::printf("gate %s\n", gate.str().c_str());
        } else {
            std::printf("Ticket-gate records:\n");
            for (size_t n = 0; 32 * n + 32 <= gate.str().size(); ++n)
                std::printf("  %zu %s\n", n, gate.str().substr(32 * n, 32).c_str());
        }
    }

    Text history(641), history_idm(17);
    if (check.Report("history", "Reading the usage history",
                     pelkart.FelicaSuicaRecordAll(history_idm.data(), history.data()), RcRecordAllOk)) {
        if (check.raw) {
            std::printf("history %s\n", history.str().c_str());
        } else {
            std::printf("Usage history, newest first:");
            card_text::ShowHistory(history.str());
        }
    }

    check.Report("close", "Closing the reader", pelkart.FelicaRWClose(), RcOk);
    if (!check.raw) std::printf("%s\n", check.all_read ? "Every read succeeded." : "Some reads failed.");
    return check.all_read ? 0 : 1;
}
