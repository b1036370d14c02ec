/*
 * Plays the reader library's eight C functions for the tests: each call builds a Recording, which
 * takes the lock, stops the run if no Answers are in place and asks for the call's result. The
 * function then copies what the module handed over into the call, ends with a defect at the first
 * null record, asks the Answers what to write and writes it, and Finish appends the call to the
 * log. Begin installs the answers and clears the log and counts, End removes them, and Log and
 * LogNow read the log.
 */
#include "reader_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <felica.h>

namespace {

std::mutex mutex;  // one call at a time: the log, the counts and the answers
Answers* answers = nullptr;
std::vector<ReaderCall> log;
// Calls of each Op since Begin, indexed by the Op's value; eight ops, eight counts.
int counts[8] = {};

void AbortOnUnexpectedCall(const char* operation) {
    std::fprintf(stderr, "the module called %s with no stand-in reader in place\n", operation);
    std::abort();
}
// Swapped by SetUnexpectedCallHandler; the Recording aborts after calling it even if it returns.
void (*unexpected_call)(const char*) = AbortOnUnexpectedCall;

// A call under way: holds the lock, and logs the call when it ends.
class Recording {
public:
    // The lock is taken before answers is checked, so a Begin or End on another thread cannot swap
    // the answers out during the call.
    explicit Recording(Op op) : lock_(mutex) {
        if (answers == nullptr) {
            unexpected_call(OpName(op));
            std::abort();
        }
        call.op = op;
        // Post-increment: the first call of an op since Begin asks Result with nth 0, the second
        // with 1. Result is therefore the first question of every call.
        call.result = answers->Result(op, counts[static_cast<int>(op)]++);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The result is read before the move, since call is left moved-from; the lock is released only
    // when the Recording is destroyed after the return.
    int32_t Finish() {
        const int32_t result = call.result;
        log.push_back(std::move(call));
        return result;
    }

    // A record the library cannot use: logged, and the call ends there.
    int32_t Defect(const char* what) {
        // Whatever was recorded before the defect stays in the logged call.
        call.defect = what;
        return Finish();
    }

    Answers& answer() { return *answers; }

    ReaderCall call;

private:
    std::lock_guard<std::mutex> lock_;
};

// Only the first two system-code bytes are copied, and the request's address is kept.
void RecordPolling(const polling_request* request, ReaderCall& call) {
    std::memcpy(call.system_code, request->system_code, 2);
    call.time_slot = request->time_slot;
    call.polling_request = request;
}

bool RecordReadRequest(const read_request* request, const block_result* result, ReaderCall& call) {
    // Nothing is recorded when any part is null; the caller logs a defect instead.
    if (request == nullptr || request->card_idm == nullptr || request->service_code_list == nullptr ||
        result == nullptr || result->status_flag_1 == nullptr || result->status_flag_2 == nullptr ||
        result->returned_block_count == nullptr || result->block_data == nullptr)
        return false;
    call.card_idm_pointer = request->card_idm;
    std::memcpy(call.card_idm, request->card_idm, 8);
    call.number_of_services = request->number_of_services;
    std::memcpy(call.service_code, request->service_code_list, 2);
    call.number_of_blocks = request->number_of_blocks;
    call.has_block_list = request->block_list != nullptr;
    if (call.has_block_list) {
        std::memcpy(call.block_list_element, request->block_list, 2);
        // The whole list is copied, two bytes an element: number_of_blocks 3 copies 6 bytes, while
        // block_list_element keeps only the first element.
        call.block_list.assign(request->block_list, request->block_list + 2 * call.number_of_blocks);
    }
    call.status_before[0] = *result->status_flag_1;
    call.status_before[1] = *result->status_flag_2;
    call.status_before[2] = *result->returned_block_count;
    return true;
}

// Each status byte goes both into the library's result record and into status_after, so the log
// shows what the module was told.
void WriteStatus(Answers& answer, int blocks, block_result* result, ReaderCall& call) {
    uint8_t status[3];
    answer.Status(blocks, status);
    *result->status_flag_1 = call.status_after[0] = status[0];
    *result->status_flag_2 = call.status_after[1] = status[1];
    *result->returned_block_count = call.status_after[2] = status[2];
}

// For the four ops that hand over nothing: the answered result is logged and returned.
int32_t Plain(Op op) {
    Recording r(op);
    return r.Finish();
}

}  // namespace

namespace reader_core {

void Begin(Answers* a) {
    std::lock_guard<std::mutex> lock(mutex);
    answers = a;
    log.clear();
    // Only a capacity hint; the log grows past 64 calls as needed.
    log.reserve(64);
    for (int& count : counts) count = 0;
}

void End() {
    std::lock_guard<std::mutex> lock(mutex);
    answers = nullptr;
}

std::vector<ReaderCall> Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

// Reads without the lock.
const std::vector<ReaderCall>& LogNow() { return log; }

void Forget() {
    std::lock_guard<std::mutex> lock(mutex);
    // Swapping with an empty vector frees the storage, which clear would keep.
    std::vector<ReaderCall>().swap(log);
}

void SetUnexpectedCallHandler(void (*handler)(const char*)) {
    // A null handler restores the default abort.
    unexpected_call = handler != nullptr ? handler : AbortOnUnexpectedCall;
}

}  // namespace reader_core

extern "C" {

int32_t initialize_library(void) { return Plain(Op::Initialize); }
int32_t dispose_library(void) { return Plain(Op::Dispose); }
int32_t open_reader_writer_auto(void) { return Plain(Op::Open); }
int32_t close_reader_writer(void) { return Plain(Op::Close); }

int32_t polling_and_get_card_information(polling_request* request, uint8_t* number_of_cards,
                                         card_information* info) {
    Recording r(Op::Poll);
    if (request == nullptr || request->system_code == nullptr) return r.Defect("no polling request");
    RecordPolling(request, r.call);
    // Checked after RecordPolling, so a missing count pointer still logs the system code polled.
    if (number_of_cards == nullptr) return r.Defect("no number_of_cards");
    if (info == nullptr || info->card_idm == nullptr || info->card_pmm == nullptr)
        return r.Defect("a card_information without IDm or PMm buffer");
    r.call.number_of_cards_before = *number_of_cards;
    r.call.card_information = info;
    // Decide sees the request and the core's result; the writes below happen whatever it returns.
    r.call.result = r.answer().Decide(r.call, r.call.result);
    r.call.idm_buffer = info->card_idm;
    r.call.pmm_buffer = info->card_pmm;

    const uint8_t idm_mask = r.answer().IdmMask();
    // Bit i of the mask writes byte i: a mask 0x0F writes IDm bytes 0 to 3, leaves 4 to 7
    // untouched in the buffer and logs them as 00.
    for (int i = 0; i < 8; ++i)
        if (idm_mask >> i & 1) info->card_idm[i] = r.call.idm[i] = r.answer().IdmByte(i);
    const uint8_t pmm_mask = r.answer().PmmMask();
    for (int i = 0; i < 8; ++i)
        if (pmm_mask >> i & 1) info->card_pmm[i] = r.call.pmm[i] = r.answer().PmmByte(i);
    *number_of_cards = r.answer().CardCount();
    return r.Finish();
}

int32_t read_block_without_encryption(read_request* request, block_result* result) {
    Recording r(Op::ReadBlock);
    if (!RecordReadRequest(request, result, r.call)) return r.Defect("a read request or block result missing a part");
    r.call.result = r.answer().Decide(r.call, r.call.result);
    // Without a block list, one block the library chooses (-1); with one,
    // each block it names, 16 bytes a block.
    const int blocks = r.call.has_block_list ? r.call.number_of_blocks : 1;
    r.call.area.assign(16u * static_cast<size_t>(blocks), 0);
    for (int b = 0; b < blocks; ++b) {
        // A listed block's number is the second byte of its element: element {0x80, 0x05} reads
        // block 5.
        const int block = r.call.has_block_list ? r.call.block_list[2 * static_cast<size_t>(b) + 1] : -1;
        // Asked once per block, so each block can leave different bytes unset.
        const uint16_t mask = r.answer().BlockMask();
        for (int i = 0; i < 16; ++i) {
            if (!(mask >> i & 1)) continue;
            const size_t at = 16 * static_cast<size_t>(b) + static_cast<size_t>(i);
            result->block_data[at] = r.call.area[at] = r.answer().BlockByte(block, i);
        }
    }
    // The status is reported for every block asked for, not for the bytes the masks let through.
    WriteStatus(r.answer(), blocks, result, r.call);
    return r.Finish();
}

int32_t polling_and_read_service_without_encryption(polling_request* polling, read_request* request,
                                                    card_information* info, block_result* result) {
    Recording r(Op::ReadService);
    if (polling == nullptr || polling->system_code == nullptr) return r.Defect("no polling request");
    RecordPolling(polling, r.call);
    if (info == nullptr || info->card_idm == nullptr || info->card_pmm == nullptr)
        return r.Defect("a card_information without IDm or PMm buffer");
    r.call.card_information = info;
    if (!RecordReadRequest(request, result, r.call)) return r.Defect("a read request or block result missing a part");

    // The library fills at most the blocks it was asked for, one after another.
    const uint16_t service = static_cast<uint16_t>(r.call.service_code[0] | r.call.service_code[1] << 8);
    const int asked = r.call.number_of_blocks;
    // Clamped to 0 to asked: asked 20 with an answer of 25 writes 20 blocks, and an answer of -3
    // writes none.
    int written = r.answer().BlocksWritten(service, asked);
    if (written < 0) written = 0;
    if (written > asked) written = asked;
    // The area is sized by the blocks asked for, so blocks past those written stay 00 in the log.
    r.call.area.assign(16u * static_cast<size_t>(asked), 0);
    for (int i = 0; i < 16 * written; ++i)
        result->block_data[i] = r.call.area[static_cast<size_t>(i)] = r.answer().ExchangeByte(service, i);
    WriteStatus(r.answer(), written, result, r.call);

    // The exchange polls anew and may leave another IDm or PMm behind.
    const uint8_t rewrites = r.answer().Rewrites();
    for (int buffer = 0; buffer < 2; ++buffer) {
        if (!(rewrites >> buffer & 1)) continue;
        uint8_t* target = buffer == 0 ? info->card_idm : info->card_pmm;
        for (int i = 0; i < 8; ++i) target[i] = r.answer().RewriteByte(buffer, i);
    }
    return r.Finish();
}

int32_t get_last_error_types(int32_t* first_error_type, int32_t* second_error_type) {
    Recording r(Op::LastError);
    if (first_error_type == nullptr || second_error_type == nullptr)
        return r.Defect("a null pointer for an error type");
    // Bit 0 writes the first type and bit 1 the second; a type left unwritten logs as 0 with its
    // flag false.
    const uint8_t writes = r.answer().ErrorTypeWrites();
    r.call.first_written = (writes & 1) != 0;
    r.call.second_written = (writes & 2) != 0;
    if (r.call.first_written) *first_error_type = r.call.first_error_type = r.answer().ErrorType(0);
    if (r.call.second_written) *second_error_type = r.call.second_error_type = r.answer().ErrorType(1);
    return r.Finish();
}

}  // extern "C"
