// The PC/SC reader library's own exports, beside the reader library's eight
// operations (declared in felica.h, the reader library's contract): what the
// reader check (pelkart-check) asks to tell a person which reader and
// dialect it used, and to write a trace.
// Pelkart never calls them. Each copies NUL-terminated text into the caller's
// buffer of size bytes, cutting it short to fit.
#pragma once

#include <stdint.h>

#if defined(FELICA_PCSC_BUILD)
#if defined(_WIN32)
#define FELICA_PCSC_API extern "C" __declspec(dllexport)
#else
#define FELICA_PCSC_API extern "C" __attribute__((visibility("default")))
#endif
#else
#define FELICA_PCSC_API extern "C"
#endif

#if defined(_WIN32)
#define FELICA_PCSC_CALL __cdecl
#else
#define FELICA_PCSC_CALL
#endif

// The name of the reader of the latest card connection ("" before the
// first); returns its length.
FELICA_PCSC_API int32_t FELICA_PCSC_CALL felica_pcsc_reader_name(char* text, int32_t size);

// The name of that connection's dialect, such as "PC/SC transparent
// exchange" ("none" before the first); returns its length.
FELICA_PCSC_API int32_t FELICA_PCSC_CALL felica_pcsc_dialect_name(char* text, int32_t size);

// A line for each reader PC/SC has now: its name, a tab, what lies on it
// ("a FeliCa card", "no card", "a card that is not FeliCa", "held by another
// program", ...). Returns how many readers there are, or -1 when there is no
// PC/SC service.
FELICA_PCSC_API int32_t FELICA_PCSC_CALL felica_pcsc_describe_readers(char* text, int32_t size);

// Traces every operation from now on to the file at path (UTF-8),
// appending: every APDU and answer, the reader and ATR, the dialect chosen,
// PC/SC's failures, with milliseconds (pcsc/trace.h has the format).
// masked nonzero replaces the card's IDm, PMm and block data by stand-ins,
// the same one each time; zero keeps them, and the trace then holds the
// card's identity and trips. PELKART_TRACE is no longer looked at. A null or
// empty path ends the trace. Returns 1, or 0 when the file cannot be opened
// for appending.
FELICA_PCSC_API int32_t FELICA_PCSC_CALL felica_pcsc_trace(const char* path, int32_t masked);
