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

// The history text (up to twenty blocks of 32 characters) as rows: block
// number, raw block, date (bytes 4-5), terminal and process, balance after.
inline void ShowHistory(const std::string& history) {
    std::printf("\n  n  raw block                         date        kind                                 balance after\n");
    for (size_t n = 0; 32 * n + 32 <= history.size(); ++n) {
        const std::string block = history.substr(32 * n, 32);
        if (block == std::string(32, '0')) {
            std::printf("  %2zu %s  (unused)\n", n, block.c_str());
            continue;
        }
        const int date = Byte(block, 4) << 8 | Byte(block, 5);
        char kind[128];
        std::snprintf(kind, sizeof kind, "%s, %s", Terminal(Byte(block, 0)), Process(Byte(block, 1)));
        std::printf("  %2zu %s  %04d-%02d-%02d  %-35s  %6d yen\n", n, block.c_str(),
                    2000 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, kind,
                    Byte(block, 10) | Byte(block, 11) << 8);
    }
    std::printf("\n");
}

}  // namespace card_text
