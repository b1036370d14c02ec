// What a FelicaGetLastError number means, in words a person can act on: the
// kinds of failure of the PC/SC reader library (pcsc/errors.h) and of the
// reader simulator. A number of another library (Sony's) is given as it is.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include "../pcsc/errors.h"

namespace reader_messages {

inline std::string Format(const char* format, int value) {
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The words for last_error, FelicaGetLastError's number.
inline std::string Describe(int32_t last_error) {
    const int kind = last_error / 1000;
    const int detail = last_error % 1000;
    switch (kind) {
        case pcsc::kNoError:
            if (detail == 0) return "The reader library reports no error.";
            break;
        case pcsc::kNoService:
            return Format("There is no PC/SC service (PC/SC code 0x801000%02X): on Windows the Smart Card "
                          "service starts when a reader is plugged in; on Linux start pcscd.", detail);
        case pcsc::kNoReader:
            return "No reader is connected: plug it in, or install its driver.";
        case pcsc::kNoNamedReader:
            return Format("No reader's name contains the text of PELKART_READER (%d readers are connected): "
                          "change or clear PELKART_READER.", detail);
        case pcsc::kNoCard:
            if (detail == pcsc::kOnlyOtherCards)
                return "The card on the reader is not a FeliCa card: put a FeliCa card (a transit card, a "
                       "FeliCa staff card, ...) on the reader.";
            return "There is no card on the reader: put the card on it.";
        case pcsc::kCardRemoved:
            return "The card was taken off during the read: hold it still on the reader and try again.";
        case pcsc::kReaderBusy:
            return "Another program holds the reader: close it (a reader tool, another workbook) and try again.";
        case pcsc::kCardRefused:
            if (detail == 0xA6) return "The card has no such service: it is not a card of this kind.";
            if (detail == 0xA8) return "The card has no such block.";
            if (detail == 0xA2) return "The card refused the number of blocks asked for.";
            return Format("The card refused the command (status flag 2 = %02X).", detail);
        case pcsc::kReaderRefused:
            return Format("The reader refused the command (status word ending %02X): its driver may not "
                          "let programs read FeliCa.", detail);
        case pcsc::kReaderError:
            return Format("The reader could not reach the card (reader status %02X): hold the card still "
                          "on the reader and try again.", detail);
        case pcsc::kMalformed:
            return Format("The card or the reader answered in a form that does not fit (check %d): try "
                          "again; if it persists, this reader speaks FeliCa in a way the library does not "
                          "know.", detail);
        case pcsc::kCardSilent:
            return "The card did not answer: hold it still on the reader and try again.";
        case pcsc::kPcscFailed:
            return Format("PC/SC failed (code 0x801000%02X): unplug the reader, plug it in again and try "
                          "again.", detail);
        case pcsc::kReaderGone:
            return "The reader was unplugged: plug it back in.";
        case pcsc::kOutOfOrder:
            if (detail == pcsc::kNotOpen) return "The reader is not open: call FelicaRWOpen first.";
            if (detail == pcsc::kNotPolled) return "No card has been polled on this connection yet.";
            return "The reader library is not initialized: call FelicaRWOpen first.";
        case pcsc::kBadRequest:
            return Format("The reader cannot carry out this request (reason %d).", detail);
        case pcsc::kNoDialect:
            return "The reader takes none of the command sets the library speaks (PC/SC transparent "
                   "exchange, ACS direct transmit or PN532, Sony's storage-card commands).";
        // The reader simulator's numbers.
        case 1:
            return detail == 2 ? "The simulator's reader is not open: call FelicaRWOpen first."
                               : "The simulator is not initialized: call FelicaRWOpen first.";
        case 2:
            return detail == 2 ? "The simulator's card is not the one polled." : "The simulator has no card on it.";
        case 3:
            return detail == 2 ? "The simulator's card has no such block." : "The simulator's card has no such service.";
        case 4:
            return "The simulator was handed a request it cannot read.";
        case 5:
            return detail == 0 ? "The simulator's card image cannot be read."
                               : Format("The simulator's card image is malformed at line %d.", detail);
        default:
            break;
    }
    return Format("The reader library reports error %d.", last_error);
}

}  // namespace reader_messages
