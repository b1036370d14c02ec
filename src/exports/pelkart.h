// Pelkart's exports: seventeen stdcall functions under their plain names, for
// VB and VBA Declare statements, and the empty class CPelkart.
//
// Every output is a caller-allocated buffer of single-byte characters that
// receives NUL-terminated uppercase hex text. Minimum sizes, terminator
// included: IDm and PMm 17 bytes; one block 33; the three ticket-gate blocks
// 97; the twenty usage-history blocks 641; blockCount blocks of a plain
// service 32 * blockCount + 1. A null output pointer is skipped.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define PELKART_API extern "C" int32_t __stdcall
#define PELKART_ENTRY extern "C" int __stdcall
#else
#define PELKART_API extern "C" int32_t
#define PELKART_ENTRY extern "C" int
#endif

// Always 1.
PELKART_API DLLVersion(void);

// Connected mode: open once, read any number of times, close.
PELKART_API FelicaRWOpen(void);   // 1, -10, -11
PELKART_API FelicaRWClose(void);  // 1, -13, -14

// The reader library's last error as 1000 * first type + second type, each
// negative type taken as 0, at most 2147483647.
PELKART_API FelicaGetLastError(void);

PELKART_API FelicaIDm(char* idmText, char* pmmText);              // 1, -12
PELKART_API FelicaSuicaBalance(char* blockText, char* idmText);   // 1, -12, -15
PELKART_API FelicaSuicaKaisatsu(char* blockText, char* idmText);  // 1, -12, -15
PELKART_API FelicaSuicaRecord(char* blockText, int32_t blockNumber,
                              char* idmText);                      // 1, -9, -12, -15
PELKART_API FelicaSuicaRecordAll(char* idmText, char* blockText);     // 670, -12, -15
PELKART_API FelicaSuicaRecordAll_01(char* idmText, char* blockText);  // 1, -12, -15

// One-shot mode: each call initialises, opens, reads, closes and disposes.
PELKART_API GetFelicaIDm(char* idmText, char* pmmText);  // 1, -10 to -14
PELKART_API GetSuicaRecord(char* blockText, int32_t blockNumber,
                           char* idmText);                // 1, -9 to -15
PELKART_API GetSuicaRecordAll(char* idmText, char* blockText);  // 1, -10 to -15

// A card of one system: systemCode (0 to 65535; 0xFFFF, any card) is what
// the polling asks for. Each returns -9, writing nothing and calling no
// reader function, when an argument is outside its range: systemCode or
// serviceCode outside 0 to 65535, firstBlock < 0, blockCount outside 1 to
// 32, or firstBlock + blockCount > 256.
//
// FelicaIDmOf and GetFelicaIDmOf leave their outputs as FelicaIDm and
// GetFelicaIDm do: both texts on success, neither on a failure before the
// polling answered.
PELKART_API FelicaIDmOf(int32_t systemCode, char* idmText, char* pmmText);     // 1, -9, -12
PELKART_API GetFelicaIDmOf(int32_t systemCode, char* idmText, char* pmmText);  // 1, -9 to -14
// Blocks firstBlock to firstBlock + blockCount - 1 of a plain service (no
// encryption), 32 hex digits a block. Once the arguments are checked,
// blockText is made the empty text before anything else, and stays so until
// every block is read: on -15 (a read failed) and every failure before it,
// it is empty. idmText gets the IDm once the polling has answered.
PELKART_API FelicaReadBlocks(int32_t systemCode, int32_t serviceCode, int32_t firstBlock,
                             int32_t blockCount, char* blockText, char* idmText);  // 1, -9, -12, -15
PELKART_API GetFelicaBlocks(int32_t systemCode, int32_t serviceCode, int32_t firstBlock,
                            int32_t blockCount, char* blockText, char* idmText);   // 1, -9 to -15

// The module entry: accepts every notification and does nothing.
PELKART_ENTRY DllMain(void* instance, unsigned long reason, void* reserved);

// An empty class; only its default constructor and copy assignment are
// exported, and nothing in the module uses it.
class CPelkart {
public:
    CPelkart();
    CPelkart& operator=(const CPelkart& other);
};
