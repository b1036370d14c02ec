// The reader simulator's test controls. felica.dll exports the eight
// operations of the reader library that a user's Pelkart.dll calls (their
// declarations are the reader library's own, src/reader/felica.h) and,
// apart from them under the prefix felica_sim_, these controls: tests and
// tools find them with GetProcAddress to reset the reader, choose its card,
// inject failures and read its log. Pelkart never calls them.
#pragma once

#include <stdint.h>

#if defined(FELICA_SIM_BUILD)
#define FELICA_SIM_API extern "C" __declspec(dllexport)
#else
#define FELICA_SIM_API extern "C"
#endif

// The reader library operations, in the order of SimCall::op.
enum SimOp : int32_t {
    kSimInitialize,
    kSimDispose,
    kSimOpen,
    kSimClose,
    kSimPoll,
    kSimReadBlock,
    kSimReadService,
    kSimLastError,
    kSimOpCount,
};

// The blocks of a read the log keeps: its block list's first elements and
// the blocks written for them.
constexpr int32_t kSimLoggedBlocks = 32;

// One call as the simulator received and answered it: the contents of its
// records, where they lay in the caller's memory, and what it wrote back.
struct SimCall {
    int32_t op;      // SimOp
    int32_t result;  // what the call returned
    uint8_t system_code[2];
    uint8_t time_slot;
    uint8_t number_of_cards_before;
    uint8_t card_idm[8];  // what read_request.card_idm pointed at
    uint8_t number_of_services;
    uint8_t service_code[2];
    uint8_t number_of_blocks;
    uint8_t has_block_list;
    uint8_t block_list_element[2];  // the block list's first element
    uint8_t status_before[3];  // status flag 1, status flag 2, returned block count

    // Where the records and buffers lay (0 where none was given).
    uintptr_t polling_request;
    uintptr_t card_information;
    uintptr_t idm_buffer;        // card_information's IDm buffer, at a polling
    uintptr_t pmm_buffer;
    uintptr_t card_idm_pointer;  // read_request.card_idm

    // What the call wrote: the IDm and PMm of a polling (00 where it wrote
    // nothing), the receive area of a read (16 bytes a block asked for, at
    // most kSimLoggedBlocks blocks; 00 where it wrote nothing), the error
    // types of a last-error query.
    uint8_t idm[8];
    uint8_t pmm[8];
    uint16_t area_size;
    uint8_t area[16 * kSimLoggedBlocks];
    uint8_t error_types_written;  // bit 0 the first, bit 1 the second
    int32_t first_error_type;
    int32_t second_error_type;

    // A read's block list: two bytes an element, as many elements as it
    // asked for blocks (at most kSimLoggedBlocks; 00 past them).
    uint8_t block_list[2 * kSimLoggedBlocks];
};

// Back to a reader with nothing initialised, an empty log, no injected
// failures and the card image chosen as at start-up.
FELICA_SIM_API void __cdecl felica_sim_reset(void);

// The nth call of op (counting from 0 since the last reset) does nothing but
// report the failure pair (9, 9) and return result.
FELICA_SIM_API void __cdecl felica_sim_inject(int32_t op, int32_t nth, int32_t result);

// The call log since the last reset.
FELICA_SIM_API int32_t __cdecl felica_sim_log_count(void);
FELICA_SIM_API int32_t __cdecl felica_sim_log_entry(int32_t index, SimCall* call);

// Serves the card image in text (the card-image format) from the next
// initialize_library on, in place of a file; null goes back to the image
// chosen at start-up. Returns 0, or the first fault of the image's form as
// FelicaGetLastError gives it (10000 + line, ..., 20001 no idm line: the list
// at the top of felica_sim.cpp). A well-formed image whose transit services
// do not hold the blocks Pelkart reads is taken, and initialize_library
// fails on it (6000 + the history blocks, 7000, 8000 + the ticket-gate
// blocks).
FELICA_SIM_API int32_t __cdecl felica_sim_use_card(const char* text);

// Puts a card of its own before the calling thread: its pollings and reads
// see the card image in text, whatever the other threads see, until the
// next reset; null takes the thread's own card away. Its services are not
// checked as initialize_library checks the reader's card. The reader itself
// (initialised, open) stays one for all threads. Returns 0, or the first
// fault of the image's form as felica_sim_use_card does (and the thread's
// card stays as it was).
FELICA_SIM_API int32_t __cdecl felica_sim_use_card_on_this_thread(const char* text);
