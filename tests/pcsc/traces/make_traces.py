#!/usr/bin/python3
"""Writes this folder's reader traces: what six real readers would give while
Pelkart reads the sample card through the PC/SC reader library, written from
the readers' documented command forms (../../../../shared/pcsc-readers.md,
and the forms listed in README.md here) and the card image
(sim/sample-card.txt).  Nothing here runs the library.

    make_traces.py [<folder>]      (default: this script's folder)

The scenario, the same for every reader: FelicaRWOpen, FelicaIDm,
FelicaSuicaBalance, FelicaSuicaRecordAll, FelicaRWClose in connected mode.
The milliseconds are illustrative (a few ms an APDU, more for long frames,
the pauses the library takes); the player does not read them.
"""
import pathlib
import sys
from functools import reduce

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[2]
SAMPLE = ROOT / "sim/sample-card.txt"

BALANCE, HISTORY = 0x008B, 0x090F
STORAGE_ATR = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"
ACR122_ATR = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 F0 11 00 00 00 00 8A"
OK = b"\x90\x00"
SESSION_OK = bytes.fromhex("C0 03 00 90 00 90 00")


def h(text):
    return bytes.fromhex(text)


def hexline(data):
    return data.hex(" ").upper()


def check_tck(atr):
    """An ATR with TCK: the XOR of every byte after 3B is zero."""
    assert reduce(lambda a, b: a ^ b, h(atr)[1:]) == 0, f"TCK wrong in {atr}"
    return h(atr)


class Card:
    """The sample card image: IDm, PMm, the blocks of each service."""

    def __init__(self, path):
        self.services = {}
        for line in pathlib.Path(path).read_text().splitlines():
            words = line.split("#")[0].split()
            if not words:
                continue
            if words[0] == "idm":
                self.idm = h(words[1])
            elif words[0] == "pmm":
                self.pmm = h(words[1])
            elif words[0] == "service":
                blocks = self.services.setdefault(int(words[1], 16), [])
            elif words[0] == "block":
                blocks.append(h(words[1]))


# FeliCa frames, each with its own length byte first.

def frame(body):
    return bytes([len(body) + 1]) + body


def polling():
    return h("06 00 FF FF 00 00")


def polling_answer(card):
    return frame(b"\x01" + card.idm + card.pmm)


def read(card, service, blocks):
    elements = b"".join(bytes([0x80, block]) for block in blocks)
    return frame(b"\x06" + card.idm + b"\x01" + service.to_bytes(2, "little") + bytes([len(blocks)]) + elements)


def read_answer(card, service, blocks):
    data = b"".join(card.services[service][block] for block in blocks)
    return frame(b"\x07" + card.idm + b"\x00\x00" + bytes([len(blocks)]) + data)


def read_refused(card, flag2):
    return frame(b"\x07" + card.idm + bytes([0x01, flag2]))


def ber_length(size):
    return bytes([size]) if size < 128 else bytes([0x81, size])


class Trace:
    """The lines of one trace, with the library's clock."""

    def __init__(self, header):
        self.lines = [f"# {line}" if line else "#" for line in header]
        self.ms = 0

    def event(self, event, text=""):
        self.lines.append(f"{self.ms} {event} {text}".rstrip())

    def note(self, text):
        self.lines.extend(f"# {line}" for line in text.splitlines())

    def exchange(self, command, answer, ms):
        self.ms += 1
        self.event(">", hexline(command))
        self.ms += ms
        self.event("<", hexline(answer))

    def pause(self, ms):
        self.event("pause", str(ms))
        self.ms += ms

    def text(self):
        return "\n".join(self.lines) + "\n"


# The dialects: what each sends for a FeliCa frame and what the reader answers.

class RawFrames:
    """A reader that takes the card's own frames: the library polls and reads
    through it, a Read of 12 blocks first (8, then 4, where the card answers
    01 A2)."""

    def __init__(self, card, ms_per_exchange, takes=12):
        self.card = card
        self.ms = ms_per_exchange
        self.takes = takes            # the most blocks the card's chip reads in one Read

    def frame(self, trace, request, answer):
        for command, reply in self.wrap(request, answer):
            trace.exchange(command, reply, self.ms + len(reply) // 40)

    def poll(self, trace):
        self.frame(trace, polling(), polling_answer(self.card))

    def open(self, trace):
        self.poll(trace)

    def read_service(self, trace, service, count):
        first, size = 0, 12
        while first < count:
            blocks = list(range(first, min(count, first + size)))
            if len(blocks) > self.takes:
                self.frame(trace, read(self.card, service, blocks), read_refused(self.card, 0xA2))
                size = {12: 8, 8: 4}[size]
                continue
            self.frame(trace, read(self.card, service, blocks), read_answer(self.card, service, blocks))
            first += len(blocks)

    def close(self, trace):
        pass


class Transparent(RawFrames):
    name = "transparent"

    def __init__(self, card, ms_per_exchange, response_objects):
        super().__init__(card, ms_per_exchange)
        self.response_objects = response_objects

    def wrap(self, request, answer):
        # The timer (100 ms, low byte first) in every exchange, then the frame.
        data = h("5F 46 04 A0 86 01 00") + b"\x95" + ber_length(len(request)) + request
        command = h("FF C2 00 01") + bytes([len(data)]) + data
        reply = h("C0 03 00 90 00")
        if self.response_objects:
            reply += h("92 01 00 96 02 00 00")
        reply += b"\x97" + ber_length(len(answer)) + answer + OK
        return [(command, reply)]

    def session(self, trace, tlv, ms):
        trace.exchange(h("FF C2 00 00 02") + h(tlv), SESSION_OK, ms)

    def open(self, trace):
        self.session(trace, "81 00", 3)
        self.session(trace, "83 00", 2)
        trace.pause(30)
        self.session(trace, "84 00", 2)
        trace.pause(30)
        trace.exchange(h("FF C2 00 02 04 8F 02 03 00"), SESSION_OK, 3)
        self.poll(trace)

    def close(self, trace):
        self.session(trace, "82 00", 3)


class Direct(RawFrames):
    name = "direct"

    def wrap(self, request, answer):
        return [(h("FF 00 00 00") + bytes([len(request)]) + request, answer + OK)]


class Pn532(RawFrames):
    name = "pn532"

    def __init__(self, card, ms_per_exchange, get_response):
        super().__init__(card, ms_per_exchange)
        self.get_response = get_response

    def wrap(self, request, answer):
        data = h("D4 40 01") + request
        command = h("FF 00 00 00") + bytes([len(data)]) + data
        reply = h("D5 41 00") + answer
        if not self.get_response:
            return [(command, reply + OK)]
        # Firmware 1.x: 61 <n>, the data then to Get Response of n bytes.
        return [(command, bytes([0x61, len(reply)])), (h("FF C0 00 00") + bytes([len(reply)]), reply + OK)]


class StorageCard:
    """Sony's storage-card commands: the reader polls and reads the card itself."""

    name = "storage card"

    def __init__(self, card, ms_per_exchange, multi_block, refusal=None):
        self.card = card
        self.ms = ms_per_exchange
        self.multi_block = multi_block
        self.refusal = refusal        # the status word of a refused multi-block Read Binary
        self.multi_tried = False

    def poll(self, trace):
        trace.exchange(h("FF CA 00 00 00"), self.card.idm + OK, self.ms)

    def open(self, trace):
        self.poll(trace)
        trace.exchange(h("FF CA 01 00 00"), self.card.pmm + OK, self.ms)

    def single(self, trace, service, block):
        trace.exchange(bytes([0xFF, 0xB0, 0x00, block, 0x00]), self.card.services[service][block] + OK, self.ms + 2)

    def read_service(self, trace, service, count):
        trace.exchange(h("FF A4 00 01 02") + service.to_bytes(2, "little"), OK, self.ms)
        if count == 1 or (self.multi_tried and not self.multi_block):
            for block in range(count):
                self.single(trace, service, block)
            return
        # Sony's multi-block form, tried once a connection.
        self.multi_tried = True
        first = 0
        while first < count:
            blocks = list(range(first, min(count, first + 12)))
            n = len(blocks)
            command = (bytes([0xFF, 0xB0, 0x80, n, 3 * n]) + b"".join(bytes([0, b, 0]) for b in blocks)
                       + bytes([16 * n % 256]))
            if not self.multi_block:
                trace.exchange(command, self.refusal, self.ms)
                for block in range(count):
                    self.single(trace, service, block)
                return
            data = b"".join(self.card.services[service][b] for b in blocks)
            trace.exchange(command, data + OK, self.ms + 4 * n)
            first += n

    def close(self, trace):
        pass


def scenario(trace, dialect, connected_name, atr):
    def operation(name, body):
        trace.ms += 1
        trace.event("call", name)
        body()
        trace.ms += 1
        trace.event("return", "ok")

    def first_polling():
        trace.event("looked at", f"{connected_name}: a card")
        trace.ms += 5
        trace.event("connect", connected_name)
        trace.event("atr", hexline(check_tck(atr)))
        trace.event("probe", dialect.name)
        dialect.open(trace)
        trace.event("dialect", dialect.name)

    def close():
        dialect.close(trace)
        trace.event("disconnect")

    operation("initialize_library", lambda: None)
    operation("open_reader_writer_auto", lambda: None)
    operation("polling_and_get_card_information", first_polling)
    operation("polling_and_get_card_information", lambda: dialect.poll(trace))
    operation("polling_and_read_service_without_encryption",
              lambda: dialect.read_service(trace, BALANCE, 1))
    operation("polling_and_get_card_information", lambda: dialect.poll(trace))
    operation("polling_and_read_service_without_encryption",
              lambda: dialect.read_service(trace, HISTORY, 20))
    operation("close_reader_writer", close)


COMMON = [
    "Written by hand from the reader's documented command forms, not recorded",
    "from the library (see README.md); the card is sim/sample-card.txt.",
    "Scenario: FelicaRWOpen, FelicaIDm, FelicaSuicaBalance,",
    "FelicaSuicaRecordAll, FelicaRWClose, in connected mode.",
]


def fixtures(card):
    """(file name, header lines, dialect, reader name as PC/SC gives it, ATR)."""
    return [
        ("rcs300-ccid.trace", [
            "Sony RC-S300 (PaSoRi 4.0) through Linux's CCID driver, as pcscd names it.",
            "PC/SC's transparent exchange: a session, the RF field off and on once",
            "(measured on an RC-S300: needed before the first exchange), the switch",
            "to FeliCa, then every frame with the 100 ms timer object first (the",
            "RC-S300 refuses an exchange without it).  The reader answers the 92 and",
            "96 objects before 97.  92 01 00: the documents give the object but not",
            "its value; 00 (every bit of the last byte valid) is the plainest.",
            "The sample card's chip reads 12 blocks in one Read.",
        ], Transparent(card, 5, response_objects=True), "SONY FeliCa RC-S300/P 00 00", STORAGE_ATR),
        ("acr1252u.trace", [
            "ACS ACR1252U on Windows (ACS's driver): direct transmit, FF 00 00 00",
            "with the card's frame, answered with the card's frame and 90 00 (ACS's",
            "manual and a real ACR1252 trace).  The name says ACS: direct transmit",
            "is tried first and found at once.",
            "The card here is the sample card's data on an older chip that reads",
            "at most 8 blocks a Read: the 12-block Read is answered with status",
            "flags 01 A2, then 8, 8 and 4 blocks are read.",
        ], Direct(card, 8, takes=8), "ACS ACR1252 1S CL Reader PICC 0", STORAGE_ATR),
        ("acr122u.trace", [
            "ACS ACR122U on Windows: the PN532's data exchange with target 1",
            "(D4 40 01) inside FF 00 00 00, answered D5 41 00 <frame> 90 00",
            "(ACS's API manual).  The ATR is the older form, 03 F0 11 (212 kbps),",
            "TCK 8A checked: the XOR of every byte after 3B is zero.",
            "The sample card's chip reads 12 blocks in one Read.",
        ], Pn532(card, 20, get_response=False), "ACS ACR122U PICC Interface 0", ACR122_ATR),
        ("acr122u-fw1.trace", [
            "ACS ACR122U with firmware 1.x on Windows: as acr122u.trace, but every",
            "answer with data comes as 61 <n>, the data then to Get Response",
            "FF C0 00 00 <n> (ACS's API manual).  n counts D5 41 00 and the frame.",
            "The sample card's chip reads 12 blocks in one Read.",
        ], Pn532(card, 20, get_response=True), "ACS ACR122U PICC Interface 0", ACR122_ATR),
        ("rcs380-sony.trace", [
            "Sony RC-S380 (PaSoRi 3.0) through Sony's PC/SC driver on Windows:",
            "storage-card commands alone (Sony's SDK samples, Windows traces).  Get",
            "Data gives the IDm (the polling) and, with P1 = 01, the PMm once; Select",
            "File of the service, then Read Binary: one block (FF B0 00 <block> 00)",
            "for the balance, and Sony's multi-block form for the history, 12 blocks",
            "then 8, each answered with 16 bytes a block and 90 00.  Le is 16n",
            "mod 256, the bytes asked for.",
        ], StorageCard(card, 6, multi_block=True), "Sony FeliCa Port/PaSoRi 3.0 0", STORAGE_ATR),
        ("rcs380-sony-single-block.trace", [
            "The RC-S380 through Sony's driver as rcs380-sony.trace, on a reader that",
            "refuses the multi-block Read Binary: the history's first multi-block",
            "Read Binary is answered 6A 81, then the twenty blocks are read one",
            "Read Binary each.  6A 81 (function not supported) is the status the",
            "readers' documents give for a command form a reader does not take;",
            "nothing public shows what Sony's driver answers here.",
        ], StorageCard(card, 6, multi_block=False, refusal=h("6A 81")), "Sony FeliCa Port/PaSoRi 3.0 0",
            STORAGE_ATR),
    ]


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE
    card = Card(SAMPLE)
    for name, header, dialect, connected_name, atr in fixtures(card):
        trace = Trace(["Pelkart PC/SC reader library trace"] + [""] + header + [""] + COMMON)
        scenario(trace, dialect, connected_name, atr)
        (folder / name).write_text(trace.text())


if __name__ == "__main__":
    main()
