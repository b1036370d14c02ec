// The reader library's eight operations over PC/SC, each a few lines over the
// session, under one lock: calls from several threads run one at a time.
#define FELICA_PCSC_BUILD
#if defined(_WIN32)
// Gives declarations that use FELICA_IMPORT the export attribute in this build: dllexport on
// Windows, default visibility elsewhere.
#define FELICA_IMPORT __declspec(dllexport)
#else
#define FELICA_IMPORT __attribute__((visibility("default")))
#endif

#include <string.h>

#include "felica_pcsc.h"
#include "session.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace {

// The trace's buffers are kept apart from the session, so that the
// library's image carries no bytes for them.
pcsc::Trace trace;
// trace is defined first, so within this file it is constructed before the session that is given
// it.
pcsc::Session session(trace);

#if defined(_WIN32)
// Both locks are initialized statically, so no export needs a setup call before the first Lock.
SRWLOCK lock = SRWLOCK_INIT;
void Lock() { AcquireSRWLockExclusive(&lock); }
void Unlock() { ReleaseSRWLockExclusive(&lock); }
#else
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
void Lock() { pthread_mutex_lock(&lock); }
void Unlock() { pthread_mutex_unlock(&lock); }
#endif

// The library's one lock, held for the length of an export.
class Locked {
public:
    // The lock is released on every return path, after the session call has produced its result.
    // Copying is deleted so one acquisition is never released twice.
    Locked() { Lock(); }
    ~Locked() { Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

int32_t Result(bool succeeded) { return succeeded ? 1 : 0; }

// Returns the length copied, not the full length, and always ends with a NUL: "none" into a size
// of 3 writes "no" and returns 2. A null buffer or a size of 0 or less writes nothing and gives 0.
int32_t CopyText(const char* from, char* text, int32_t size) {
    if (text == nullptr || size <= 0) return 0;
    size_t length = strlen(from);
    if (length >= static_cast<size_t>(size)) length = static_cast<size_t>(size) - 1;
    memcpy(text, from, length);
    text[length] = '\0';
    return static_cast<int32_t>(length);
}

}  // namespace

extern "C" {

// Every export takes the lock before touching the session, so its state and last error change
// under one caller at a time.
int32_t initialize_library(void) {
    const Locked locked;
    return Result(session.Initialize());
}

int32_t dispose_library(void) {
    const Locked locked;
    return Result(session.Dispose());
}

int32_t open_reader_writer_auto(void) {
    const Locked locked;
    return Result(session.Open());
}

int32_t close_reader_writer(void) {
    const Locked locked;
    return Result(session.Close());
}

int32_t polling_and_get_card_information(polling_request* request, uint8_t* number_of_cards,
                                         card_information* info) {
    const Locked locked;
    return Result(session.Poll(request, number_of_cards, info));
}

int32_t read_block_without_encryption(read_request* request, block_result* result) {
    const Locked locked;
    return Result(session.ReadBlocks(request, result));
}

int32_t polling_and_read_service_without_encryption(polling_request* polling, read_request* request,
                                                    card_information* info, block_result* result) {
    const Locked locked;
    return Result(session.ReadService(polling, request, info, result));
}

// Always succeeds; each null pointer is skipped on its own, so a caller may ask for one type only.
int32_t get_last_error_types(int32_t* first_error_type, int32_t* second_error_type) {
    const Locked locked;
    const pcsc::Error error = session.LastError();
    if (first_error_type != nullptr) *first_error_type = error.first;
    if (second_error_type != nullptr) *second_error_type = error.second;
    return 1;
}

int32_t felica_pcsc_reader_name(char* text, int32_t size) {
    const Locked locked;
    return CopyText(session.ReaderName(), text, size);
}

int32_t felica_pcsc_dialect_name(char* text, int32_t size) {
    const Locked locked;
    return CopyText(dialects::Name(session.LastDialect()), text, size);
}

int32_t felica_pcsc_describe_readers(char* text, int32_t size) {
    const Locked locked;
    // A missing or empty buffer gives -1 without the session being asked.
    if (text == nullptr || size <= 0) return -1;
    return session.DescribeReaders(text, static_cast<size_t>(size));
}

int32_t felica_pcsc_trace(const char* path, int32_t masked) {
    const Locked locked;
    // Any nonzero masked turns masking on.
    return session.StartTrace(path, masked != 0) ? 1 : 0;
}

}  // extern "C"
