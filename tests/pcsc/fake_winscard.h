// A stand-in for PC/SC (pcsc-lite's functions, linked in its place) that
// answers as a test or the fuzz target says: readers with or without a card,
// a result for each call, and an answer for each APDU. It counts every
// context and card handle, for the failures the real stack cannot be made to
// give (a transmit that fails, as Sony's driver does for some commands; an
// unplugged reader; Wine's own PC/SC).
#pragma once

#include <winscard.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake_pcsc {

using Bytes = std::vector<uint8_t>;

// What a transmit gives back: a result, and on success the answer's bytes.
struct Reply {
    LONG result = SCARD_S_SUCCESS;
    Bytes answer;
};

struct Reader {
    std::string name;
    Bytes atr;               // empty: no card on the reader
    bool exclusive = false;  // another program holds it: connecting fails with a sharing violation
    std::function<Reply(const Bytes& apdu)> respond;
};

struct World {
    LONG establish = SCARD_S_SUCCESS;  // what SCardEstablishContext returns
    LONG list = SCARD_S_SUCCESS;       // what SCardListReaders returns, beside an empty list
    std::vector<Reader> readers;

    // Counted: what is held now, what was released without being held, and
    // the calls of interest.
    int contexts = 0;
    int cards = 0;
    int bad_releases = 0;
    int reconnects = 0;
    std::vector<Bytes> sent;  // every APDU, in order, with the reader's index
    std::vector<int> sent_to;
};

// The one world the stand-in functions answer from; Reset() empties it.
World& TheWorld();
void Reset();

// The storage-card ATR of a FeliCa card, and of a contact card.
Bytes FelicaAtr();
Bytes ContactAtr();

}  // namespace fake_pcsc
