/*
 * Drives one connected card through whichever reader dialect answers. Begin resets all per-card
 * state, then probes dialects in the order the reader's name gives, sending each unit's opening
 * steps and a polling, and closing the opening, and reconnecting after a failed transmit, before
 * the next probe. Poll and Read then go through the chosen unit's wrapping of FeliCa frames or,
 * for a storage-card reader, through Get Data, Select and Read Binary, switching to the
 * pass-through once it has carried a polling. Every APDU goes through Send, whose Outcome marks a
 * lost connection.
 */
#include "conversation.h"

#include <string.h>

#include "apdu.h"
#include "text.h"

namespace pcsc {

using dialects::Dialect;
using dialects::Reply;
using dialects::Status;
using dialects::Step;
using dialects::Unit;

namespace {

// Success: no error and the connection still standing; callers test lost to know whether to stop
// altogether.
constexpr Outcome kDone = {{kNoError, 0}, false};

Outcome Failure(Error error) { return {error, false}; }
Outcome Failure(int32_t kind, int32_t detail) { return {{kind, detail}, false}; }

// Maps a failed frame check to kMalformed; kOk, kRefused and kWrongLength all land on
// kWrongLength, and ReadFrames deals with kRefused before calling this.
Error MalformedBy(frames::Check check) {
    switch (check) {
        case frames::Check::kWrongResponseCode: return {kMalformed, kWrongResponseCode};
        case frames::Check::kOtherIdm: return {kMalformed, kOtherIdm};
        case frames::Check::kWrongBlockCount: return {kMalformed, kWrongBlockCount};
        case frames::Check::kOk:
        case frames::Check::kRefused:
        case frames::Check::kWrongLength: break;
    }
    return {kMalformed, kWrongLength};
}

// A frame's IDm, and what follows it in a Polling answer (the PMm) or in a
// Read answer (the blocks), as the card's own bytes for the trace.
void RevealFrame(Port& port, const uint8_t* frame, size_t size) {
    // A frame is length byte, response code, then IDm; a Read answer adds status flag 1, status
    // flag 2 and a block count, so with an 8-byte IDm its blocks start at 2 + 8 + 3 = 13.
    constexpr size_t kIdmAt = 2;
    constexpr size_t kAfterIdm = kIdmAt + frames::kIdmSize;
    constexpr size_t kBlocksAt = kAfterIdm + 3;
    if (size < kAfterIdm) return;
    port.Reveal(Secret::kIdm, frame + kIdmAt, frames::kIdmSize);
    if (frame[1] == frames::kPollingAnswer && size >= kAfterIdm + frames::kPmmSize)
        port.Reveal(Secret::kPmm, frame + kAfterIdm, frames::kPmmSize);
    // Strictly greater, so a refusal ending at the block count reveals no block bytes.
    if (frame[1] == frames::kReadAnswer && size > kBlocksAt)
        port.Reveal(Secret::kBlockData, frame + kBlocksAt, size - kBlocksAt);
}

// The data of a storage-card answer that succeeded, whatever its size, as
// the card's blocks.
void RevealData(Port& port, const Answer& answer) {
    const apdu::Split split = apdu::SplitAnswer(answer.bytes, answer.size);
    // Only a 90 00 answer with a body; a bare status word reveals nothing.
    if (apdu::Success(split) && split.body > 0) port.Reveal(Secret::kBlockData, answer.bytes, split.body);
}

void Describe(char* text, size_t size, const char* name, const char* what, Error error) {
    Text(text, size).Add(name).Add(": ").Add(what).Add(" (").Number(error.first).Add(',').Number(error.second).Add(')');
}

}  // namespace

// Called by each Begin, so nothing learned about an earlier card carries over; selected_ -1
// matches no service code, so the first Select is always sent, and probed_ FF FF marks no specific
// system polled.
void Conversation::Reset() {
    dialect_ = Dialect::kNone;
    opened_ = Dialect::kNone;
    transmit_failed_ = false;
    max_blocks_ = frames::kFirstTry;
    multi_block_ = MultiBlock::kUntried;
    selected_ = -1;
    memset(pmm_, 0, sizeof pmm_);
    pass_through_ = PassThrough::kUntried;
    refusal_ = 0;
    raw_ = false;
    probed_[0] = probed_[1] = 0xFF;
}

// Sends an APDU. A transmit that fails leaves the connection standing (the
// error set, transmit_failed_ too) unless the card, the reader or the
// service went with it; an answer without even a status word means the
// reader broke the exchange off, as when the card leaves the field in the
// middle of it.
Outcome Conversation::Send(Port& port, const uint8_t* apdu, size_t size, Answer* answer) {
    *answer = port.Transmit(apdu, size);
    // No answer: only results Gone accepts mark the Outcome lost; any other failure keeps the
    // connection and sets transmit_failed_ so a caller reconnects before its next try.
    if (!answer->Answered()) {
        const Error error = Classify(answer->result);
        if (Gone(answer->result)) return {error, true};
        transmit_failed_ = true;
        return Failure(error);
    }
    // Only a zero-length answer counts as the card removed, and it marks the connection lost.
    if (answer->size == 0) return {{kCardRemoved, 0}, true};
    return kDone;
}

Outcome Conversation::Begin(Port& port, const char* reader_name, CardId* card, const uint8_t system_code[2]) {
    Reset();
    Error first_failure = {kNoError, 0};
    Error last_refusal = {kNoError, 0};
    const dialects::Order order = dialects::ProbeOrder(reader_name);
    for (const Dialect dialect : order.dialects) {
        probed_[0] = probed_[1] = 0xFF;
        const Probe probe = Try(port, dialect, system_code, card);
        char note[160];
        // The first dialect found wins; its opening stays in opened_ for End to close.
        if (probe.found == Found::kYes) {
            dialect_ = dialect;
            port.Note("dialect", dialects::Name(dialect));
            return kDone;
        }
        if (probe.found == Found::kLost) return {probe.error, true};
        Describe(note, sizeof note, dialects::Name(dialect),
                 probe.found == Found::kFailed ? "spoken, but no polling through it" : "not spoken", probe.error);
        port.Note("probe", note);
        // The first dialect that spoke but could not poll is kept over later ones; of the refusals
        // only the last is kept.
        if (probe.found == Found::kFailed && first_failure.first == kNoError) first_failure = probe.error;
        if (probe.found == Found::kNotSpoken) last_refusal = probe.error;
        // Before the next dialect: the sent opening is closed, a failed transmit is followed by a
        // Reconnect whose nonzero result ends everything as lost, and selected_ is cleared.
        const Outcome closed = Close(port);
        if (closed.lost) return closed;
        if (transmit_failed_) {
            transmit_failed_ = false;
            const uint32_t result = port.Reconnect();
            if (result != 0) return {Classify(result), true};
        }
        selected_ = -1;
    }
    // Precedence when nothing is found: a dialect that spoke but failed, then a refusal that was
    // itself a PC/SC failure, else kNoDialect.
    if (first_failure.first != kNoError) return Failure(first_failure);
    // No dialect was spoken. Where even the storage card's Get Data, which
    // every reader takes, failed in PC/SC itself, that says more.
    if (last_refusal.first == kPcscFailed) return Failure(last_refusal);
    return Failure(kNoDialect, 0);
}

// Sends the closing of the dialect whose opening was sent; its answer is
// not looked at, but the card may have left.
Outcome Conversation::Close(Port& port) {
    // Only an opening whose deciding step succeeded is closed; opened_ is cleared before sending,
    // so a second Close sends nothing.
    if (opened_ == Dialect::kNone) return kDone;
    const Unit& unit = dialects::UnitOf(opened_);
    opened_ = Dialect::kNone;
    if (unit.closing == nullptr) return kDone;
    Answer answer;
    const Outcome sent = Send(port, unit.closing->apdu, unit.closing->size, &answer);
    // The closing's answer and ordinary failures are ignored; only a lost connection is passed on.
    return sent.lost ? sent : kDone;
}

void Conversation::End(Port& port) {
    Close(port);
    dialect_ = Dialect::kNone;
}

// Sends the probe's polling for system_code through the unit.
Outcome Conversation::ProbePoll(Port& port, const Unit& unit, const uint8_t system_code[2], Answer* answer,
                                Reply* reply) {
    uint8_t frame[frames::kPollingSize];
    const size_t frame_size = frames::BuildPolling(system_code, 0, frame);
    uint8_t apdu[dialects::kMaxCommand];
    const Outcome sent = Send(port, apdu, unit.wrap(frame, frame_size, apdu, sizeof apdu), answer);
    if (sent.Ok()) *reply = unit.unwrap(answer->bytes, answer->size);
    return sent;
}

Conversation::Probe Conversation::Try(Port& port, Dialect dialect, const uint8_t system_code[2], CardId* card) {
    if (dialect == Dialect::kStorageCard) return ProbeStorageCard(port, card);
    const Unit& unit = dialects::UnitOf(dialect);
    Answer answer;
    // Opening steps by role: a kDecides step that fails means not spoken, and one that succeeds
    // records opened_; a failing kRequired step means spoken but failed; other steps' answers are
    // ignored. A transmit failure counts as not spoken only on a deciding step.
    for (size_t i = 0; i < unit.opening_steps; ++i) {
        const Step& step = unit.opening[i];
        const Outcome sent = Send(port, step.apdu, step.size, &answer);
        if (sent.lost) return {Found::kLost, sent.error};
        const bool decides = step.role == Step::Role::kDecides;
        if (!sent.Ok()) return {decides ? Found::kNotSpoken : Found::kFailed, sent.error};
        const Reply reply = unit.check_step(answer.bytes, answer.size);
        if (decides) {
            if (reply.status != Status::kOk) return {Found::kNotSpoken, reply.error};
            opened_ = dialect;
        } else if (step.role == Step::Role::kRequired && reply.status != Status::kOk) {
            return {Found::kFailed, reply.error};
        }
        if (step.pause_ms > 0) {
            char note[16];
            port.Note("pause", Text(note, sizeof note).Number(step.pause_ms).c_str());
            port.Pause(step.pause_ms);
        }
    }
    Reply reply = {};
    Outcome sent = ProbePoll(port, unit, frames::kAnySystem, &answer, &reply);
    const bool specific = system_code[0] != 0xFF || system_code[1] != 0xFF;
    // Only when that polling was silent and the caller asked for a specific system is a second
    // polling sent for it, with probed_ keeping that code.
    if (sent.Ok() && reply.status == Status::kSilent && specific) {
        // Silent to every system: a phone may answer the one asked for.
        port.Note("probe", "silent to FF FF: polling the system code asked for");
        sent = ProbePoll(port, unit, system_code, &answer, &reply);
        probed_[0] = system_code[0];
        probed_[1] = system_code[1];
    }
    if (sent.lost) return {Found::kLost, sent.error};
    // A transmit failure is a dialect failure only if an opening was accepted; otherwise the
    // reader is taken not to speak it.
    const bool opened = opened_ != Dialect::kNone;
    if (!sent.Ok()) return {opened ? Found::kFailed : Found::kNotSpoken, sent.error};
    // Without an opening, the answer's form tells whether the reader
    // speaks the dialect at all.
    if (!opened && !unit.recognized(answer.bytes, answer.size)) return {Found::kNotSpoken, reply.error};
    // From here the dialect is spoken: a bad reply or a malformed Polling answer is kFailed, and
    // the IDm and PMm are revealed before the check.
    if (reply.status != Status::kOk) return {Found::kFailed, reply.error};
    RevealFrame(port, reply.data, reply.size);
    const frames::Check check = frames::CheckPollingAnswer(reply.data, reply.size, card->idm, card->pmm);
    if (check != frames::Check::kOk) return {Found::kFailed, MalformedBy(check)};
    return {Found::kYes, {kNoError, 0}};
}

// Get Data of the IDm is the storage card's polling: answered with 8
// bytes, the reader speaks it. Sony's reader then gives the PMm through
// Get Data with P1 = 01; a PMm that is not 8 bytes and 90 00 is reported
// as eight zero bytes.
Conversation::Probe Conversation::ProbeStorageCard(Port& port, CardId* card) {
    const Outcome polled = GetIdm(port, card);
    if (polled.lost) return {Found::kLost, polled.error};
    // A malformed Get Data answer shows the reader speaks it, so the probe failed; any other
    // failure counts as not spoken.
    if (!polled.Ok())
        return {polled.error.first == kMalformed ? Found::kFailed : Found::kNotSpoken, polled.error};
    uint8_t apdu[dialects::kMaxCommand];
    Answer answer;
    const Outcome sent = Send(port, apdu, dialects::storage_card::GetPmm(apdu), &answer);
    if (sent.lost) return {Found::kLost, sent.error};
    memset(pmm_, 0, sizeof pmm_);
    // A failed Get PMm transmit does not fail the probe: the reader is reconnected at once, and
    // the PMm stays eight zero bytes.
    if (!sent.Ok()) {
        transmit_failed_ = false;
        const uint32_t result = port.Reconnect();
        if (result != 0) return {Found::kLost, Classify(result)};
    } else {
        const Reply pmm = dialects::storage_card::CheckData(answer.bytes, answer.size, frames::kPmmSize);
        if (pmm.status == Status::kOk) {
            port.Reveal(Secret::kPmm, pmm.data, pmm.size);
            memcpy(pmm_, pmm.data, sizeof pmm_);
        }
    }
    memcpy(card->pmm, pmm_, sizeof pmm_);
    return {Found::kYes, {kNoError, 0}};
}

// A transmit failure passes on as is, lost or not; an unsuccessful or wrong-sized answer is a
// plain failure; only then is the IDm revealed and copied.
Outcome Conversation::GetIdm(Port& port, CardId* card) {
    uint8_t apdu[dialects::kMaxCommand];
    Answer answer;
    const Outcome sent = Send(port, apdu, dialects::storage_card::GetIdm(apdu), &answer);
    if (!sent.Ok()) return sent;
    const Reply reply = dialects::storage_card::CheckData(answer.bytes, answer.size, frames::kIdmSize);
    if (reply.status != Status::kOk) return Failure(reply.error);
    port.Reveal(Secret::kIdm, reply.data, reply.size);
    memcpy(card->idm, reply.data, frames::kIdmSize);
    return kDone;
}

// kDone only means an answer came; callers still check reply->status.
Outcome Conversation::Exchange(Port& port, const uint8_t* frame, size_t size, Reply* reply, Answer* answer) {
    // A storage-card reader carries frames only through its pass-through.
    const Unit& unit = dialects::UnitOf(dialect_);
    uint8_t apdu[dialects::kMaxCommand];
    const size_t apdu_size = Through() ? dialects::storage_card::PassThrough(frame, size, apdu, sizeof apdu)
                                       : unit.wrap(frame, size, apdu, sizeof apdu);
    // A wrapping of size 0 means the frame did not fit an APDU.
    if (apdu_size == 0) return Failure(kBadRequest, kBlockCount);
    const Outcome sent = Send(port, apdu, apdu_size, answer);
    if (!sent.Ok()) return sent;
    *reply = Through() ? dialects::storage_card::UnwrapPassThrough(answer->bytes, answer->size)
                       : unit.unwrap(answer->bytes, answer->size);
    if (reply->status == Status::kOk) RevealFrame(port, reply->data, reply->size);
    return kDone;
}

Outcome Conversation::Poll(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card) {
    if (dialect_ == Dialect::kNone) return Failure(kOutOfOrder, kNotPolled);
    if (dialect_ != Dialect::kStorageCard) return PollFrames(port, system_code, time_slot, card);
    // The reader polls by itself, for the card's default system.
    if (system_code[0] != 0xFF || system_code[1] != 0xFF) return PollThrough(port, system_code, time_slot, card);
    const Outcome polled = GetIdm(port, card);
    if (!polled.Ok()) return polled;
    memcpy(card->pmm, pmm_, sizeof pmm_);
    raw_ = false;
    return kDone;
}

// A polling of a system code through a storage-card reader's pass-through.
Outcome Conversation::PollThrough(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card) {
    if (pass_through_ == PassThrough::kRefused) return Failure(kNoSystemPolling, refusal_);
    const Outcome polled = PollFrames(port, system_code, time_slot, card);
    if (polled.lost) return polled;
    // A polling carried through the pass-through sets raw_, routing this card's reads through
    // ReadFrames too.
    if (polled.Ok()) {
        if (pass_through_ == PassThrough::kUntried) port.Note("pass-through", "taken: raw frames for this card");
        pass_through_ = PassThrough::kWorks;
        raw_ = true;
        return polled;
    }
    // Once it has carried a polling, a failure is the card's or the
    // reader's own, as in any dialect.
    if (pass_through_ == PassThrough::kWorks) return polled;
    // A failed transmit on an untried pass-through is followed by a Reconnect, after which the
    // selected service is forgotten.
    if (transmit_failed_) {
        transmit_failed_ = false;
        const uint32_t result = port.Reconnect();
        if (result != 0) return {Classify(result), true};
        selected_ = -1;
    }
    // 90 00 alone says nothing of whether the reader passed the frame on.
    if (polled.error.first == kCardSilent) return Failure(kNoSystemPolling, 0);
    // A silent card, returned just above, leaves the pass-through untried so a later polling tries
    // again; any other failure marks it refused, with refusal_ keeping the reader's refusal detail
    // or 0.
    pass_through_ = PassThrough::kRefused;
    refusal_ = polled.error.first == kReaderRefused ? polled.error.second : 0;
    port.Note("pass-through", "refused: no polling of a system code on this connection");
    return Failure(kNoSystemPolling, refusal_);
}

Outcome Conversation::PollFrames(Port& port, const uint8_t system_code[2], uint8_t time_slot, CardId* card) {
    uint8_t frame[frames::kPollingSize];
    const size_t size = frames::BuildPolling(system_code, time_slot, frame);
    Reply reply = {};
    Answer answer;
    const Outcome exchanged = Exchange(port, frame, size, &reply, &answer);
    if (!exchanged.Ok()) return exchanged;
    if (reply.status != Status::kOk) return Failure(reply.error);
    // Checked into a local CardId, so card changes only when the whole answer is valid.
    CardId got = {};
    const frames::Check check = frames::CheckPollingAnswer(reply.data, reply.size, got.idm, got.pmm);
    if (check != frames::Check::kOk) return Failure(MalformedBy(check));
    *card = got;
    return kDone;
}

Outcome Conversation::Read(Port& port, const ReadJob& job, ReadProgress* progress) {
    progress->done = 0;
    progress->flags[0] = progress->flags[1] = 0xFF;
    if (dialect_ == Dialect::kNone) return Failure(kOutOfOrder, kNotPolled);
    // A storage-card reader reads through Select and Read Binary unless its last polling went
    // through the pass-through.
    if (dialect_ == Dialect::kStorageCard && !raw_) return ReadStorageCard(port, job, progress);
    return ReadFrames(port, job, progress);
}

Outcome Conversation::ReadFrames(Port& port, const ReadJob& job, ReadProgress* progress) {
    size_t at = 0;
    while (progress->done < job.block_count) {
        const uint8_t left = static_cast<uint8_t>(job.block_count - progress->done);
        // Each frame asks for at most max_blocks_, which starts at frames::kFirstTry at Begin and
        // is lowered through frames::Smaller when the frame, reader or card balks.
        const uint8_t asked = left < max_blocks_ ? left : max_blocks_;
        size_t chunk = 0;
        for (uint8_t i = 0; i < asked; ++i) chunk += frames::ElementSize(job.elements + at + chunk);
        uint8_t frame[frames::kMaxFrame];
        const size_t size = frames::BuildRead(job.idm, job.service_count, job.service_codes, asked, job.elements + at,
                                              chunk, frame, sizeof frame);
        if (size == 0) {
            // Too many services and blocks for one frame: fewer blocks.
            if (asked == 1) return Failure(kBadRequest, kServiceCount);
            max_blocks_ = frames::Smaller(asked);
            continue;
        }
        Reply reply = {};
        Answer answer;
        const Outcome exchanged = Exchange(port, frame, size, &reply, &answer);
        if (!exchanged.Ok()) return exchanged;
        // Silence to a multi-block read is taken as too many blocks: the limit is lowered and the
        // same chunk retried, since done and at are unchanged.
        if (reply.status == Status::kSilent && asked > 1) {
            max_blocks_ = frames::Smaller(asked);
            continue;
        }
        if (reply.status != Status::kOk) return Failure(reply.error);
        frames::ReadAnswer read = {};
        const frames::Check check = frames::CheckReadAnswer(reply.data, reply.size, job.idm, asked, &read);
        if (check == frames::Check::kRefused) {
            // A kTooManyBlocks refusal is retried the same way; any other refusal hands its status
            // flags back through progress.
            if (read.status_flag_2 == frames::kTooManyBlocks && asked > 1) {
                max_blocks_ = frames::Smaller(asked);
                continue;
            }
            progress->flags[0] = read.status_flag_1;
            progress->flags[1] = read.status_flag_2;
            return Failure(kCardRefused, read.status_flag_2);
        }
        if (check != frames::Check::kOk) return Failure(MalformedBy(check));
        // Blocks are appended in order: with done 4 and 16-byte blocks, a chunk of 3 fills bytes
        // 64 to 111.
        memcpy(progress->blocks + frames::kBlockSize * progress->done, read.blocks, frames::kBlockSize * asked);
        progress->done = static_cast<uint8_t>(progress->done + asked);
        at += chunk;
    }
    return kDone;
}

Outcome Conversation::Select(Port& port, const uint8_t service_code[2]) {
    // Little-endian: bytes 0F 09 make 0x090F; a repeat of the selected service sends nothing.
    const int32_t code = service_code[0] | service_code[1] << 8;
    if (code == selected_) return kDone;
    uint8_t apdu[dialects::kMaxCommand];
    Answer answer;
    const Outcome sent = Send(port, apdu, dialects::storage_card::SelectService(service_code, apdu), &answer);
    if (!sent.Ok()) return sent;
    const Reply reply = dialects::storage_card::CheckData(answer.bytes, answer.size, 0);
    if (reply.status != Status::kOk) return Failure(reply.error);
    selected_ = code;
    return kDone;
}

// The reader reads the card it polled, which the session has made sure is
// the one asked for.
Outcome Conversation::ReadStorageCard(Port& port, const ReadJob& job, ReadProgress* progress) {
    size_t at = 0;
    uint8_t apdu[dialects::kMaxCommand];
    Answer answer;
    while (progress->done < job.block_count) {
        // The run of blocks of one service from here, at most a Read
        // Binary's worth.
        const int service = job.elements[at] & 0x0F;
        // Low four bits of an element's first byte name the service; with bit 7 set the element is
        // two bytes with a one-byte block number, else three with a little-endian one: 80 05 is
        // block 5, 01 34 12 service 1, block 0x1234.
        uint16_t numbers[dialects::storage_card::kMaxBlocks];
        size_t sizes = 0;
        uint8_t run = 0;
        // The run stops at kMaxBlocks, at the job's last block, or at an element of another
        // service.
        while (run < dialects::storage_card::kMaxBlocks && progress->done + run < job.block_count) {
            const uint8_t* element = job.elements + at + sizes;
            if ((element[0] & 0x0F) != service) break;
            numbers[run++] =
                static_cast<uint16_t>((element[0] & 0x80) ? element[1] : (element[1] | element[2] << 8));
            sizes += frames::ElementSize(element);
        }
        const Outcome selected = Select(port, job.service_codes + size_t{2} * static_cast<size_t>(service));
        if (!selected.Ok()) return selected;
        uint8_t* into = progress->blocks + frames::kBlockSize * progress->done;
        // Multi-block Read Binary is tried for runs over one block until refused; a success reads
        // the whole run at once.
        if (run > 1 && multi_block_ != MultiBlock::kRefused) {
            const Outcome sent = Send(port, apdu, dialects::storage_card::ReadBinaryBlocks(numbers, run, apdu), &answer);
            if (sent.lost) return sent;
            Reply reply = {};
            if (sent.Ok()) {
                RevealData(port, answer);
                reply = dialects::storage_card::CheckData(answer.bytes, answer.size, frames::kBlockSize * run);
            }
            if (sent.Ok() && reply.status == Status::kOk) {
                multi_block_ = MultiBlock::kWorks;
                memcpy(into, reply.data, frames::kBlockSize * run);
                progress->done = static_cast<uint8_t>(progress->done + run);
                at += sizes;
                continue;
            }
            // Refused, in whatever way: one block a command from now on.
            multi_block_ = MultiBlock::kRefused;
            port.Note("multi-block", "refused: one block a command on this connection");
            // The run is retried from the same element one block at a time, since done and at did
            // not move; a failed transmit first costs a Reconnect and a fresh Select.
            if (!sent.Ok()) {
                transmit_failed_ = false;
                const uint32_t result = port.Reconnect();
                if (result != 0) return {Classify(result), true};
                selected_ = -1;
            }
            continue;
        }
        // A single Read Binary carries a one-byte block number, so a larger number is a bad
        // request.
        if (numbers[0] > 0xFF) return Failure(kBadRequest, kBlockNumber);
        const Outcome sent = Send(port, apdu, dialects::storage_card::ReadBinary(static_cast<uint8_t>(numbers[0]), apdu),
                                  &answer);
        if (!sent.Ok()) return sent;
        RevealData(port, answer);
        const Reply reply = dialects::storage_card::CheckData(answer.bytes, answer.size, frames::kBlockSize);
        if (reply.status != Status::kOk) return Failure(reply.error);
        memcpy(into, reply.data, frames::kBlockSize);
        progress->done = static_cast<uint8_t>(progress->done + 1);
        // Only one element is consumed; the rest of the run is gathered again, and Select sends
        // nothing for the same service.
        at += frames::ElementSize(job.elements + at);
    }
    return kDone;
}

}  // namespace pcsc
