#include "dialects.h"

#include "text.h"

namespace dialects {

// Each unit's table, in its own file.
extern const Unit kStorageCardUnit;
extern const Unit kTransparentUnit;
extern const Unit kDirectUnit;
extern const Unit kPn532Unit;

Reply Ok(const uint8_t* data, size_t size) { return {Status::kOk, {pcsc::kNoError, 0}, data, size}; }
Reply Failed(int32_t kind, int32_t detail) { return {Status::kFailed, {kind, detail}, nullptr, 0}; }
Reply Malformed(int32_t detail) { return Failed(pcsc::kMalformed, detail); }
Reply Silent() { return {Status::kSilent, {pcsc::kCardSilent, 0}, nullptr, 0}; }
Reply Refused(uint8_t sw2) { return Failed(pcsc::kReaderRefused, sw2); }

const char* Name(Dialect dialect) {
    switch (dialect) {
        case Dialect::kStorageCard: return "storage-card commands (Sony)";
        case Dialect::kTransparent: return "PC/SC transparent exchange";
        case Dialect::kDirect: return "direct transmit (ACS ACR1252)";
        case Dialect::kPn532: return "PN532 data exchange (ACS ACR122U)";
        case Dialect::kNone: break;
    }
    return "none";
}

const Unit& UnitOf(Dialect dialect) {
    switch (dialect) {
        case Dialect::kStorageCard: return kStorageCardUnit;
        case Dialect::kDirect: return kDirectUnit;
        case Dialect::kPn532: return kPn532Unit;
        case Dialect::kTransparent:
        case Dialect::kNone: break;
    }
    return kTransparentUnit;
}

// What each maker documents for FeliCa comes first: Sony's storage-card
// commands for a PaSoRi (its Windows driver names it "... FeliCa
// Port/PaSoRi ..."), the PN532 data exchange for an ACR122U, direct
// transmit for ACS's other readers; any other reader starts with PC/SC's
// own transparent exchange. The rest follow, so every reader reaches every
// dialect.
Order ProbeOrder(const char* reader_name) {
    using pcsc::Mentions;
    if (Mentions(reader_name, "PaSoRi"))
        return {{Dialect::kStorageCard, Dialect::kTransparent, Dialect::kDirect, Dialect::kPn532}};
    if (Mentions(reader_name, "ACR122"))
        return {{Dialect::kPn532, Dialect::kTransparent, Dialect::kDirect, Dialect::kStorageCard}};
    if (Mentions(reader_name, "ACS") || Mentions(reader_name, "ACR"))
        return {{Dialect::kDirect, Dialect::kTransparent, Dialect::kPn532, Dialect::kStorageCard}};
    return {{Dialect::kTransparent, Dialect::kPn532, Dialect::kDirect, Dialect::kStorageCard}};
}

}  // namespace dialects
