#!/usr/bin/python3
"""Writes the seed inputs of the PC/SC library's fuzz target (fuzz/pcsc_fuzz.cpp)
into fuzz/pcsc_corpus/: a well-formed answer of each dialect for the parsers,
and for the whole road a reading in each dialect, every answer as a reader
gives it. The fuzzer starts from these and changes them.

    make_pcsc_corpus.py [<folder>]
"""
import pathlib
import sys

IDM = bytes.fromhex("0101012EA40B3C7E")
PMM = bytes.fromhex("100B4B428485D0FF")
OK = b"\x90\x00"
POLLING_ANSWER = b"\x12\x01" + IDM + PMM


def read_answer(blocks):
    frame = b"\x07" + IDM + b"\x00\x00" + bytes([blocks]) + bytes(range(16)) * blocks
    return bytes([len(frame) + 1]) + frame


def transparent(frame):
    return b"\xC0\x03\x00\x90\x00\x97" + bytes([len(frame)]) + frame + OK


def transparent_measured(frame):
    """As the RC-S300 answers: the 92 and 96 objects before the frame."""
    return b"\xC0\x03\x00\x90\x00\x92\x01\x00\x96\x02\x00\x00\x97" + bytes([len(frame)]) + frame + OK


def pn532(frame):
    return b"\xD5\x41\x00" + frame + OK


# Parsers: an even first byte, then one answer.
PARSERS = {
    "parse-transparent-polling": transparent(POLLING_ANSWER),
    "parse-transparent-read": transparent(read_answer(3)),
    "parse-transparent-silent": b"\xC0\x03\x02\x64\x01" + OK,
    "parse-transparent-measured": transparent_measured(read_answer(2)),
    "parse-transparent-refused": b"\xC0\x03\x01\x6A\x81" + OK,
    "parse-transparent-damaged": b"\xC0\x03\x00\x90\x00\x96\x02\x01\x00\x97\x12" + POLLING_ANSWER + OK,
    "parse-direct-polling": POLLING_ANSWER + OK,
    "parse-direct-read": read_answer(1) + OK,
    "parse-pn532-polling": pn532(POLLING_ANSWER),
    "parse-pn532-read": pn532(read_answer(2)),
    "parse-session": b"\xC0\x03\x00\x90\x00" + OK,
    "parse-storage-idm": IDM + OK,
    "parse-storage-block": bytes(range(16)) + OK,
    "parse-pass-through-read": read_answer(2) + OK,
    "parse-pass-through-silent": OK,
}

# The whole road: an odd first byte, the readers' layout (bits 0-1 reader 0's
# card, 1 a FeliCa card; bits 4-5 its name: 0 of no known family, 1 a PaSoRi,
# 2 an ACR122U, 3 an ACR1252), then operations (0 initialize, 1 open, 2 poll, 3 read blocks, 4 read
# service, 5 close, 6 dispose, 7 last error; a polling's bits 3-4 its system code: FFFF, 0003, FE00,
# 88B4) with the answers to the APDUs
# each sends: a byte choosing success (not a multiple of 8), a length, bytes.
SUCCESS = 1


def answer(data):
    return bytes([SUCCESS, len(data)]) + data


def failure(index):
    """The index-th PC/SC failure of the target's list (5: SCARD_E_NOT_TRANSACTED)."""
    return bytes([index * 8])


def start(name=0):
    """The first byte, the layout (a FeliCa card on reader 0, named name), initialize, open."""
    return bytes([0x01, 0x01 | name << 4, 0x00, 0x01])


START = start()
SESSION_OK = answer(b"\xC0\x03\x00\x90\x00" + OK)
# Start the session, RF off, RF on, switch to FeliCa.
OPENING = SESSION_OK * 4


def get_response(data):
    """An old ACR122U's answer: 61 <n>, then data and 90 00 to Get Response."""
    return answer(bytes([0x61, len(data)])) + answer(data + OK)


ROADS = {
    "road-transparent": bytes(START) + b"\x02" + OPENING + answer(transparent(POLLING_ANSWER))
    + b"\x04\x02" + answer(transparent(read_answer(3))) + b"\x05" + SESSION_OK + b"\x06",
    "road-rcs300": bytes(START) + b"\x02" + OPENING + answer(transparent_measured(POLLING_ANSWER))
    + b"\x04\x02" + answer(transparent_measured(read_answer(3))) + b"\x05" + SESSION_OK + b"\x06",
    # A session that carries no FeliCa, ended; PN532 refused; direct transmit.
    "road-session-then-direct": bytes(START) + b"\x02" + OPENING + answer(b"\xC0\x03\x02\x6A\x81" + OK)
    + SESSION_OK + answer(b"\x6A\x81") + answer(POLLING_ANSWER + OK) + b"\x04\x00" + answer(read_answer(1) + OK)
    + b"\x05\x06",
    "road-pasori-multi-block": start(1) + b"\x02" + answer(IDM + OK) + answer(PMM + OK) + b"\x04\x13"
    + answer(OK) + answer(bytes(range(16)) * 12 + OK) + answer(bytes(range(16)) * 8 + OK)
    + b"\x05\x06",
    "road-acr122u-old": start(2) + b"\x02" + get_response(b"\xD5\x41\x00" + POLLING_ANSWER) + b"\x04\x00"
    + get_response(b"\xD5\x41\x00" + read_answer(1)) + b"\x05\x06",
    "road-direct": bytes(START) + b"\x02" + answer(b"\x6A\x81") + answer(b"\x63\x00")
    + answer(POLLING_ANSWER + OK) + b"\x03\x00" + answer(read_answer(1) + OK) + b"\x07\x05\x06",
    "road-pn532": bytes(START) + b"\x02" + answer(b"\x6A\x81") + answer(pn532(POLLING_ANSWER))
    + b"\x04\x04" + answer(pn532(b"\x0C\x07" + IDM + b"\x01\xA2")) + answer(pn532(read_answer(4)))
    + answer(pn532(read_answer(1)))
    + b"\x05\x06",
    # A PaSoRi polled for 88B4 through its pass-through: taken, a card whose
    # IDm is the one the target reads (01 x 8), one block read through it;
    # then, on a card refused it, a second polling of a code that asks
    # nothing, and one of every system.
    "road-pasori-pass-through": start(1) + b"\x02" + answer(IDM + OK) + answer(PMM + OK) + b"\x1A"
    + answer(b"\x12\x01" + b"\x01" * 8 + PMM + OK) + b"\x03\x00"
    + answer(b"\x1D\x07" + b"\x01" * 8 + b"\x00\x00\x01" + bytes(range(16)) + OK) + b"\x05\x06",
    "road-pasori-pass-through-refused": start(1) + b"\x1A" + answer(IDM + OK) + answer(PMM + OK)
    + answer(b"\x6A\x81") + b"\x1A\x02" + answer(IDM + OK) + b"\x05\x06",
    "road-sony": bytes(START) + b"\x02" + failure(5) + answer(b"\x6A\x81") + answer(b"\x6A\x81")
    + answer(IDM + OK) + answer(PMM + OK) + b"\x04\x01" + answer(OK) + answer(bytes(range(16)) + OK)
    + answer(bytes(range(16)) + OK) + b"\x05\x06",
}


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "pcsc_corpus")
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in PARSERS.items():
        (folder / name).write_bytes(b"\x00" + data)
    for name, data in ROADS.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
