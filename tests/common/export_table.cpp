/*
 * Builds the rows of both export tables once, on first use, and decodes their text columns. The
 * calls column expands a letter and its count into that many letters, and the results and first
 * columns are read as numbers separated by spaces. Named and SystemNamed search those rows by name
 * and abort when none matches.
 */
#include "export_table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace exports {

namespace {

// A letter with no digits after it, or with a count of 0, counts once: "PR20" gives P, then R
// twenty times.
std::string ExpandCalls(const char* calls) {
    std::string letters;
    for (const char* c = calls; *c != '\0';) {
        const char letter = *c++;
        int count = 0;
        while (std::isdigit(static_cast<unsigned char>(*c))) count = 10 * count + (*c++ - '0');
        letters.append(count > 0 ? static_cast<size_t>(count) : 1u, letter);
    }
    return letters;
}

// strtol skips the spaces, so "1 -12" gives 1 and -12; the first text that is not a number ends
// the list, and "" gives none.
std::vector<int32_t> ParseResults(const char* results) {
    std::vector<int32_t> values;
    for (const char* c = results; *c != '\0';) {
        char* end = nullptr;
        const long value = std::strtol(c, &end, 10);
        if (end == c) break;
        values.push_back(static_cast<int32_t>(value));
        c = end;
    }
    return values;
}

}  // namespace

std::string Row::Calls() const { return ExpandCalls(calls); }
std::vector<int32_t> Row::Results() const { return ParseResults(results); }
std::string SystemRow::Calls() const { return ExpandCalls(calls); }
std::vector<int32_t> SystemRow::Results() const { return ParseResults(results); }

// Read as results are, unsigned: "0 32" gives indexes 0 and 32.
std::vector<size_t> Row::TerminatedFirst() const {
    std::vector<size_t> indexes;
    for (const char* c = first; *c != '\0';) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(c, &end, 10);
        if (end == c) break;
        indexes.push_back(value);
        c = end;
    }
    return indexes;
}

const std::vector<Row>& All() {
// Each table row becomes one Row initializer, dropping the function column; the rows keep the
// table's order.
#define PELKART_ROW(function, name, ordinal, args, kind, work, block, first, service, blocks, success, \
                    results, calls)                                                                   \
    Row{name,     ordinal,   Args::args, Kind::kind, Work::work, block, first, service,                \
        blocks,   success,   results,    calls},
    static const std::vector<Row> rows = {PELKART_EXPORT_TABLE(PELKART_ROW)};
#undef PELKART_ROW
    return rows;
}

// A name that matches no row ends the process instead of returning.
const Row& Named(const std::string& name) {
    for (const Row& row : All())
        if (name == row.name) return row;
    std::abort();
}

const std::vector<SystemRow>& SystemReads() {
#define PELKART_SYSTEM_ROW(function, name, ordinal, args, kind, work, success, results, calls) \
    SystemRow{name, ordinal, SystemArgs::args, Kind::kind, SystemWork::work, success, results, calls},
    static const std::vector<SystemRow> rows = {PELKART_SYSTEM_EXPORT_TABLE(PELKART_SYSTEM_ROW)};
#undef PELKART_SYSTEM_ROW
    return rows;
}

const SystemRow& SystemNamed(const std::string& name) {
    for (const SystemRow& row : SystemReads())
        if (name == row.name) return row;
    std::abort();
}

}  // namespace exports
