// A caller's buffers for one of Pelkart's exports, and the line the PC/SC
// tests' drivers (pcsc_driver on the host, pcsc_wine_driver under Wine)
// answer with: rc=<result> idm=<text> pmm=<text> block=<text>
// last=<FelicaGetLastError> guard=ok|broken.
#pragma once

#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

namespace export_call {

constexpr char kSentinel = '\xA5';
constexpr size_t kGuard = 16;

// Exactly size bytes, prefilled, with guard bytes behind.
struct Buffer {
    explicit Buffer(size_t size) : size(size), bytes(size + kGuard, kSentinel) {}
    char* data() { return size == 0 ? nullptr : bytes.data(); }
    bool GuardKept() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kSentinel) return false;
        return true;
    }
    // The text up to its NUL; "untouched" when not a byte was written,
    // "empty" for a NUL first, "unterminated" when no NUL lies within the
    // size, "-" for an export without this output.
    std::string Text() const {
        if (size == 0) return "-";
        bool touched = false;
        for (size_t i = 0; i < size; ++i) touched = touched || bytes[i] != kSentinel;
        if (!touched) return "untouched";
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] == '\0') return i == 0 ? "empty" : std::string(bytes.data(), i);
        return "unterminated";
    }
    size_t size;
    std::vector<char> bytes;
};

inline std::string Outcome(int32_t result, const Buffer& idm, const Buffer& pmm, const Buffer& block, int32_t last) {
    const bool kept = idm.GuardKept() && pmm.GuardKept() && block.GuardKept();
    std::ostringstream out;
    out << "rc=" << result << " idm=" << idm.Text() << " pmm=" << pmm.Text() << " block=" << block.Text()
        << " last=" << last << " guard=" << (kept ? "ok" : "broken");
    return out.str();
}

}  // namespace export_call
