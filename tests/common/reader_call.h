// One call of the reader library as a stand-in received and answered it:
// what the module handed over (the records' contents and where they lay) and
// what the library wrote back. The stand-in core of the host suite and the
// fuzz target logs these; the Windows suite turns the simulator's log into
// them; the model (model.h) reads them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "reader_ops.h"

struct ReaderCall {
    Op op = Op::Initialize;
    int32_t result = 0;
    std::string defect;  // a record the library could not use (a null pointer), "" if none

    // Polling and exchange: the polling request, and where the records were.
    uint8_t system_code[2] = {};
    uint8_t time_slot = 0;
    const void* polling_request = nullptr;
    const void* card_information = nullptr;

    // Polling: the card count before the call, the buffers it was given and
    // the bytes it wrote into them (00 for a byte it left alone).
    uint8_t number_of_cards_before = 0;
    const uint8_t* idm_buffer = nullptr;
    const uint8_t* pmm_buffer = nullptr;
    uint8_t idm[8] = {};
    uint8_t pmm[8] = {};

    // Block read and exchange: the read request and the block result, and
    // the bytes written into the receive area (16 a block asked for, 00 for
    // a byte left alone).
    const uint8_t* card_idm_pointer = nullptr;
    uint8_t card_idm[8] = {};
    uint8_t number_of_services = 0;
    uint8_t service_code[2] = {};
    uint8_t number_of_blocks = 0;
    bool has_block_list = false;
    uint8_t block_list_element[2] = {};
    // A block read: every two-byte element of its block list, in order
    // (number_of_blocks of them).
    std::vector<uint8_t> block_list;
    uint8_t status_before[3] = {};  // flag 1, flag 2, block count
    uint8_t status_after[3] = {};   // what the library wrote there
    std::vector<uint8_t> area;

    // Last-error query: which types it wrote, and their values.
    bool first_written = false;
    bool second_written = false;
    int32_t first_error_type = 0;
    int32_t second_error_type = 0;
};

// The calls as letters (kOpLetters): "IOPRCD".
inline std::string Letters(const std::vector<ReaderCall>& calls) {
    std::string letters;
    for (const ReaderCall& call : calls) letters += OpLetter(call.op);
    return letters;
}
