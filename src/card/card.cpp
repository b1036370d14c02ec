#include "card.h"

#include <stddef.h>

#include "../hex/hex.h"

namespace card {

namespace {

// Code kept small, where time is the card's radio's: a loop left as written
// (vectorised and unrolled, these loops of at most 512 bytes or 32 block-list
// elements grow the 64-bit image by a section alignment), and one copy of
// the block read, which the history's single blocks and the runs share.
#if defined(__clang__)
#define PELKART_PLAIN_LOOP _Pragma("clang loop vectorize(disable) interleave(disable) unroll(disable)")
#else
#define PELKART_PLAIN_LOOP
#endif
#if defined(_MSC_VER)
#define PELKART_ONE_COPY __declspec(noinline)
#else
#define PELKART_ONE_COPY __attribute__((noinline))
#endif

void Zero(uint8_t* bytes, int32_t count) {
    PELKART_PLAIN_LOOP
    for (int32_t i = 0; i < count; ++i) bytes[i] = 0;
}

void StoreServiceCode(uint16_t service_code, uint8_t* bytes) {
    bytes[0] = static_cast<uint8_t>(service_code & 0xFF);
    bytes[1] = static_cast<uint8_t>(service_code >> 8);
}

}  // namespace

bool Poll(Polling& polling, uint16_t system_code) {
    polling.system_code[0] = static_cast<uint8_t>(system_code >> 8);
    polling.system_code[1] = static_cast<uint8_t>(system_code & 0xFF);
    polling.request.system_code = polling.system_code;
    polling.request.time_slot = 0;
    Zero(polling.idm, 8);
    Zero(polling.pmm, 8);
    polling.info.card_idm = polling.idm;
    polling.info.card_pmm = polling.pmm;
    polling.number_of_cards = 0;
    return Succeeded(polling_and_get_card_information(
        &polling.request, &polling.number_of_cards, &polling.info));
}

namespace {

// The card's word on a read of count blocks from first_block into area.
struct ReadOutcome {
    bool succeeded;
    uint8_t status_flag_2;
};

PELKART_ONE_COPY ReadOutcome ReadRun(uint8_t* idm, uint8_t* service_code, int32_t first_block,
                                     int32_t count, uint8_t* area) {
    uint8_t block_list[2 * kMostBlocksPerRead];
    uint8_t* element = block_list;
    PELKART_PLAIN_LOOP
    for (int32_t i = 0; i < count; ++i) {
        *element++ = 0x80;
        *element++ = static_cast<uint8_t>((first_block + i) & 0xFF);
    }

    read_request request = {};
    request.card_idm = idm;
    request.number_of_services = 1;
    request.service_code_list = service_code;
    request.number_of_blocks = static_cast<uint8_t>(count);
    request.block_list = block_list;

    uint8_t status_flag_1 = 0;
    uint8_t status_flag_2 = 0;
    uint8_t returned_block_count = 0;
    Zero(area, count * kBlockSize);
    block_result result = {};
    result.status_flag_1 = &status_flag_1;
    result.status_flag_2 = &status_flag_2;
    result.returned_block_count = &returned_block_count;
    result.block_data = area;

    const bool succeeded = Succeeded(read_block_without_encryption(&request, &result));
    return {succeeded, status_flag_2};
}

// Status flag 2 of a read asking for more blocks than the card takes at once.
constexpr uint8_t kTooManyBlocks = 0xA2;

}  // namespace

bool ReadHistoryBlock(uint8_t* idm, int32_t block_number, uint8_t* block) {
    uint8_t service_code[2];
    StoreServiceCode(kHistoryService, service_code);
    return ReadRun(idm, service_code, block_number, 1, block).succeeded;
}

bool ReadService(Polling& polling, uint16_t service_code, uint8_t block_count,
                 uint8_t* area) {
    uint8_t service_code_bytes[2];
    StoreServiceCode(service_code, service_code_bytes);

    read_request request = {};
    request.card_idm = polling.idm;
    request.number_of_services = 1;
    request.service_code_list = service_code_bytes;
    request.number_of_blocks = block_count;
    request.block_list = nullptr;  // no block list: the service's blocks in order

    uint8_t status_flag_1 = 0;
    uint8_t status_flag_2 = 0;
    uint8_t returned_block_count = 0;
    Zero(area, block_count * kBlockSize);
    block_result result = {};
    result.status_flag_1 = &status_flag_1;
    result.status_flag_2 = &status_flag_2;
    result.returned_block_count = &returned_block_count;
    result.block_data = area;

    return Succeeded(polling_and_read_service_without_encryption(
        &polling.request, &request, &polling.info, &result));
}


bool ReadBlocks(uint8_t* idm, uint16_t service_code, int32_t first_block,
                int32_t block_count, uint8_t* area) {
    uint8_t service_code_bytes[2];
    StoreServiceCode(service_code, service_code_bytes);
    int32_t per_read = block_count;
    for (int32_t done = 0; done < block_count;) {
        const int32_t remaining = block_count - done;
        const int32_t count = remaining < per_read ? remaining : per_read;
        const ReadOutcome outcome = ReadRun(idm, service_code_bytes, first_block + done,
                                            count, area + static_cast<ptrdiff_t>(done) * kBlockSize);
        if (outcome.succeeded) {
            done += count;
        } else if (outcome.status_flag_2 == kTooManyBlocks && count > 1) {
            per_read = count / 2;
        } else {
            return false;
        }
    }
    return true;
}

bool AppendHistory(uint8_t* idm, char* history_text) {
    for (int32_t n = 0; n < kHistoryBlocks; ++n) {
        uint8_t block[kBlockSize];
        if (!ReadHistoryBlock(idm, n, block)) return false;
        // The block's text, terminator included, goes where the terminator
        // stood, so the text grows by 32 characters a block.
        BlockHexFormatter(block, TextAt(history_text, 2 * kBlockSize * n));
    }
    return true;
}

}  // namespace card
