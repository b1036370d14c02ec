// The card-reading exports. Each writes its texts in place as each step
// succeeds; nothing written is taken back.
#include "../card/card.h"
#include "../hex/hex.h"
#include "connection.h"
#include "pelkart.h"

namespace {

// Polling for a card of system_code, then the IDm and the PMm as text.
int32_t ReadIds(uint16_t system_code, char* idmText, char* pmmText) {
    card::Polling polling;
    if (!card::Poll(polling, system_code)) return RcPollFailed;
    IdHexFormatter(polling.idm, idmText);
    IdHexFormatter(polling.pmm, pmmText);
    return RcOk;
}

// Polling, the IDm as text, then one history block as text.
int32_t ReadRecord(char* blockText, int32_t blockNumber, char* idmText) {
    card::Polling polling;
    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;
    IdHexFormatter(polling.idm, idmText);
    uint8_t block[kBlockSize];
    if (!card::ReadHistoryBlock(polling.idm, blockNumber, block)) return RcReadFailed;
    BlockHexFormatter(block, blockText);
    return RcOk;
}

// Polling, the IDm as text, then the twenty history blocks one by one,
// appended to blockText, which the caller has emptied.
int32_t ReadRecordAll(char* idmText, char* blockText) {
    card::Polling polling;
    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;
    IdHexFormatter(polling.idm, idmText);
    if (!card::AppendHistory(polling.idm, blockText)) return RcReadFailed;
    return RcOk;
}

// What sets the three service reads in one exchange apart.
struct ServiceRead {
    uint16_t service_code;
    uint8_t block_count;
    int32_t success;
};

constexpr ServiceRead kBalance = {kBalanceService, 1, RcOk};
constexpr ServiceRead kTicketGate = {kTicketGateService, 3, RcOk};
constexpr ServiceRead kHistory = {kHistoryService, card::kHistoryBlocks, RcRecordAllOk};

// blockText emptied, polling, the IDm as text, then the blocks of one
// service in one exchange as one text.
int32_t ReadServiceInOneExchange(const ServiceRead& read, char* blockText,
                                 char* idmText) {
    TerminateAt(blockText, 0);
    card::Polling polling;
    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;
    IdHexFormatter(polling.idm, idmText);
    uint8_t area[card::kHistoryBlocks * kBlockSize];
    if (!card::ReadService(polling, read.service_code, read.block_count, area)) {
        return RcReadFailed;
    }
    HexRunFormatter(area, read.block_count * kBlockSize, blockText);
    return read.success;
}

// A system or service code the card can be asked for: 0 to 65535.
bool IsCode(int32_t code) { return code >= 0 && code <= 0xFFFF; }

// What FelicaReadBlocks and GetFelicaBlocks are asked for, checked.
struct BlockRun {
    uint16_t system_code;
    uint16_t service_code;
    int32_t first_block;
    int32_t block_count;
};

// The run asked for, where every argument is in its range: both codes 0 to
// 65535, 1 to 32 blocks within 0 to 255. The count is checked first, so
// that 256 - block_count cannot overflow.
bool ToBlockRun(int32_t systemCode, int32_t serviceCode, int32_t firstBlock, int32_t blockCount,
                BlockRun& run) {
    if (!IsCode(systemCode) || !IsCode(serviceCode)) return false;
    if (blockCount < 1 || blockCount > card::kMostBlocksPerRead) return false;
    if (firstBlock < 0 || firstBlock > 256 - blockCount) return false;
    run = {static_cast<uint16_t>(systemCode), static_cast<uint16_t>(serviceCode), firstBlock, blockCount};
    return true;
}

// Polling for a card of the run's system, the IDm as text, then the run's
// blocks as one text, in as few reads as the card takes. blockText stays
// the empty text the caller made it until every block is read.
int32_t ReadBlockRun(const BlockRun& run, char* blockText, char* idmText) {
    card::Polling polling;
    if (!card::Poll(polling, run.system_code)) return RcPollFailed;
    IdHexFormatter(polling.idm, idmText);
    uint8_t area[card::kMostBlocksPerRead * kBlockSize];
    if (!card::ReadBlocks(polling.idm, run.service_code, run.first_block, run.block_count, area)) {
        return RcReadFailed;
    }
    HexRunFormatter(area, run.block_count * kBlockSize, blockText);
    return RcOk;
}

}  // namespace

PELKART_API FelicaIDm(char* idmText, char* pmmText) {
    return ReadIds(card::kAnySystem, idmText, pmmText);
}

PELKART_API GetFelicaIDm(char* idmText, char* pmmText) {
    return OneShot([&] { return ReadIds(card::kAnySystem, idmText, pmmText); });
}

PELKART_API FelicaIDmOf(int32_t systemCode, char* idmText, char* pmmText) {
    if (!IsCode(systemCode)) return RcBadIndex;
    return ReadIds(static_cast<uint16_t>(systemCode), idmText, pmmText);
}

PELKART_API GetFelicaIDmOf(int32_t systemCode, char* idmText, char* pmmText) {
    if (!IsCode(systemCode)) return RcBadIndex;
    return OneShot([&] { return ReadIds(static_cast<uint16_t>(systemCode), idmText, pmmText); });
}

PELKART_API FelicaReadBlocks(int32_t systemCode, int32_t serviceCode, int32_t firstBlock,
                             int32_t blockCount, char* blockText, char* idmText) {
    BlockRun run = {};
    if (!ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run)) return RcBadIndex;
    TerminateAt(blockText, 0);
    return ReadBlockRun(run, blockText, idmText);
}

PELKART_API GetFelicaBlocks(int32_t systemCode, int32_t serviceCode, int32_t firstBlock,
                            int32_t blockCount, char* blockText, char* idmText) {
    BlockRun run = {};
    if (!ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run)) return RcBadIndex;
    TerminateAt(blockText, 0);
    return OneShot([&] { return ReadBlockRun(run, blockText, idmText); });
}

PELKART_API FelicaSuicaRecord(char* blockText, int32_t blockNumber, char* idmText) {
    // Both terminators come first, whatever blockNumber is.
    TerminateAt(blockText, 0);
    TerminateAt(blockText, 2 * kBlockSize);
    if (!card::IsHistoryBlock(blockNumber)) return RcBadIndex;
    return ReadRecord(blockText, blockNumber, idmText);
}

PELKART_API GetSuicaRecord(char* blockText, int32_t blockNumber, char* idmText) {
    if (!card::IsHistoryBlock(blockNumber)) return RcBadIndex;
    return OneShot([&] { return ReadRecord(blockText, blockNumber, idmText); });
}

PELKART_API FelicaSuicaRecordAll_01(char* idmText, char* blockText) {
    TerminateAt(blockText, 0);
    return ReadRecordAll(idmText, blockText);
}

PELKART_API GetSuicaRecordAll(char* idmText, char* blockText) {
    TerminateAt(blockText, 0);
    return OneShot([&] { return ReadRecordAll(idmText, blockText); });
}

PELKART_API FelicaSuicaBalance(char* blockText, char* idmText) {
    return ReadServiceInOneExchange(kBalance, blockText, idmText);
}

PELKART_API FelicaSuicaKaisatsu(char* blockText, char* idmText) {
    return ReadServiceInOneExchange(kTicketGate, blockText, idmText);
}

PELKART_API FelicaSuicaRecordAll(char* idmText, char* blockText) {
    return ReadServiceInOneExchange(kHistory, blockText, idmText);
}
