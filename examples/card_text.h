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

inline const char* Terminal(int type) {
    switch (type) {
        case 0x03: return "fare adjustment machine";
        case 0x04: return "portable terminal";
        case 0x05: return "bus terminal";
        case 0x07: case 0x08: case 0x12: return "ticket machine";
        case 0x09: return "charge machine";
        case 0x16: return "ticket gate";
        case 0x17: return "simple ticket gate";
        case 0x18: case 0x19: return "ticket office terminal";
        case 0x1A: return "gate terminal";
        case 0x1B: return "mobile phone";
        case 0x1C: return "transfer fare adjustment machine";
        case 0x1D: return "transfer gate";
        case 0x1F: return "simple charge machine";
        case 0x46: case 0x48: return "bank terminal (charge)";
        case 0xC7: return "shop terminal";
        case 0xC8: return "vending machine";
        default: return "";
    }
}

inline const char* Process(int type) {
    switch (type) {
        case 0x01: return "fare";
        case 0x02: return "charge";
        case 0x03: return "ticket purchase";
        case 0x04: return "fare adjustment";
        case 0x05: return "entry fare adjustment";
        case 0x06: return "exit at the ticket office";
        case 0x07: return "new card";
        case 0x08: return "deduction at the ticket office";
        case 0x0D: case 0x0F: return "bus fare";
        case 0x11: return "reissue";
        case 0x13: return "express fare";
        case 0x14: return "auto-charge at entry";
        case 0x15: return "auto-charge at exit";
        case 0x1F: return "bus charge";
        case 0x46: return "purchase";
        case 0x48: return "bonus charge";
        case 0x49: return "charge at a shop";
        case 0x4A: return "purchase cancelled";
        case 0x4B: return "purchase at entry";
        case 0xC6: return "purchase, part cash";
        case 0xCB: return "purchase at entry, part cash";
        case 0x84: return "fare adjustment, other operator";
        case 0x85: return "entry fare adjustment, other operator";
        default: return "";
    }
}

// The Japanese names, as PelkartDecode.bas gives them (UTF-8).
inline const char* TerminalJapanese(int type) {
    switch (type) {
        case 0x03: return "\u7cbe\u7b97\u6a5f";
        case 0x04: return "\u643a\u5e2f\u578b\u7aef\u672b";
        case 0x05: return "\u8eca\u8f09\u7aef\u672b";
        case 0x07: case 0x08: case 0x12: return "\u5238\u58f2\u6a5f";
        case 0x09: return "\u5165\u91d1\u6a5f";
        case 0x16: return "\u6539\u672d\u6a5f";
        case 0x17: return "\u7c21\u6613\u6539\u672d\u6a5f";
        case 0x18: case 0x19: return "\u7a93\u53e3\u7aef\u672b";
        case 0x1A: return "\u6539\u672d\u7aef\u672b";
        case 0x1B: return "\u643a\u5e2f\u96fb\u8a71";
        case 0x1C: return "\u4e57\u7d99\u7cbe\u7b97\u6a5f";
        case 0x1D: return "\u9023\u7d61\u6539\u672d\u6a5f";
        case 0x1F: return "\u7c21\u6613\u5165\u91d1\u6a5f";
        case 0x46: case 0x48: return "\u9280\u884c\u7cfb\u7aef\u672b";
        case 0xC7: return "\u7269\u8ca9\u7aef\u672b";
        case 0xC8: return "\u81ea\u8ca9\u6a5f";
        default: return "";
    }
}

inline const char* ProcessJapanese(int type) {
    switch (type) {
        case 0x01: return "\u904b\u8cc3\u652f\u6255";
        case 0x02: return "\u30c1\u30e3\u30fc\u30b8";
        case 0x03: return "\u5238\u8cfc\u5165";
        case 0x04: return "\u7cbe\u7b97";
        case 0x05: return "\u5165\u5834\u7cbe\u7b97";
        case 0x06: return "\u7a93\u53e3\u51fa\u5834";
        case 0x07: return "\u65b0\u898f\u767a\u884c";
        case 0x08: return "\u7a93\u53e3\u63a7\u9664";
        case 0x0D: case 0x0F: return "\u30d0\u30b9\u904b\u8cc3";
        case 0x11: return "\u518d\u767a\u884c";
        case 0x13: return "\u7279\u6025\u6599\u91d1";
        case 0x14: return "\u5165\u5834\u6642\u30aa\u30fc\u30c8\u30c1\u30e3\u30fc\u30b8";
        case 0x15: return "\u51fa\u5834\u6642\u30aa\u30fc\u30c8\u30c1\u30e3\u30fc\u30b8";
        case 0x1F: return "\u30d0\u30b9\u30c1\u30e3\u30fc\u30b8";
        case 0x46: return "\u7269\u8ca9";
        case 0x48: return "\u7279\u5178\u30c1\u30e3\u30fc\u30b8";
        case 0x49: return "\u30ec\u30b8\u30c1\u30e3\u30fc\u30b8";
        case 0x4A: return "\u7269\u8ca9\u53d6\u6d88";
        case 0x4B: return "\u5165\u5834\u7269\u8ca9";
        case 0xC6: return "\u73fe\u91d1\u4f75\u7528\u7269\u8ca9";
        case 0xCB: return "\u5165\u5834\u73fe\u91d1\u4f75\u7528\u7269\u8ca9";
        case 0x84: return "\u4ed6\u793e\u7cbe\u7b97";
        case 0x85: return "\u4ed6\u793e\u5165\u5834\u7cbe\u7b97";
        default: return "";
    }
}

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
                          TerminalJapanese(Byte(block, 0)), ProcessJapanese(Byte(block, 1)), balance);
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
