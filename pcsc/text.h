// A line of text built in a buffer of the caller's: words and numbers
// appended, cut short where the buffer ends, always NUL-terminated. printf
// would pull a formatter of its own into the Windows library.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pcsc {

class Text {
public:
    Text(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

    Text& Add(const char* text) {
        while (*text != '\0') Put(*text++);
        return *this;
    }
    Text& Add(char c) {
        Put(c);
        return *this;
    }
    // A number in decimal, at least width digits.
    Text& Number(int64_t value, int width = 1) {
        if (value < 0) {
            Put('-');
            value = -value;
        }
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 20);
        while (count < width && count < 20) digits[count++] = '0';
        while (count > 0) Put(digits[--count]);
        return *this;
    }
    // A number in uppercase hex, digits digits.
    Text& Hex(uint32_t value, int digits) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) Put(kDigits[(value >> shift) & 0xF]);
        return *this;
    }
    const char* c_str() const { return buffer_; }
    size_t size() const { return used_; }

private:
    void Put(char c) {
        if (used_ + 1 >= size_) return;
        buffer_[used_++] = c;
        buffer_[used_] = '\0';
    }

    char* buffer_;
    size_t size_;
    size_t used_ = 0;
};

// Whether text contains part, ASCII letters in either case alike; an empty
// part is in every text.
inline bool Mentions(const char* text, const char* part) {
    if (*part == '\0') return true;
    for (const char* at = text; *at != '\0'; ++at) {
        size_t i = 0;
        for (; part[i] != '\0' && at[i] != '\0'; ++i) {
            char a = at[i];
            char b = part[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
            if (a != b) break;
        }
        if (part[i] == '\0') return true;
    }
    return false;
}

}  // namespace pcsc
