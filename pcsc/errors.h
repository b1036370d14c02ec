// The error types of the PC/SC reader library, as get_last_error_types
// reports them and Pelkart's FelicaGetLastError combines them
// (1000 × first + second).
//
// The first type says what kind of failure it was; the second, always below
// 1000, gives the detail: the low byte of a PC/SC code (0x8010001D gives 29),
// a status word's SW2, the card's status flag 2, or one of the numbers
// below. The kinds start at 101, apart from the reader simulator's (1 to 9),
// so that a number alone says which library reported it. Both types are 0
// after a success.
#pragma once

#include <stdint.h>

namespace pcsc {

enum Kind : int32_t {
    kNoError = 0,
    kNoService = 101,         // no PC/SC service (not running, stopped): the PC/SC code's low byte
    kNoReader = 102,          // no reader is connected: the PC/SC code's low byte
    kNoNamedReader = 103,     // no reader's name contains PELKART_READER: how many readers there are
    kNoCard = 104,            // no FeliCa card on any reader: kNothingOnReaders or kOnlyOtherCards
    kCardRemoved = 105,       // the card left during the operation: the PC/SC code's low byte, 0 when the reader broke off
    kReaderBusy = 106,        // another program holds the reader exclusively: the PC/SC code's low byte (11)
    kCardRefused = 107,       // the card answered with status flags: status flag 2 (0xA6 gives 166)
    kReaderRefused = 108,     // the reader answered with a status word other than 90 00: SW2
    kReaderError = 109,       // the reader reported its own failure to reach the card: its status byte
    kMalformed = 110,         // an answer that breaks its format: Malformation below
    kCardSilent = 111,        // the card did not answer, however few blocks were asked for: 0
    kPcscFailed = 112,        // another PC/SC failure: the PC/SC code's low byte
    kReaderGone = 113,        // the reader was unplugged: the PC/SC code's low byte
    kOutOfOrder = 114,        // a call out of order: OrderDetail below
    kBadRequest = 115,        // a request this library cannot carry out: RequestDetail below
    kNoDialect = 116,         // the reader takes none of the command sets this library speaks: 0
};

// kNoCard's detail.
enum NoCardDetail : int32_t {
    kNothingOnReaders = 0,  // no card at all
    kOnlyOtherCards = 1,    // only cards that are not FeliCa (a contact card, a MIFARE card, ...)
};

// kMalformed's detail: which check the answer failed.
enum Malformation : int32_t {
    kNoStatusWord = 1,     // shorter than a status word
    kWrongLength = 2,      // the frame's length byte disagrees with its size, or the size is wrong
    kWrongResponseCode = 3,
    kOtherIdm = 4,         // the answer names another card than the one asked
    kWrongBlockCount = 5,  // the block count disagrees with the blocks asked for or carried
    kBadWrapper = 6,       // the reader's wrapping (TLV objects, controller header) is broken
    kWrongDataSize = 7,    // a storage-card answer of the wrong size (an IDm not 8 bytes, a block not 16)
};

// kOutOfOrder's detail.
enum OrderDetail : int32_t {
    kNotInitialized = 1,  // before initialize_library, or after dispose_library
    kNotOpen = 2,         // before open_reader_writer_auto, or after close_reader_writer
    kNotPolled = 3,       // a block read with no card polled on this connection
};

// kBadRequest's detail.
enum RequestDetail : int32_t {
    kNullPointer = 1,          // a record or a buffer the operation needs is missing
    kServiceCount = 2,         // number_of_services outside 1 to 16
    kBlockCount = 3,           // number_of_blocks 0
    kBlockListElement = 4,     // a block list element names a service beyond the list
    kSystemCode = 5,           // a system code other than FF FF where the reader cannot poll for one
    kBlockNumber = 6,          // a block number beyond 255 where the reader cannot read one
    kCardNotPolled = 7,        // the IDm asked for is not the card on the reader (storage-card readers)
};

struct Error {
    int32_t first;
    int32_t second;
};

// The detail of a PC/SC code: its low byte.
inline int32_t LowByte(uint32_t code) { return static_cast<int32_t>(code & 0xFFu); }

}  // namespace pcsc
