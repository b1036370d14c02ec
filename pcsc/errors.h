// The error types of the PC/SC reader library, as get_last_error_types
// reports them and Pelkart's FelicaGetLastError combines them
// (1000 × first + second).
//
// The first type says what kind of failure it was; the second, always below
// 1000, gives the detail: the low byte of a PC/SC code (0x8010001D gives 29),
// a status word's SW2, the card's status flag 2, or one of the numbers
// below. The kinds start at 101, apart from the reader simulator's (1 to 21),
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
    kReaderError = 109,       // the reader reported its own failure to reach the card: its status byte (below)
    kMalformed = 110,         // an answer that breaks its format: Malformation below
    kCardSilent = 111,        // the card did not answer, however few blocks were asked for: 0
    kPcscFailed = 112,        // another PC/SC failure: the PC/SC code's low byte
    kReaderGone = 113,        // the reader was unplugged: the PC/SC code's low byte
    kOutOfOrder = 114,        // a call out of order: OrderDetail below
    kBadRequest = 115,        // a request this library cannot carry out: RequestDetail below
    kNoDialect = 116,         // the reader takes none of the command sets this library speaks: 0
    kExchangeRefused = 117,   // the reader refused a command of the transparent exchange: ExchangeRefusal below
    kNoSystemPolling = 118,   // a storage-card reader (Sony's PC/SC driver) cannot poll a system code other than
                              // FF FF, its pass-through of raw frames refused: the refusal's SW2, else 0
};

// kReaderError's detail: the PN532 controller's status byte; or, in the
// transparent exchange, the reader's response status for the card's frame
// (its first byte: CRC, collision, parity, framing; its second where the
// first is 0), which says the frame came in damaged.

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
    kSystemCode = 5,           // no longer reported: a storage-card reader's refusal is kNoSystemPolling
    kBlockNumber = 6,          // a block number beyond 255 where the reader cannot read one
    kCardNotPolled = 7,        // the IDm asked for is not the card on the reader (storage-card readers)
};

// kExchangeRefused's detail: 100 × the number of the data object the reader
// names (1 for the first of the command's objects; at most 9), plus what it
// said of it.
enum ExchangeRefusal : int32_t {
    kObjectNotSupported = 1,  // 6A 81: function not supported
    kObjectWrongLength = 2,   // 67 00
    kObjectNoInformation = 3, // 63 00: no information given (also a refused switch)
    kObjectNoAnswer = 4,      // 64 01 at an object that sends the card nothing
    kObjectOtherStatus = 9,   // any other status
};

struct Error {
    int32_t first;
    int32_t second;
};

// The detail of a PC/SC code: its low byte.
inline int32_t LowByte(uint32_t code) { return static_cast<int32_t>(code & 0xFFu); }

// The PC/SC codes this library tells apart: the same numbers in winscard.dll
// and pcsc-lite.
namespace code {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInvalidHandle = 0x80100003;
constexpr uint32_t kInsufficientBuffer = 0x80100008;
constexpr uint32_t kUnknownReader = 0x80100009;
constexpr uint32_t kTimeout = 0x8010000A;
constexpr uint32_t kSharingViolation = 0x8010000B;
constexpr uint32_t kNoSmartcard = 0x8010000C;
constexpr uint32_t kReaderUnavailable = 0x80100017;
constexpr uint32_t kNoService = 0x8010001D;
constexpr uint32_t kServiceStopped = 0x8010001E;
constexpr uint32_t kNoReadersAvailable = 0x8010002E;
constexpr uint32_t kUnresponsiveCard = 0x80100066;
constexpr uint32_t kUnpoweredCard = 0x80100067;
constexpr uint32_t kResetCard = 0x80100068;
constexpr uint32_t kRemovedCard = 0x80100069;
}  // namespace code

// What a PC/SC failure means here.
inline Error Classify(uint32_t failure) {
    switch (failure) {
        case code::kRemovedCard:
        case code::kResetCard:
        case code::kNoSmartcard:
        case code::kUnpoweredCard:
        case code::kUnresponsiveCard:
            return {kCardRemoved, LowByte(failure)};
        case code::kReaderUnavailable:
        case code::kUnknownReader:
            return {kReaderGone, LowByte(failure)};
        case code::kNoService:
        case code::kServiceStopped:
            return {kNoService, LowByte(failure)};
        case code::kNoReadersAvailable:
            return {kNoReader, LowByte(failure)};
        case code::kSharingViolation:
            return {kReaderBusy, LowByte(failure)};
        default:
            return {kPcscFailed, LowByte(failure)};
    }
}

// Whether a failure leaves the card connection useless: the card, the
// reader or the service is gone, or the handle with them.
inline bool Gone(uint32_t failure) {
    const int32_t kind = Classify(failure).first;
    return kind == kCardRemoved || kind == kReaderGone || kind == kNoService || failure == code::kInvalidHandle;
}

}  // namespace pcsc
