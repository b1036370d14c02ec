// The exports of the table, called directly where the module's sources are
// linked in (the host suite, the fuzz target): each through one signature,
// the arguments put in the export's own order.
#pragma once

#include <stdint.h>

#include "export_table.h"
#include "exports/pelkart.h"

namespace exports {

// The uniform signature: the three outputs (each may be null) and the block
// number, which only the exports that take one receive.
using Caller = int32_t (*)(char* idm, char* pmm, char* block, int32_t block_number);

// The two members, as callers of the uniform signature: 1 when the object
// comes back as it should.
inline int32_t CPelkartConstructor(char*, char*, char*, int32_t) {
    CPelkart object;
    (void)object;
    return 1;
}
inline int32_t CPelkartAssignment(char*, char*, char*, int32_t) {
    CPelkart left;
    const CPelkart right;
    return &(left = right) == &left ? 1 : 0;
}

template <int32_t (*F)()>
int32_t CallNoArguments(char*, char*, char*, int32_t) { return F(); }
template <int32_t (*F)(char*, char*)>
int32_t CallIdmPmm(char* idm, char* pmm, char*, int32_t) { return F(idm, pmm); }
template <int32_t (*F)(char*, char*)>
int32_t CallBlockIdm(char* idm, char*, char* block, int32_t) { return F(block, idm); }
template <int32_t (*F)(char*, int32_t, char*)>
int32_t CallBlockNumberIdm(char* idm, char*, char* block, int32_t n) { return F(block, n, idm); }
template <int32_t (*F)(char*, char*)>
int32_t CallIdmBlock(char* idm, char*, char* block, int32_t) { return F(idm, block); }
template <int32_t (*F)(char*, char*, char*, int32_t)>
int32_t CallMember(char* idm, char* pmm, char* block, int32_t n) { return F(idm, pmm, block, n); }

// The caller of each export, in the order of All().
inline const Caller* Callers() {
#define PELKART_CALLER(function, name, ordinal, args, ...) &Call##args<&function>,
    static const Caller callers[] = {PELKART_EXPORT_TABLE(PELKART_CALLER)};
#undef PELKART_CALLER
    return callers;
}

// Calls the export of row, linked in.
inline int32_t CallLinked(const Row& row, char* idm, char* pmm, char* block, int32_t block_number) {
    return Callers()[&row - All().data()](idm, pmm, block, block_number);
}

// The exports of one system through one signature: the numbers, then the
// three outputs (pmm unused by the block reads, block by the IDm reads).
using SystemCaller = int32_t (*)(const SystemArguments& a, char* idm, char* pmm, char* block);

template <int32_t (*F)(int32_t, char*, char*)>
int32_t CallSystemIdmPmm(const SystemArguments& a, char* idm, char* pmm, char*) {
    return F(a.system_code, idm, pmm);
}
template <int32_t (*F)(int32_t, int32_t, int32_t, int32_t, char*, char*)>
int32_t CallSystemBlocks(const SystemArguments& a, char* idm, char*, char* block) {
    return F(a.system_code, a.service_code, a.first_block, a.block_count, block, idm);
}

// Calls the export of one system of row, linked in.
inline int32_t CallLinked(const SystemRow& row, const SystemArguments& a, char* idm, char* pmm, char* block) {
#define PELKART_SYSTEM_CALLER(function, name, ordinal, args, ...) &Call##args<&function>,
    static const SystemCaller callers[] = {PELKART_SYSTEM_EXPORT_TABLE(PELKART_SYSTEM_CALLER)};
#undef PELKART_SYSTEM_CALLER
    return callers[&row - SystemReads().data()](a, idm, pmm, block);
}

}  // namespace exports
