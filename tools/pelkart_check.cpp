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
// Exit status 0 only when every read succeeded. This host form links
// Pelkart's code with the PC/SC reader library over pcsc-lite; the
// environment variable PELKART_READER picks a reader by part of its name.
#include <stdint.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../examples/card_text.h"
#include "../pcsc/felica_pcsc.h"
#include "exports/pelkart.h"
#include "exports/result_codes.h"
#include "reader_messages.h"

namespace {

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
        const int32_t last_error = FelicaGetLastError();
        if (raw) {
            std::printf("%s error %d %d\n", raw_name, result, last_error);
        } else {
            std::printf("%s: failed (result %d, FelicaGetLastError %d)\n  %s\n", name, result, last_error,
                        reader_messages::Describe(last_error).c_str());
        }
        return false;
    }
};

// A text the reader library copies into a buffer.
std::string Copied(int32_t (*copy)(char*, int32_t)) {
    char text[512] = {};
    copy(text, sizeof text);
    return text;
}

void ShowReaders() {
    char text[4096] = {};
    const int32_t count = felica_pcsc_describe_readers(text, sizeof text);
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            check.raw = true;
        } else {
            std::fprintf(stderr, "usage: pelkart-check [--raw]\n");
            return 2;
        }
    }
    if (!check.raw) {
        std::printf("Pelkart reader check\nReader library: Pelkart's PC/SC reader library, over pcsc-lite\n\n");
        ShowReaders();
    }

    const int32_t opened = FelicaRWOpen();
    if (!check.Report("open", "Opening the reader", opened, RcOk)) return 1;

    Text idm(17), pmm(17);
    const int32_t polled = FelicaIDm(idm.data(), pmm.data());
    if (check.Report("IDm", "Reading the card's IDm", polled, RcOk)) {
        if (check.raw) {
            std::printf("IDm %s\nPMm %s\n", idm.str().c_str(), pmm.str().c_str());
        } else {
            std::printf("Reader:  %s\nDialect: %s\nIDm:     %s\nPMm:     %s\n", Copied(felica_pcsc_reader_name).c_str(),
                        Copied(felica_pcsc_dialect_name).c_str(), idm.str().c_str(), pmm.str().c_str());
        }
    } else if (check.raw) {
        std::printf("PMm error %d %d\n", polled, FelicaGetLastError());
    }

    Text balance(33), balance_idm(17);
    if (check.Report("balance", "Reading the balance", FelicaSuicaBalance(balance.data(), balance_idm.data()), RcOk)) {
        if (check.raw)
            std::printf("balance %s\n", balance.str().c_str());
        else
            std::printf("Balance: %d yen (block %s)\n", card_text::BalanceYen(balance.str()), balance.str().c_str());
    }

    Text gate(97), gate_idm(17);
    if (check.Report("gate", "Reading the ticket-gate records", FelicaSuicaKaisatsu(gate.data(), gate_idm.data()),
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
                     FelicaSuicaRecordAll(history_idm.data(), history.data()), RcRecordAllOk)) {
        if (check.raw) {
            std::printf("history %s\n", history.str().c_str());
        } else {
            std::printf("Usage history, newest first:");
            card_text::ShowHistory(history.str());
        }
    }

    check.Report("close", "Closing the reader", FelicaRWClose(), RcOk);
    if (!check.raw) std::printf("%s\n", check.all_read ? "Every read succeeded." : "Some reads failed.");
    return check.all_read ? 0 : 1;
}
