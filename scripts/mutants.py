#!/usr/bin/python3
"""Plants each fault of a table in the module's sources, one at a time, and
runs the tests against it: every fault must make a test fail. The faults
break the behaviour the exports promise (step order, release rules, buffer
rules, result codes, the records handed to the reader library); a fault no
test notices is a hole in the tests.

    mutants.py [--layer host|fuzz|both|pcsc|all] [--only ID ...] [--list]

host: the host suite (build/host, g++). fuzz: the libFuzzer target
(build/fuzz) for FUZZ_SECONDS (default 20) over a copy of the seed corpus.
pcsc: a second table, of faults in the PC/SC reader library (pcsc/: the
probes and their fall back, the transparent exchange as the RC-S300 takes
it, Get Response, the ATRs, the block ladder, Sony's multi-block Read
Binary, system codes and Sony's pass-through, the trace's masking), against the library's unit and session tests
(build/host). all: every layer, each against its own table.
The sources are restored after each fault, also on Ctrl-C. Prints one line
a fault: caught (by which tests) or MISSED; exits 1 if any was missed.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]

# id, file, the text to replace (exactly once), what replaces it, what the fault breaks
# id, the edits that plant the fault (file, the text to replace, exactly once, and what
# replaces it), what the fault breaks
FAULTS = [
    # Step order and the release rules.
    ('open-before-init', [
        ('src/exports/connection.cpp',
         '    if (!Succeeded(initialize_library())) return RcInitFailed;\n    if (!Succeeded(open_reader_writer_auto())) return RcOpenFailed;',
         '    if (!Succeeded(open_reader_writer_auto())) return RcOpenFailed;\n    if (!Succeeded(initialize_library())) return RcInitFailed;'),
     ], 'step order: the reader opened before the library is initialised'),
    ('dispose-after-failed-open', [
        ('src/exports/connection.cpp',
         '    if (!Succeeded(open_reader_writer_auto())) return RcOpenFailed;',
         '    if (!Succeeded(open_reader_writer_auto())) { dispose_library(); return RcOpenFailed; }'),
     ], 'release rule: dispose after a failed open'),
    ('dispose-after-failed-close', [
        ('src/exports/connection.cpp',
         '    if (!Succeeded(close_reader_writer())) return RcCloseFailed;',
         '    if (!Succeeded(close_reader_writer())) { dispose_library(); return RcCloseFailed; }'),
     ], 'release rule: dispose after a failed close'),
    ('no-release-after-middle-failure', [
        ('src/exports/connection.h',
         '        close_reader_writer();\n        dispose_library();\n        return result;',
         '        return result;'),
     ], 'release rule: a failure in the middle left open'),
    ('no-dispose-when-close-fails-in-middle', [
        ('src/exports/connection.h',
         '        close_reader_writer();\n        dispose_library();',
         '        if (Succeeded(close_reader_writer())) dispose_library();'),
     ], 'release rule: dispose skipped when close fails after a middle failure'),
    ('middle-code-replaced-by-release', [
        ('src/exports/connection.h',
         '        return result;\n    }\n    return CloseReader();',
         '        return CloseReader() != RcOk ? CloseReader() : result;\n    }\n    return CloseReader();'),
     ], "result code: the middle's code lost to the release's"),
    ('bracket-closes-before-work', [
        ('src/exports/connection.h',
         '    const int32_t result = middle();\n    if (result != RcOk) {',
         '    const int32_t closed = CloseReader();\n    const int32_t result = middle();\n    if (closed != RcOk) return closed;\n    if (result != RcOk) {'),
     ], 'step order: closed before the work'),
    ('record-index-tested-after-polling', [
        ('src/exports/reads.cpp',
         '    if (!card::IsHistoryBlock(blockNumber)) return RcBadIndex;\n    return OneShot([&] { return ReadRecord(blockText, blockNumber, idmText); });',
         '    return OneShot([&] {\n        if (!card::IsHistoryBlock(blockNumber)) return int32_t{RcBadIndex};\n        return ReadRecord(blockText, blockNumber, idmText);\n    });'),
     ], 'step order: the block number tested inside the bracket'),
    ('history-read-before-polling', [
        ('src/exports/reads.cpp',
         '    card::Polling polling;\n    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;\n    IdHexFormatter(polling.idm, idmText);\n    if (!card::AppendHistory(polling.idm, blockText)) return RcReadFailed;',
         '    card::Polling polling;\n    const bool read = card::AppendHistory(polling.idm, blockText);\n    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;\n    IdHexFormatter(polling.idm, idmText);\n    if (!read) return RcReadFailed;'),
     ], 'step order: blocks read before the polling'),
    # Result codes.
    ('record-all-returns-1', [
        ('src/exports/reads.cpp',
         'constexpr ServiceRead kHistory = {kHistoryService, card::kHistoryBlocks, RcRecordAllOk};',
         'constexpr ServiceRead kHistory = {kHistoryService, card::kHistoryBlocks, RcOk};'),
     ], "result code: FelicaSuicaRecordAll's 670"),
    ('poll-failure-reported-as-read', [
        ('src/exports/reads.cpp',
         '    if (!card::Poll(polling, card::kAnySystem)) return RcPollFailed;\n    IdHexFormatter(polling.idm, idmText);\n    uint8_t block[kBlockSize];',
         '    if (!card::Poll(polling, card::kAnySystem)) return RcReadFailed;\n    IdHexFormatter(polling.idm, idmText);\n    uint8_t block[kBlockSize];'),
     ], 'result code: a polling failure as -15'),
    ('bad-index-accepts-20', [
        ('src/card/card.h',
         'return block_number >= 0 && block_number < kHistoryBlocks;',
         'return block_number >= 0 && block_number <= kHistoryBlocks;'),
     ], 'result code: block number 20 accepted'),
    ('bad-index-by-low-byte', [
        ('src/card/card.h',
         'return block_number >= 0 && block_number < kHistoryBlocks;',
         'return (block_number & 0xFF) < kHistoryBlocks;'),
     ], 'result code: the block number judged by its low byte'),
    ('success-by-whole-result', [
        ('src/reader/felica.h',
         'return (static_cast<uint32_t>(result) & 0xFFu) != 0;',
         'return result != 0;'),
     ], 'result code: a reader result judged on all its bits'),
    ('last-error-negative-kept', [
        ('src/exports/connection.cpp',
         '    if (first < 0) first = 0;',
         ''),
     ], 'result code: a negative first error type kept'),
    ('last-error-no-clamp', [
        ('src/exports/connection.cpp',
         '    if (first > (kLargest - second) / 1000) return kLargest;\n    return 1000 * first + second;',
         '    if (first > (kLargest - second) / 1000) return static_cast<int32_t>(1000u * first + second);\n    return 1000 * first + second;'),
     ], 'result code: the composite last error overflows'),
    # Buffer rules.
    ('exchange-block-text-not-emptied', [
        ('src/exports/reads.cpp',
         '                                 char* idmText) {\n    TerminateAt(blockText, 0);',
         '                                 char* idmText) {'),
     ], "buffer: the exchange's block text not emptied first"),
    ('record-second-terminator-missing', [
        ('src/exports/reads.cpp',
         '    TerminateAt(blockText, 2 * kBlockSize);\n',
         ''),
     ], "buffer: FelicaSuicaRecord's terminator at 32"),
    ('record-all-01-not-emptied', [
        ('src/exports/reads.cpp',
         'PELKART_API FelicaSuicaRecordAll_01(char* idmText, char* blockText) {\n    TerminateAt(blockText, 0);',
         'PELKART_API FelicaSuicaRecordAll_01(char* idmText, char* blockText) {'),
     ], 'buffer: the block-by-block history text not emptied first'),
    ('idm-written-before-polling-result', [
        ('src/exports/reads.cpp',
         '    card::Polling polling;\n    if (!card::Poll(polling, system_code)) return RcPollFailed;\n    IdHexFormatter(polling.idm, idmText);\n    IdHexFormatter(polling.pmm, pmmText);',
         '    card::Polling polling;\n    const bool polled = card::Poll(polling, system_code);\n    IdHexFormatter(polling.idm, idmText);\n    if (!polled) return RcPollFailed;\n    IdHexFormatter(polling.pmm, pmmText);'),
     ], 'buffer: the IDm written after a failed polling'),
    ('one-shot-block-written-on-failure', [
        ('src/exports/reads.cpp',
         '    if (!card::ReadHistoryBlock(polling.idm, blockNumber, block)) return RcReadFailed;\n    BlockHexFormatter(block, blockText);',
         '    const bool read = card::ReadHistoryBlock(polling.idm, blockNumber, block);\n    BlockHexFormatter(block, blockText);\n    if (!read) return RcReadFailed;'),
     ], "buffer: a failed read's block written"),
    ('history-appended-at-wrong-place', [
        ('src/card/card.cpp',
         'BlockHexFormatter(block, TextAt(history_text, 2 * kBlockSize * n));',
         'BlockHexFormatter(block, TextAt(history_text, 2 * kBlockSize * n + (n > 0 ? 1 : 0)));'),
     ], 'buffer: history blocks appended one character late'),
    ('history-text-too-long', [
        ('src/exports/reads.cpp',
         '    HexRunFormatter(area, read.block_count * kBlockSize, blockText);',
         '    HexRunFormatter(area, (read.block_count + 1) * kBlockSize / 1, blockText);'),
     ], "buffer: an exchange's text runs past its size"),
    ('receive-area-not-zeroed', [
        ('src/card/card.cpp',
         '    Zero(area, block_count * kBlockSize);\n',
         ''),
     ], 'buffer: bytes the library leaves unset are not zero'),
    ('ids-not-zeroed', [
        ('src/card/card.cpp',
         '    Zero(polling.idm, 8);\n',
         ''),
        ('src/card/card.h',
         '    uint8_t idm[8] = {};',
         '    uint8_t idm[8];'),
     ], 'buffer: IDm bytes the library leaves unset are not zero'),
    ('lowercase-digits', [
        ('src/hex/hex.cpp',
         'const char kDigits[] = "0123456789ABCDEF";',
         'const char kDigits[] = "0123456789abcdef";'),
     ], 'buffer: lowercase hex'),
    ('null-output-written', [
        ('src/hex/hex.cpp',
         '    if (output == nullptr) return;\n',
         ''),
     ], 'buffer: a null output written'),
    # The records handed to the reader library.
    ('wrong-history-service', [
        ('src/card/card.cpp',
         '    StoreServiceCode(kHistoryService, service_code);',
         '    StoreServiceCode(kBalanceService, service_code);'),
     ], 'record: the history read asks for the balance service'),
    ('service-code-high-byte-first', [
        ('src/card/card.cpp',
         '    bytes[0] = static_cast<uint8_t>(service_code & 0xFF);\n    bytes[1] = static_cast<uint8_t>(service_code >> 8);',
         '    bytes[1] = static_cast<uint8_t>(service_code & 0xFF);\n    bytes[0] = static_cast<uint8_t>(service_code >> 8);'),
     ], 'record: the service code high byte first'),
    ('block-list-form', [
        ('src/card/card.cpp',
         '        *element++ = 0x80;',
         '        *element++ = 0x00;'),
     ], "record: the block list element's first byte"),
    ('status-flag-not-cleared', [
        ('src/card/card.cpp',
         '    uint8_t status_flag_1 = 0;\n    uint8_t status_flag_2 = 0;\n    uint8_t returned_block_count = 0;\n    Zero(area, count * kBlockSize);',
         '    uint8_t status_flag_1 = 0x5A;\n    uint8_t status_flag_2 = 0;\n    uint8_t returned_block_count = 0;\n    Zero(area, count * kBlockSize);'),
     ], 'record: a status flag not cleared before a block read'),
    ('polling-time-slot', [
        ('src/card/card.cpp',
         '    polling.request.time_slot = 0;',
         '    polling.request.time_slot = 1;'),
     ], "record: the polling's time slot"),
    ('exchange-reads-another-idm', [
        ('src/card/card.cpp',
         '    request.card_idm = polling.idm;',
         '    request.card_idm = polling.pmm;'),
     ], 'record: the exchange addresses the PMm'),
    # The exports of one system: the polling of a system code and the run of blocks.
    ('system-code-low-byte-first', [
        ('src/card/card.cpp',
         '    polling.system_code[0] = static_cast<uint8_t>(system_code >> 8);\n    polling.system_code[1] = static_cast<uint8_t>(system_code & 0xFF);',
         '    polling.system_code[1] = static_cast<uint8_t>(system_code >> 8);\n    polling.system_code[0] = static_cast<uint8_t>(system_code & 0xFF);'),
     ], "record: the polling's system code low byte first"),
    ('system-code-ignored', [
        ('src/exports/reads.cpp',
         '    return ReadIds(static_cast<uint16_t>(systemCode), idmText, pmmText);\n}',
         '    return ReadIds(card::kAnySystem, idmText, pmmText);\n}'),
     ], 'record: FelicaIDmOf polls any card, not the system asked for'),
    ('system-code-range-by-low-bits', [
        ('src/exports/reads.cpp',
         'bool IsCode(int32_t code) { return code >= 0 && code <= 0xFFFF; }',
         'bool IsCode(int32_t code) { return static_cast<uint32_t>(code) <= 0xFFFFFFFFu; }'),
     ], 'result code: a system or service code outside 0 to 65535 taken'),
    ('block-run-past-255', [
        ('src/exports/reads.cpp',
         '    if (firstBlock < 0 || firstBlock > 256 - blockCount) return false;',
         '    if (firstBlock < 0 || firstBlock > 257 - blockCount) return false;'),
     ], 'result code: a run of blocks past block 255 taken'),
    ('block-run-wraps', [
        ('src/exports/reads.cpp',
         '    if (firstBlock < 0 || firstBlock > 256 - blockCount) return false;',
         '    if (firstBlock < 0 || firstBlock + blockCount > 256) return false;'),
     ], 'result code: firstBlock near the largest Long wraps past the range check'),
    ('block-run-checked-inside-bracket', [
        ('src/exports/reads.cpp',
         '    if (!ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run)) return RcBadIndex;\n    TerminateAt(blockText, 0);\n    return OneShot([&] { return ReadBlockRun(run, blockText, idmText); });',
         '    const bool taken = ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run);\n    return OneShot([&] {\n        if (!taken) return int32_t{RcBadIndex};\n        TerminateAt(blockText, 0);\n        return ReadBlockRun(run, blockText, idmText);\n    });'),
     ], 'step order: GetFelicaBlocks checks its arguments inside the one-shot bracket'),
    ('bad-run-empties-block-text', [
        ('src/exports/reads.cpp',
         '    BlockRun run = {};\n    if (!ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run)) return RcBadIndex;\n    TerminateAt(blockText, 0);\n    return ReadBlockRun(',
         '    BlockRun run = {};\n    TerminateAt(blockText, 0);\n    if (!ToBlockRun(systemCode, serviceCode, firstBlock, blockCount, run)) return RcBadIndex;\n    return ReadBlockRun('),
     ], 'buffer: -9 writes blockText'),
    ('run-ladder-one-block-down', [
        ('src/card/card.cpp',
         '            per_read = count / 2;',
         '            per_read = count - 1;'),
     ], 'reads: a refused count stepped down one block at a time'),
    ('ladder-on-any-refusal', [
        ('src/card/card.cpp',
         '        } else if (outcome.status_flag_2 == kTooManyBlocks && count > 1) {',
         '        } else if ((outcome.status_flag_2 == kTooManyBlocks || outcome.status_flag_2 != 0) && count > 1) {'),
     ], 'reads: a read refused for another reason than A2 asked again for fewer blocks'),
    ('ladder-count-not-kept', [
        ('src/card/card.cpp',
         '        if (outcome.succeeded) {\n            done += count;',
         '        if (outcome.succeeded) {\n            done += count;\n            per_read = block_count;'),
     ], 'reads: the count the card took forgotten after each read'),
    ('refused-single-block-skipped', [
        ('src/card/card.cpp',
         '        } else {\n            return false;\n        }\n    }\n    return true;',
         '        } else if (count == 1) {\n            done += 1;\n        } else {\n            return false;\n        }\n    }\n    return true;'),
     ], 'reads: a single block the card refuses skipped instead of failing the run'),
    ('run-block-list-from-a-round-block', [
        ('src/card/card.cpp',
         '        *element++ = static_cast<uint8_t>((first_block + i) & 0xFF);',
         '        *element++ = static_cast<uint8_t>((first_block / 32 * 32 + i) & 0xFF);'),
     ], 'record: a read of a run names blocks from a multiple of 32, not from where it stands'),
    ('run-text-written-before-failure', [
        ('src/exports/reads.cpp',
         '    if (!card::ReadBlocks(polling.idm, run.service_code, run.first_block, run.block_count, area)) {\n        return RcReadFailed;\n    }\n    HexRunFormatter(area, run.block_count * kBlockSize, blockText);',
         '    const bool read = card::ReadBlocks(polling.idm, run.service_code, run.first_block, run.block_count, area);\n    HexRunFormatter(area, run.block_count * kBlockSize, blockText);\n    if (!read) return RcReadFailed;'),
     ], 'buffer: the blocks read before a failing read left in blockText'),
]


# The PC/SC reader library's faults, in the same form.
PCSC_FAULTS = [
    # Finding the dialect.
    ('probe-commits-to-a-spoken-dialect', [
        ('pcsc/conversation.cpp',
         '        if (probe.found == Found::kLost) return {probe.error, true};',
         '        if (probe.found == Found::kLost || probe.found == Found::kFailed) return {probe.error, probe.found == Found::kLost};'),
     ], 'probes: a dialect that opened but polled nothing fails the card instead of the next dialect being tried'),
    ('no-end-after-a-failed-probe', [
        ('pcsc/conversation.cpp',
         '        const Outcome closed = Close(port);\n        if (closed.lost) return closed;',
         '        opened_ = Dialect::kNone;\n        const Outcome closed = Close(port);\n        if (closed.lost) return closed;'),
     ], 'probes: a transparent session left open when the next dialect is tried'),
    ('no-reconnect-after-a-failed-transmit', [
        ('pcsc/conversation.cpp',
         '        if (transmit_failed_) {\n            transmit_failed_ = false;\n            const uint32_t result = port.Reconnect();',
         '        if (false) {\n            transmit_failed_ = false;\n            const uint32_t result = port.Reconnect();'),
     ], 'probes: no connecting again after a transmit that failed'),
    ('probe-order-ignores-the-name', [
        ('pcsc/dialects.cpp',
         '    if (Mentions(reader_name, "PaSoRi"))',
         '    if (Mentions(reader_name, "PaSoRi") && false)'),
     ], "probes: a PaSoRi's storage-card commands not tried first"),
    ('storage-card-malformed-idm-taken', [
        ('pcsc/dialect_storage_card.cpp',
         '    if (split.body != expected_size) return Malformed(pcsc::kWrongDataSize);',
         '    if (split.body < expected_size) return Malformed(pcsc::kWrongDataSize);'),
     ], 'storage card: an answer longer than asked taken'),
    # The transparent exchange.
    ('no-timer-object', [
        ('pcsc/dialect_transparent.cpp',
         'constexpr uint8_t kTimer[] = {0x5F, 0x46, 0x04};',
         'constexpr uint8_t kTimer[] = {0x5F, 0x47, 0x04};'),
     ], "transparent: the timer object's tag"),
    ('no-rf-cycle', [
        ('pcsc/dialect_transparent.cpp',
         '    {{0xFF, 0xC2, 0x00, kManageSession, 0x02, 0x83, 0x00}, 7, kRfPause, Step::Role::kOptional},\n',
         ''),
     ], 'transparent: the RF field not switched off and on after the session starts'),
    ('no-pause-around-the-rf-switches', [
        ('pcsc/dialect_transparent.cpp',
         'constexpr uint16_t kRfPause = 30;',
         'constexpr uint16_t kRfPause = 0;'),
     ], 'transparent: no pause around the RF switches'),
    ('silence-at-any-object', [
        ('pcsc/dialect_transparent.cpp',
         '        if (status[0] == kTransceiveObject && status[1] == 0x64 && status[2] == 0x01) return Silent();',
         '        if (status[1] == 0x64 && status[2] == 0x01) return Silent();'),
     ], "transparent: 64 01 at the timer taken for the card's silence"),
    ('switch-refusal-ignored', [
        ('pcsc/dialect_transparent.cpp',
         '{{0xFF, 0xC2, 0x00, kSwitchProtocol, 0x04, 0x8F, 0x02, 0x03, 0x00}, 9, 0, Step::Role::kRequired}',
         '{{0xFF, 0xC2, 0x00, kSwitchProtocol, 0x04, 0x8F, 0x02, 0x03, 0x00}, 9, 0, Step::Role::kOptional}'),
     ], 'transparent: a refused switch to FeliCa not counted'),
    ('damaged-frame-trusted', [
        ('pcsc/dialect_transparent.cpp',
         '    if (damage != 0) return Failed(pcsc::kReaderError, damage);',
         '    if (damage < 0) return Failed(pcsc::kReaderError, damage);'),
     ], 'transparent: a frame whose response status is not zero trusted'),
    ('refusal-detail-without-object', [
        ('pcsc/dialect_transparent.cpp',
         '    return Failed(pcsc::kExchangeRefused, 100 * object + Reason(status[1], status[2]));',
         '    return Failed(pcsc::kExchangeRefused, object + Reason(status[1], status[2]));'),
     ], "transparent: a refusal's detail without its object"),
    # The link, the ATR and the session.
    ('no-get-response', [
        ('pcsc/link.cpp',
         'answer.bytes[answer.size - 2] != 0x61',
         'answer.bytes[answer.size - 2] != 0x62'),
     ], 'link: an answer 61 xx not completed with Get Response'),
    ('get-response-drops-the-first-part', [
        ('pcsc/link.cpp',
         '        memcpy(answer.bytes + kept, more.bytes, taken);\n        answer.size = kept + taken;',
         '        memcpy(answer.bytes, more.bytes, taken);\n        answer.size = taken;'),
     ], "link: the data before 61 xx lost"),
    ('atr-card-name-required', [
        ('pcsc/session.cpp',
         '    if (name[0] == 0x11) return true;',
         '    if (name[0] == 0x11 && name[1] == 0x00 && name[2] == 0x3B) return true;'),
     ], 'ATR: standard 11 taken only with the card name 00 3B'),
    ('atr-any-acr122-name', [
        ('pcsc/session.cpp',
         '    return name[0] == 0x03 && name[1] == 0xF0 && (name[2] == 0x11 || name[2] == 0x12);',
         '    return name[0] == 0x03 && name[1] == 0xF0;'),
     ], 'ATR: any card name of standard 03 taken for FeliCa'),
    ('lost-connection-kept', [
        ('pcsc/session.cpp',
         '    if (outcome.lost) Drop(false);',
         ''),
     ], 'session: a connection whose card left kept'),
    ('no-session-end-at-close', [
        ('pcsc/session.cpp',
         '    if (!open_) return Return(Fail(kOutOfOrder, kNotOpen));\n    Drop(true);',
         '    if (!open_) return Return(Fail(kOutOfOrder, kNotOpen));\n    Drop(false);'),
     ], 'session: a transparent session not ended when the reader closes'),
    ('storage-card-reads-another-card', [
        ('pcsc/session.cpp',
         '        return Fail(kBadRequest, kCardNotPolled);',
         '        (void)0;'),
     ], "session: a storage-card reader reading the card it holds for another card's IDm"),
    # Reads.
    ('ladder-one-block-down', [
        ('pcsc/frames.cpp',
         '    for (const uint8_t step : kLadder)\n        if (step < tried) return step;\n    return 1;',
         '    return tried > 1 ? static_cast<uint8_t>(tried - 1) : 1;'),
     ], 'reads: the block count stepped down one at a time'),
    ('idm-echo-unchecked', [
        ('pcsc/frames.cpp',
         '    if (!Same(frame + kIdmAt, idm, kIdmSize)) return Check::kOtherIdm;',
         '    if (!Same(frame + kIdmAt, idm, 1)) return Check::kOtherIdm;'),
     ], "reads: an answer naming another card's IDm taken"),
    ('multi-block-refusal-forgotten', [
        ('pcsc/conversation.cpp',
         '    progress->done = 0;\n',
         '    progress->done = 0;\n    if (multi_block_ == MultiBlock::kRefused) multi_block_ = MultiBlock::kUntried;\n'),
     ], 'storage card: a refused multi-block Read Binary tried again on each read'),
    ('multi-block-le', [
        ('pcsc/dialect_storage_card.cpp',
         '    apdu[size] = static_cast<uint8_t>(16u * count);',
         '    apdu[size] = 0x00;'),
     ], "storage card: the multi-block Read Binary's Le"),
    # System codes.
    ('no-polling-of-the-code-for-a-phone', [
        ('pcsc/conversation.cpp',
         '    const bool specific = system_code[0] != 0xFF || system_code[1] != 0xFF;',
         '    const bool specific = false;'),
     ], 'probes: a phone silent to FF FF not polled with the system code asked for'),
    ('read-stands-on-another-systems-polling', [
        ('pcsc/session.cpp',
         '    const bool same = system_code[0] == system_[0] && system_code[1] == system_[1];',
         '    const bool same = true;'),
     ], "session: a polling of one system code answered with the IDm another's polling gave"),
    ('pass-through-instruction', [
        ('pcsc/dialect_storage_card.cpp',
         '    return apdu::Command(0xFE, 0x01, 0x00, frame, frame_size, apdu);',
         '    return apdu::Command(0xFE, 0x00, 0x00, frame, frame_size, apdu);'),
     ], "storage card: the pass-through's P1"),
    ('pass-through-refusal-forgotten', [
        ('pcsc/conversation.cpp',
         '    pass_through_ = PassThrough::kRefused;\n',
         ''),
     ], 'storage card: a refused pass-through tried again at every polling of a system code'),
    ('pass-through-no-reconnect', [
        ('pcsc/conversation.cpp',
         '    if (transmit_failed_) {\n        transmit_failed_ = false;\n        const uint32_t result = port.Reconnect();\n        if (result != 0) return {Classify(result), true};\n        selected_ = -1;\n    }\n    // 90 00 alone',
         '    // 90 00 alone'),
     ], 'storage card: no connecting again after the pass-through failed in the transmit'),
    ('pass-through-reads-as-storage-card', [
        ('pcsc/conversation.cpp',
         '    if (dialect_ == Dialect::kStorageCard && !raw_) return ReadStorageCard(port, job, progress);',
         '    if (dialect_ == Dialect::kStorageCard) return ReadStorageCard(port, job, progress);'),
     ], "storage card: a system polled through the pass-through read with Select File and Read Binary, which read the default system"),
    ('pass-through-silence-is-a-refusal', [
        ('pcsc/conversation.cpp',
         '    if (pass_through_ == PassThrough::kWorks) return polled;\n',
         ''),
     ], 'storage card: a card silent to a code, once the pass-through worked, reported as a reader that cannot poll one'),
    # The trace.
    ('blocks-not-masked', [
        ('pcsc/trace.cpp',
         '    if (!on_ || !masked_) return;',
         '    if (!on_ || !masked_ || kind == Secret::kBlockData) return;'),
     ], "trace: a masked trace shows the card's blocks"),
    ('stand-ins-numbered-from-zero', [
        ('pcsc/trace.cpp',
         '    stored.number = ++numbers_[KindIndex(kind)];',
         '    stored.number = numbers_[KindIndex(kind)]++;'),
     ], "trace: the stand-ins' numbers"),
    ('trace-kept-until-the-program-ends', [
        ('pcsc/session.cpp',
         '    trace_.Event("return", text.c_str());\n    trace_.Flush();',
         '    trace_.Event("return", text.c_str());'),
     ], "trace: an operation's lines not written when it returns"),
]


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True, **kwargs)


def host_failures():
    built = run(["cmake", "--build", "--preset", "host"])
    if built.returncode != 0:
        return ["(does not compile)"]
    tests = run(["build/host/tests/host/host_tests", "--gtest_brief=1"], timeout=600)
    failed = re.findall(r"^\[  FAILED  \] (\S+)", tests.stdout, re.MULTILINE)
    if tests.returncode != 0 and not failed:
        failed = [f"(exit {tests.returncode})"]
    return sorted(set(failed))


def pcsc_failures():
    built = run(["cmake", "--build", "--preset", "host", "--target", "pcsc_unit_tests", "pcsc_session_tests"])
    if built.returncode != 0:
        return ["(does not compile)"]
    failed = []
    for binary in ("pcsc_unit_tests", "pcsc_session_tests"):
        try:
            tests = run([f"build/host/tests/pcsc/{binary}", "--gtest_brief=1"], timeout=120)
        except subprocess.TimeoutExpired:
            failed.append(f"{binary} (no end within 120 s)")
            continue
        found = re.findall(r"^\[  FAILED  \] (\S+)", tests.stdout, re.MULTILINE)
        if tests.returncode != 0 and not found:
            found = [f"{binary} (exit {tests.returncode})"]
        failed += found
    return sorted(set(failed))


def fuzz_failures():
    built = run(["cmake", "--build", "--preset", "fuzz"])
    if built.returncode != 0:
        return ["(does not compile)"]
    with tempfile.TemporaryDirectory() as work:
        corpus = pathlib.Path(work) / "corpus"
        shutil.copytree(ROOT / "fuzz/corpus", corpus)
        seconds = os.environ.get("FUZZ_SECONDS", "20")
        fuzzed = run(["build/fuzz/fuzz/pelkart_fuzz", f"-max_total_time={seconds}", "-max_len=4096",
                      f"-artifact_prefix={work}/", str(corpus)], timeout=600)
    if fuzzed.returncode == 0:
        return []
    rule = re.search(r"invariant broken ====\n(?:export: .*\n)?(.*)", fuzzed.stderr)
    return ["fuzz: " + (rule.group(1).strip() if rule else f"exit {fuzzed.returncode}")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--layer", choices=("host", "fuzz", "both", "pcsc", "all"), default="host")
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    # Each layer against the faults of its own code: the module's, or the
    # PC/SC reader library's.
    runs = {"host": [(host_failures, FAULTS)], "fuzz": [(fuzz_failures, FAULTS)],
            "both": [(host_failures, FAULTS), (fuzz_failures, FAULTS)], "pcsc": [(pcsc_failures, PCSC_FAULTS)],
            "all": [(host_failures, FAULTS), (fuzz_failures, FAULTS), (pcsc_failures, PCSC_FAULTS)]}[args.layer]
    if args.list:
        for table in {id(table): table for _, table in runs}.values():
            for ident, _, what in table:
                if not args.only or ident in args.only:
                    print(f"{ident:40} {what}")
        return 0
    missed = 0
    for table in {id(table): table for _, table in runs}.values():
        layers = [layer for layer, its_table in runs if its_table is table]
        faults = [f for f in table if not args.only or f[0] in args.only]
        if faults:
            missed += plant(faults, layers)
    return 1 if missed else 0


def plant(faults, layers):
    """Plants each fault in turn and runs the layers against it; returns how
    many no layer caught."""
    for layer in layers:   # the tests must pass before anything is planted
        already = layer()
        if already:
            print(f"the tests fail already, with nothing planted: {already}")
            return len(faults)
    missed = 0
    for ident, edits, what in faults:
        originals = {file: (ROOT / file).read_bytes() for file, _, _ in edits}
        planted = {file: text.decode() for file, text in originals.items()}
        unplantable = [file for file, old, _ in edits if planted[file].count(old) != 1]
        if unplantable:
            print(f"{ident:40} CANNOT PLANT: the text to replace is not in {unplantable[0]} exactly once")
            missed += 1
            continue
        for file, old, new in edits:
            planted[file] = planted[file].replace(old, new)
        try:
            for file, text in planted.items():
                (ROOT / file).write_bytes(text.encode())
            failures = [f for layer in layers for f in layer()]
        finally:
            for file, original in originals.items():
                (ROOT / file).write_bytes(original)
        if failures:
            shown = ", ".join(failures[:4]) + (f" and {len(failures) - 4} more" if len(failures) > 4 else "")
            print(f"{ident:40} caught by {shown}")
        else:
            print(f"{ident:40} MISSED ({what})")
            missed += 1
        sys.stdout.flush()
    for layer in layers:   # leave the build as the sources are
        layer()
    print(f"{len(faults) - missed} of {len(faults)} faults caught")
    return missed


if __name__ == "__main__":
    sys.exit(main())
