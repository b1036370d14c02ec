// What a caller can decode from the hex texts Pelkart returns, for the
// demo and the reader check: a byte of a text, the balance, and the usage
// history as dated rows with the common names of terminal and process types
// (as PelkartDecode.bas names them). Real cards vary; the raw block is
// always shown beside what is decoded, and an unknown code decodes to "".
#pragma once

#include <cstdio>
#include <string>

namespace card_text {

// Byte k of a hex text, as Mid$ and CLng("&H" & ...) would give it.
inline int Byte(const std::string& hex, size_t k) {
    return static_cast<int>(std::stoul(hex.substr(2 * k, 2), nullptr, 16));
}

// The balance in yen of the balance block's text (bytes 11-12, low byte
// first); -1 for a text that is not one block.
inline int BalanceYen(const std::string& block) {
    return block.size() == 32 ? Byte(block, 11) | Byte(block, 12) << 8 : -1;
}

// A code's published name, in English and in Japanese (UTF-8).
struct CodeName {
    int code;
    const char* english;
    const char* japanese;
};

// The terminal types (byte 0) and process types (byte 1) of a history
// entry, as PelkartDecode.bas names them.
// BEGIN generated from messages/catalogue.toml: names
constexpr CodeName kTerminals[] = {
    {0x03, "fare adjustment machine", "\u7cbe\u7b97\u6a5f"},
    {0x04, "portable terminal", "\u643a\u5e2f\u578b\u7aef\u672b"},
    {0x05, "bus terminal", "\u8eca\u8f09\u7aef\u672b"},
    {0x07, "ticket machine", "\u5238\u58f2\u6a5f"},
    {0x08, "ticket machine", "\u5238\u58f2\u6a5f"},
    {0x12, "ticket machine", "\u5238\u58f2\u6a5f"},
    {0x09, "charge machine", "\u5165\u91d1\u6a5f"},
    {0x16, "ticket gate", "\u6539\u672d\u6a5f"},
    {0x17, "simple ticket gate", "\u7c21\u6613\u6539\u672d\u6a5f"},
    {0x18, "ticket office terminal", "\u7a93\u53e3\u7aef\u672b"},
    {0x19, "ticket office terminal", "\u7a93\u53e3\u7aef\u672b"},
    {0x1A, "gate terminal", "\u6539\u672d\u7aef\u672b"},
    {0x1B, "mobile phone (disputed)", "\u643a\u5e2f\u96fb\u8a71"},
    {0x1C, "transfer fare adjustment machine", "\u4e57\u7d99\u7cbe\u7b97\u6a5f"},
    {0x1D, "transfer gate", "\u9023\u7d61\u6539\u672d\u6a5f"},
    {0x1F, "simple charge machine", "\u7c21\u6613\u5165\u91d1\u6a5f"},
    {0x46, "bank terminal (charge)", "\u9280\u884c\u7cfb\u7aef\u672b"},
    {0x48, "bank terminal (charge)", "\u9280\u884c\u7cfb\u7aef\u672b"},
    {0xC7, "shop terminal", "\u7269\u8ca9\u7aef\u672b"},
    {0xC8, "vending machine", "\u81ea\u8ca9\u6a5f"},
};

constexpr CodeName kProcesses[] = {
    {0x01, "fare", "\u904b\u8cc3\u652f\u6255"},
    {0x02, "charge", "\u30c1\u30e3\u30fc\u30b8"},
    {0x03, "ticket purchase", "\u5238\u8cfc\u5165"},
    {0x04, "fare adjustment", "\u7cbe\u7b97"},
    {0x05, "entry fare adjustment", "\u5165\u5834\u7cbe\u7b97"},
    {0x06, "exit at the ticket office", "\u7a93\u53e3\u51fa\u5834"},
    {0x07, "new card", "\u65b0\u898f\u767a\u884c"},
    {0x08, "deduction at the ticket office", "\u7a93\u53e3\u63a7\u9664"},
    {0x0D, "bus fare", "\u30d0\u30b9\u904b\u8cc3"},
    {0x0F, "bus fare", "\u30d0\u30b9\u904b\u8cc3"},
    {0x11, "reissue", "\u518d\u767a\u884c"},
    {0x13, "express fare", "\u7279\u6025\u6599\u91d1"},
    {0x14, "auto-charge at entry", "\u5165\u5834\u6642\u30aa\u30fc\u30c8\u30c1\u30e3\u30fc\u30b8"},
    {0x15, "auto-charge at exit", "\u51fa\u5834\u6642\u30aa\u30fc\u30c8\u30c1\u30e3\u30fc\u30b8"},
    {0x1F, "bus charge", "\u30d0\u30b9\u30c1\u30e3\u30fc\u30b8"},
    {0x46, "purchase", "\u7269\u8ca9"},
    {0x48, "bonus charge", "\u7279\u5178\u30c1\u30e3\u30fc\u30b8"},
    {0x49, "charge at a shop", "\u30ec\u30b8\u30c1\u30e3\u30fc\u30b8"},
    {0x4A, "purchase cancelled", "\u7269\u8ca9\u53d6\u6d88"},
    {0x4B, "purchase at entry", "\u5165\u5834\u7269\u8ca9"},
    {0xC6, "purchase, part cash", "\u73fe\u91d1\u4f75\u7528\u7269\u8ca9"},
    {0xCB, "purchase at entry, part cash", "\u5165\u5834\u73fe\u91d1\u4f75\u7528\u7269\u8ca9"},
    {0x84, "fare adjustment, other operator", "\u4ed6\u793e\u7cbe\u7b97"},
    {0x85, "entry fare adjustment, other operator", "\u4ed6\u793e\u5165\u5834\u7cbe\u7b97"},
};
// END generated

// The name of code in table; "" for a code it does not know.
template <size_t N>
const char* NameOf(const CodeName (&table)[N], int code, bool japanese) {
    for (const CodeName& entry : table)
        if (entry.code == code) return japanese ? entry.japanese : entry.english;
    return "";
}

inline const char* Terminal(int type, bool japanese = false) { return NameOf(kTerminals, type, japanese); }
inline const char* Process(int type, bool japanese = false) { return NameOf(kProcesses, type, japanese); }

// The history text (up to twenty blocks of 32 characters) as rows: block
// number, raw block, date (bytes 4-5), terminal and process, balance after;
// in English, or in Japanese (UTF-8).
inline std::string HistoryRows(const std::string& history, bool japanese = false) {
    std::string rows = japanese ? "\n  n  \u751f\u30c7\u30fc\u30bf                          \u65e5\u4ed8        "
                                  "\u7a2e\u985e / \u6b8b\u9ad8\n"
                                : "\n  n  raw block                         date        kind                                 balance after\n";
    char row[256];
    for (size_t n = 0; 32 * n + 32 <= history.size(); ++n) {
        const std::string block = history.substr(32 * n, 32);
        if (block == std::string(32, '0')) {
            std::snprintf(row, sizeof row, "  %2zu %s  %s\n", n, block.c_str(), japanese ? "(\u672a\u4f7f\u7528)" : "(unused)");
            rows += row;
            continue;
        }
        const int date = Byte(block, 4) << 8 | Byte(block, 5);
        const int balance = Byte(block, 10) | Byte(block, 11) << 8;
        if (japanese) {
            std::snprintf(row, sizeof row, "  %2zu %s  %04d-%02d-%02d  %s\u30fb%s  \u6b8b\u9ad8 %d \u5186\n", n,
                          block.c_str(), 2000 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                          Terminal(Byte(block, 0), true), Process(Byte(block, 1), true), balance);
        } else {
            char kind[128];
            std::snprintf(kind, sizeof kind, "%s, %s", Terminal(Byte(block, 0)), Process(Byte(block, 1)));
            std::snprintf(row, sizeof row, "  %2zu %s  %04d-%02d-%02d  %-35s  %6d yen\n", n, block.c_str(),
                          2000 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, kind, balance);
        }
        rows += row;
    }
    return rows + "\n";
}

}  // namespace card_text
