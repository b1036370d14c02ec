#!/usr/bin/python3
"""A virtual contactless reader holding a FeliCa card, for pcscd's vpcd driver.

vpcd (vsmartcard) listens on one TCP port a slot; whatever connects to the port
is the card, and closing the socket takes it away.  This module connects to
those ports and plays both sides at once: the reader in front of the card (one
of four dialects of pseudo-APDUs) and the card itself (a FeliCa card built from
the simulator's card-image text).

Layers, from the bottom:

  FelicaCard        the card: answers FeliCa frames (length byte first) with its
                    answer frame, or None for silence.  No sockets, no threads.
  MultiSystemCard   a card of several systems, each a FelicaCard with its own
                    IDm (a phone: silent to a polling of FF FF).
  ContactCard,      cards that are not FeliCa; they answer every APDU with
  OtherContactless  6D 00 and keep what they were sent in `received`.
  Replay            a trace of the PC/SC library played back as a card (see
                    below): the trace's APDUs are the only ones it takes.
  Reader            the reader of one slot: one APDU in, one response APDU out
                    (Reader.transmit), with the dialect, the reader's options,
                    the session state and the faults a test planted.  No
                    sockets, no threads.
  VirtualReader     the sockets: one connection and one daemon thread a slot,
                    speaking vpcd's framing (2-byte big-endian length, payload).

Dialects (Reader.dialect).  Every one answers Get Data FF CA 00 00 00 with the
IDm and 90 00; whatever a dialect does not list is answered 6A 81 and never
reaches the card; an APDU whose Lc disagrees with its size gets 67 00.

  "sony"         Sony PaSoRi behind Sony's driver: storage-card commands only.
                 FF CA 01 00 00 PMm (6A 81 with pmm_get_data=False);
                 FF A4 00 01 02 <service, low byte first> 90 00 or 6A 82;
                 FF B0 <block hi> <block lo> 00: 16 bytes of the selected
                 service (the reader sends the card a one-block Read); 6A 82
                 beyond the service, 69 86 with nothing selected, 64 01 when
                 the card is silent.  A Le other than 00 or the data's size
                 gets 6C <size>.  Sony's multi-block Read Binary FF B0 80 <n>
                 <Lc = 3n> <n x (00, block low, block high)> <Le>, n 1 to 16:
                 the 16n bytes and 90 00, the reader reading the card a Read a
                 block (so the card's own limit never shows); Le must be 00 or
                 16n mod 256 (else 6C <16n mod 256>), no Le or Lc other than 3n
                 67 00, n out of range or an element not led by 00 6A 81; a
                 block beyond the service 6A 82 as above.  Refused (6A 81) with
                 multi_block=False.  With pass_through=True, the raw
                 pass-through FF FE 01 00 Lc <frame with its length byte>:
                 the card's frame and 90 00, 90 00 alone when the card is
                 silent (refused 6A 81 without it, as Sony's driver may).
                 ATR 3B 8F ... 11 00 3B ... 42.
  "transparent"  FF C2 00 00 manage session (81 00 start, 82 00 end a
                 session and put the RF field back on, 83 00 RF field off, 84
                 00 on, 85 00 accepted and ignored), FF C2 00 02 8F 02 03 00
                 (switch to FeliCa), FF C2 00 01 [5F 46 04 <timer>] 95 <frame>
                 (only in a session; the two objects in either order).
                 Success C0 03 00 90 00 [92 01 00 96 02 00 00] 97 <len> <frame>
                 90 00.  Otherwise C0 03 <index> <SW1 SW2> 90 00, where index
                 numbers the request's data objects from 1 and names the one
                 that failed: 64 01 at the 95 object when the card is silent
                 (with the RF field off too: the card has no power); 6A 81 at
                 an object not taken (unknown, a second 95 or timer, a timer
                 not of 4 bytes, an object that is cut short), and at the 95
                 object outside a session.  Lengths are BER (81 xx, 82 xx xx)
                 both ways.  ATR as sony.
  "direct"       FF 00 00 00 Lc <frame>: the card's frame and 90 00, or 63 00
                 when the card is silent.  ATR as sony.
  "pn532"        FF 00 00 00 Lc D4 40 01 <frame>: D5 41 00 <frame> 90 00,
                 silent D5 41 01 90 00.  FF 00 00 00 Lc D4 4A 01 01 <polling
                 payload without its length byte>: D5 4B 01 01 <answer frame>
                 90 00, silent D5 4B 00 90 00; the same at 424 kbps (D4 4A
                 .. 02), up to two targets asked and one found, and nobody
                 (D5 4B 00) for type A, type B or Jewel.  D4 42 <frame>
                 (InCommunicateThru): D5 43 00 <frame>, silent D5 43 01.  The
                 PN532's own commands, as NXP's PN532 manual has them:
                 Diagnose's line test (the data echoed), PowerDown,
                 GetFirmwareVersion D5 03 32 01 06 07, GetGeneralStatus,
                 SAMConfiguration, SetParameters, RFConfiguration (item 01
                 switches the RF field: off, the card is silent), ReadRegister
                 and WriteRegister (a register file, 00 until written),
                 InDeselect and InRelease, each with 90 00.  Any other payload
                 of FF 00 00 00: 63 00.  The ACR122U's FF 00 48 00 00: its
                 firmware "ACR122U215", no status word (ACS's API manual).
                 ATR the older form 3B 8F ... 03 F0 11 ... with its TCK.

Every dialect also takes Get Response FF C0 00 00 <n> with get_response=True.

Reader options (Reader(..., **options), VirtualReader.insert and configure):

  pmm_get_data      sony: FF CA 01 00 00 gives the PMm (default True)
  atr               the ATR shown instead of the dialect's
  response_objects  a transparent success carries 92 01 00 and 96 02 00 00
                    before its 97 (default False)
  needs_timer       a transparent exchange without a 5F 46 object is answered
                    C0 03 <index of 95> 64 01 90 00: silence that is not
  needs_rf_cycle    after a session starts (81 00), exchanges meet silence
                    until RF off (83 00) and then RF on (84 00) were sent, in
                    one manage-session command or in several
  session           sony, direct and pn532: None (FF C2 is 6A 81), "no_felica"
                    (the session starts, 83/84 and the switch are accepted,
                    every exchange is C0 03 <index of 95> 6A 81 90 00) or
                    "switch_refused" (the same, the switch C0 03 01 63 00 90 00)
  get_response      any answer with data before 90 00 is 61 <n> (00 for 256);
                    FF C0 00 00 <n> then gives the data and 90 00; a wrong Le
                    6C <n> (the data still waits); with nothing waiting 6A 81.
                    Any other command drops the data waiting.
  multi_block       sony: takes the multi-block Read Binary (default True)
  pass_through      sony: takes FF FE 01 00 <frame> (default False)
  name              the reader's name as its maker gives it (informative:
                    pcscd names the slot from its configuration)

MODELS names readers (model="rcs300", --model rcs300): each is a dialect and
options, and what each models is written beside it below.

Replay (Replay(text), Replay.from_file(path)) plays a trace of the library:
`<ms> <event> <rest>` lines, `#` comments.  It shows the first `atr <hex>`,
answers each APDU that is the next `> <hex>` with the `< <hex>` after it,
ignores the events it does not read, and refuses a trace it cannot play
when loaded (TraceError naming the line: a `>` answered by `!`, a `>` with
no answer or several, hex that is not two digits a byte).  An APDU it does
not expect, or one after the end, is answered 6F 00 and raises
ReplayMismatch (through VirtualReader, from its next call).  `remaining`
counts the exchanges left.

A card that is not FeliCa gets every APDU as it is, whatever the dialect, and
the slot shows the card's own ATR.

A card image that says `absent` means no card lies on the reader: insert()
then connects nothing, and FelicaCard.answer() is always silent.

Faults (Reader.add_fault, VirtualReader.fault) are one-shot.  A fault fires on
the next APDU whose class matches `command` ("polling": an APDU carrying a
Polling frame, or in sony the Get Data of the IDm; "read": an APDU carrying a
Read Without Encryption frame, or in sony a Read Binary; "any": every APDU),
or, with `at`, on the APDU of that index in log() (its class must then match
`command` too).  It is cleared when it fires.  What each kind does:

  kind          frame dialects (transparent, direct, pn532)   sony; Get Data anywhere
  ------------  --------------------------------------------  -----------------------------
  remove        the socket closes instead of an answer; reinsert_after=<s> connects
                again after that delay, the same card and reader (log kept)
  sw            the response is 6F 00 (or details sw=<bytes>), nothing else, on any APDU
  garbage       random bytes and 90 00 on any APDU; never the true answer's data size,
                first byte never its own length, C0 or D5 (seed=<n> repeats a draw)
  short         the card's frame loses its last byte           15 bytes of the block; 7 of IDm/PMm
  long          one byte 00 after the card's frame             17 bytes; 9 of IDm/PMm
  length_byte   the frame's length byte + 1 (delta=<n>)        does not apply
  code          the response code + 2: 07->09, 01->03          does not apply
                (code=<n> sets it)
  idm           the answer's IDm first byte inverted           Get Data of the IDm: first byte
                                                               inverted; Read Binary: n/a
  flags         a Read answered 0C 07 <IDm asked for> 01 A6    does not apply
                (flags=<2 bytes>); n/a to a Polling
  count         a successful Read's block count + 1            does not apply
                (delta=<n>); n/a elsewhere
  silent        the dialect's silence answer (transparent      sony: 64 01; Get Data in the
                C0 03 <95> 64 01, direct 63 00, pn532 D5 41 01  other dialects: n/a
                or D5 4B 00)
  response_     transparent only: the answer carries 96 02     does not apply
  status        01 00 (a CRC error; status=<2 bytes>) with
                the card's frame in 97; n/a when it is silent

A fault that cannot apply raises FaultNotApplicable: at once from fault() when
the dialect or `command` already rules it out, else when it fires (the frame
fault meets an APDU that carries no frame, the card was silent, a count on a
failure answer, ...).  Over the socket the APDU is then answered 6F 00 and the
error is raised by the next call to VirtualReader.  Faults on a card that is
not FeliCa: only remove, sw and garbage.

Command line, for running the reader check by hand (until Ctrl-C):
  /usr/bin/python3 tests/pcsc/vreader.py --port 35963 [--port2 35964] \
      --card FILE [--dialect direct | --model rcs300] [--max-blocks 8] [--contact-in-slot-1]
  /usr/bin/python3 tests/pcsc/vreader.py --port 35963 --replay TRACE
(--replay says when the trace was played to its end, and ends with status 1
at an APDU the trace did not expect.)
"""

from __future__ import annotations

import argparse
import random
import re
import select
import socket
import sys
import threading
import time
from dataclasses import dataclass, field

SW_OK = b"\x90\x00"
SW_NOT_SUPPORTED = b"\x6a\x81"
SW_NOT_FOUND = b"\x6a\x82"
SW_NO_SELECTION = b"\x69\x86"
SW_WRONG_LENGTH = b"\x67\x00"
SW_NO_ANSWER = b"\x63\x00"       # direct transmit: the card did not answer
SW_CARD_SILENT = b"\x64\x01"     # sony: the card did not answer the reader
SW_REFUSED = b"\x6f\x00"         # fault "sw"
SW_CONTACT_CARD = b"\x6d\x00"

DIALECTS = ("sony", "transparent", "direct", "pn532")
FAULT_KINDS = ("remove", "sw", "garbage", "short", "long", "length_byte",
               "code", "idm", "flags", "count", "silent", "response_status")
FAULT_COMMANDS = ("any", "polling", "read")
# The keyword arguments each fault kind accepts.
FAULT_DETAILS = {
    "remove": {"reinsert_after"},
    "sw": {"sw"},
    "garbage": {"seed"},
    "short": set(),
    "long": set(),
    "length_byte": {"delta"},
    "code": {"code"},
    "idm": set(),
    "flags": {"flags"},
    "count": {"delta"},
    "silent": set(),
    "response_status": {"status"},
}
# Kinds that work on the whole APDU, whatever it carries.
APDU_FAULTS = ("remove", "sw", "garbage")

VPCD_POWER_OFF, VPCD_POWER_ON, VPCD_RESET, VPCD_GET_ATR = 0, 1, 2, 4


def atr_tck(atr: bytes) -> int:
    """The check byte of an ATR: XOR of T0 up to the last byte before TCK."""
    check = 0
    for byte in atr[1:]:
        check ^= byte
    return check


def storage_card_atr(standard: int, name: bytes) -> bytes:
    """A contactless card's ATR as a PC/SC reader shows it (standard SS, card name C0 C1)."""
    body = (bytes.fromhex("3B 8F 80 01 80 4F 0C A0 00 00 03 06")
            + bytes([standard]) + bytes(name) + bytes(4))
    return body + bytes([atr_tck(body)])


FELICA_ATR = storage_card_atr(0x11, b"\x00\x3b")          # RC-S300, ACR1252 family
FELICA_ATR_ACR122 = storage_card_atr(0x03, b"\xf0\x11")   # ACR122U
MIFARE_CLASSIC_1K_ATR = storage_card_atr(0x03, b"\x00\x01")
# A T=1 contact card: historical bytes 00 73 C8 40 13 00 90 00 (card
# capabilities, then status 90 00).
CONTACT_ATR = bytes.fromhex("3B 88 80 01 00 73 C8 40 13 00 90 00 71")


class CardImageError(ValueError):
    """A card image that cannot be read; `line` is the first bad line (1-based)."""

    def __init__(self, line: int, message: str):
        super().__init__(f"card image line {line}: {message}")
        self.line = line


class FaultNotApplicable(Exception):
    """A planted fault that cannot apply to the APDU, dialect or card it met."""


# ---------------------------------------------------------------------------
# The card


def _hex_argument(args: list[str], size: int, what: str) -> bytes:
    if len(args) != 1:
        raise ValueError(f"{what} takes one value of {2 * size} hex digits")
    text = args[0]
    if len(text) != 2 * size or any(c not in "0123456789abcdefABCDEF" for c in text):
        raise ValueError(f"{what} must be {2 * size} hex digits, not {text!r}")
    return bytes.fromhex(text)


class FelicaCard:
    """A FeliCa card: answers Polling and Read Without Encryption frames.

    Options, changeable at any time: max_blocks (the most blocks one Read may
    ask for), over_limit ("A2": such a Read is answered 01 A2; "silent": not at
    all), system_codes (the systems a Polling finds), absent (never answers).
    """

    def __init__(self, idm: bytes, pmm: bytes, services: dict[int, list[bytes]] | None = None,
                 *, max_blocks: int = 8, over_limit: str = "A2",
                 system_codes: list[int] | None = None, absent: bool = False):
        self.idm = bytes(idm)
        self.pmm = bytes(pmm)
        if len(self.idm) != 8 or len(self.pmm) != 8:
            raise ValueError("the IDm and PMm are 8 bytes each")
        self.services = {code: [bytes(b) for b in blocks] for code, blocks in (services or {}).items()}
        self.max_blocks = max_blocks
        self.over_limit = over_limit
        self.system_codes = [0x0003] if system_codes is None else list(system_codes)
        self.absent = absent

    @classmethod
    def from_image(cls, text: str, **options) -> "FelicaCard":
        """A card from the simulator's card-image text (idm, pmm, service, block, absent)."""
        if text.startswith("\ufeff"):
            text = text[1:]
        idm = pmm = None
        services: dict[int, list[bytes]] = {}
        current: list[bytes] | None = None
        absent = False
        number = 0
        for number, line in enumerate(text.splitlines(), 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            word, args = words[0].lower(), words[1:]
            try:
                if word in ("idm", "pmm"):
                    if (idm if word == "idm" else pmm) is not None:
                        raise ValueError(f"a second {word}")
                    value = _hex_argument(args, 8, word)
                    if word == "idm":
                        idm = value
                    else:
                        pmm = value
                elif word == "service":
                    code = int.from_bytes(_hex_argument(args, 2, "service"), "big")
                    if code in services:
                        raise ValueError(f"service {code:04X} appears twice")
                    current = services[code] = []
                elif word == "block":
                    if current is None:
                        raise ValueError("a block before any service")
                    current.append(_hex_argument(args, 16, "block"))
                elif word == "absent":
                    if args:
                        raise ValueError("absent takes no value")
                    absent = True
                else:
                    raise ValueError(f"unknown item {words[0]!r}")
            except ValueError as error:
                raise CardImageError(number, str(error)) from None
        if idm is None or pmm is None:
            raise CardImageError(number + 1, "the image needs both idm and pmm")
        return cls(idm, pmm, services, absent=absent, **options)

    @classmethod
    def from_file(cls, path: str, **options) -> "FelicaCard":
        with open(path, "rb") as file:
            return cls.from_image(file.read().decode("utf-8"), **options)

    def answer(self, frame: bytes) -> bytes | None:
        """The card's answer frame to `frame`, or None when the card stays silent."""
        frame = bytes(frame)
        if self.absent or len(frame) < 2 or frame[0] != len(frame):
            return None
        if frame[1] == 0x00:
            return self._polling(frame)
        if frame[1] == 0x06:
            return self._read(frame)
        return None

    def _polling(self, frame: bytes) -> bytes | None:
        if len(frame) != 6:
            return None
        high, low, request = frame[2], frame[3], frame[4]
        for code in self.system_codes:
            if high in (0xFF, code >> 8) and low in (0xFF, code & 0xFF):
                body = b"\x01" + self.idm + self.pmm
                if request == 1:
                    body += code.to_bytes(2, "big")
                return bytes([len(body) + 1]) + body
        return None

    def _failure(self, flag2: int) -> bytes:
        return b"\x0c\x07" + self.idm + bytes([0x01, flag2])

    def _read(self, frame: bytes) -> bytes | None:
        if len(frame) < 11 or frame[2:10] != self.idm:
            return None
        m, pos = frame[10], 11
        codes = []
        for _ in range(m):
            if pos + 2 > len(frame):
                return None
            codes.append(frame[pos] | frame[pos + 1] << 8)
            pos += 2
        if pos >= len(frame):
            return None
        n = frame[pos]
        pos += 1
        elements = []
        for _ in range(n):
            if pos + 2 > len(frame):
                return None
            head = frame[pos]
            if head & 0x80:
                elements.append((head, head & 0x0F, frame[pos + 1]))
                pos += 2
            else:
                if pos + 3 > len(frame):
                    return None
                elements.append((head, head & 0x0F, frame[pos + 1] | frame[pos + 2] << 8))
                pos += 3
        if pos != len(frame) or any(index >= m for _, index, _ in elements):
            return None
        if not 1 <= m <= 16:
            return self._failure(0xA1)
        if n > self.max_blocks:
            if self.over_limit == "silent":
                return None
            if self.over_limit != "A2":
                raise ValueError(f"over_limit must be 'A2' or 'silent', not {self.over_limit!r}")
            return self._failure(0xA2)
        if n == 0:
            return self._failure(0xA2)
        data = b""
        for head, index, block in elements:
            if head & 0x70:          # an access mode other than plain reading
                return self._failure(0xA7)
            blocks = self.services.get(codes[index])
            if blocks is None:
                return self._failure(0xA6)
            if block >= len(blocks):
                return self._failure(0xA8)
            data += blocks[block]
        return bytes([13 + len(data), 0x07]) + self.idm + bytes([0, 0, n]) + data


class MultiSystemCard(FelicaCard):
    """A card of several systems, each a FelicaCard of its own (IDm, PMm and
    services), the first being system 0.  A polling is answered by the first
    system its code fits (FF FF: system 0), with that system's IDm and PMm; a
    Read by the system whose IDm it names.  phone=True: a polling of FF FF goes
    unanswered (an iPhone opens its wallet instead), each system's own code is
    answered.  A storage-card reader, which polls by itself, meets system 0:
    idm, pmm and services are its.  max_blocks, over_limit and absent hold for
    every system.
    """

    def __init__(self, systems: list[tuple[int, FelicaCard]], *, phone: bool = False, max_blocks: int = 8,
                 over_limit: str = "A2", absent: bool = False):
        if not systems:
            raise ValueError("a card holds at least one system")
        first = systems[0][1]
        super().__init__(first.idm, first.pmm, first.services, max_blocks=max_blocks, over_limit=over_limit,
                         system_codes=[code for code, _ in systems], absent=absent)
        self.systems = list(systems)
        for code, card in self.systems:
            card.system_codes = [code]
        self.phone = phone

    def answer(self, frame: bytes) -> bytes | None:
        frame = bytes(frame)
        if self.absent or len(frame) < 2 or frame[0] != len(frame):
            return None
        for _, card in self.systems:
            card.max_blocks, card.over_limit = self.max_blocks, self.over_limit
        if frame[1] == 0x00:
            if len(frame) != 6 or (self.phone and frame[2:4] == b"\xff\xff"):
                return None
            for code, card in self.systems:
                if frame[2] in (0xFF, code >> 8) and frame[3] in (0xFF, code & 0xFF):
                    return card.answer(frame)
            return None
        for _, card in self.systems:
            if frame[1] == 0x06 and frame[2:10] == card.idm:
                return card.answer(frame)
        return None


class ContactCard:
    """A card that is not FeliCa (say a My Number card in a contact reader)."""

    def __init__(self, atr: bytes = CONTACT_ATR):
        self.atr = bytes(atr)
        self.received: list[bytes] = []

    def transmit(self, apdu: bytes) -> bytes:
        self.received.append(bytes(apdu))
        return SW_CONTACT_CARD


class OtherContactless(ContactCard):
    """A contactless card that is not FeliCa (MIFARE Classic 1K by default)."""

    def __init__(self, atr: bytes = MIFARE_CLASSIC_1K_ATR):
        super().__init__(atr)


# ---------------------------------------------------------------------------
# A trace played back

class TraceError(ValueError):
    """A trace the player cannot play; `line` is the line it names (1-based)."""

    def __init__(self, line: int, message: str, name: str = "trace"):
        super().__init__(f"{name} line {line}: {message}")
        self.line = line


class ReplayMismatch(AssertionError):
    """An APDU that the trace being played did not expect next."""


_TRACE_HEX = re.compile(r"[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2})*")


@dataclass
class TraceExchange:
    line: int               # the line of the command
    apdu: bytes
    answer: bytes


class Replay:
    """A trace of the PC/SC library played back as the card of a slot.

    The slot shows the trace's first `atr`; each APDU must be the next `>`
    of the trace and is answered with its `<`.  Any other APDU, or one after
    the last, is answered 6F 00 and raises ReplayMismatch (through
    VirtualReader: from its next call).  `remaining` is the number of
    exchanges not played yet.  A trace in which a transmit failed (`>`, then
    `!`) cannot be played through vpcd and is refused when loaded, as is any
    other malformed trace (TraceError, naming the line).

    Trace lines: `# comment`, or `<ms> <event> <rest>`; the events read are
    `atr <hex>`, `> <hex>`, `< <hex>` and `! <function> <code>`, every other
    one is for people and skipped.
    """

    absent = False

    def __init__(self, text: str, name: str = "trace"):
        self.name = name
        self.atr: bytes | None = None
        self.exchanges: list[TraceExchange] = []
        self.position = 0
        self.received: list[bytes] = []
        self._parse(text)

    @classmethod
    def from_file(cls, path: str) -> "Replay":
        with open(path, "rb") as file:
            return cls(file.read().decode("utf-8"), name=str(path))

    def _error(self, line: int, message: str) -> TraceError:
        return TraceError(line, message, self.name)

    def _hex(self, line: int, text: str, what: str) -> bytes:
        if not _TRACE_HEX.fullmatch(text):
            raise self._error(line, f"{what} is not bytes in hex separated by single spaces: {text!r}")
        return bytes.fromhex(text)

    def _parse(self, text: str) -> None:
        if text.startswith("\ufeff"):
            text = text[1:]
        command: tuple[int, bytes] | None = None     # a `>` waiting for its answer
        answered: int | None = None                  # the line of the last `>` answered
        number = 0
        for number, line in enumerate(text.splitlines(), 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            words = line.split(None, 2)
            if not words[0].isdigit() or len(words) < 2:
                raise self._error(number, "a line is <ms> <event> ...: " + repr(line))
            event, rest = words[1], (words[2].strip() if len(words) > 2 else "")
            if event == "atr":
                atr = self._hex(number, rest, "the ATR")
                if self.atr is None:
                    self.atr = atr
            elif event == ">":
                if command is not None:
                    raise self._error(command[0], "a command without an answer")
                command = (number, self._hex(number, rest, "the command"))
            elif event == "<":
                if command is None:
                    if answered is not None:
                        raise self._error(number, f"a second answer to the command of line {answered}")
                    raise self._error(number, "an answer before any command")
                answer = self._hex(number, rest, "the answer")
                self.exchanges.append(TraceExchange(command[0], command[1], answer))
                answered, command = command[0], None
            elif event == "!":
                if command is not None:
                    raise self._error(number, f"the command of line {command[0]} failed ({rest}): "
                                              "vpcd cannot give a transmit that fails")
                answered = None
        if command is not None:
            raise self._error(command[0], "a command without an answer")
        if self.atr is None:
            raise self._error(number + 1, "the trace has no atr line")

    @property
    def remaining(self) -> int:
        """The exchanges not played yet: 0 once the trace was played to its end."""
        return len(self.exchanges) - self.position

    def transmit(self, apdu: bytes) -> bytes:
        apdu = bytes(apdu)
        self.received.append(apdu)
        shown = apdu.hex(" ").upper() or "(nothing)"
        if self.position >= len(self.exchanges):
            raise ReplayMismatch(f"{self.name}: the trace is used up ({len(self.exchanges)} exchanges played), "
                                 f"yet it received > {shown}")
        expected = self.exchanges[self.position]
        if apdu != expected.apdu:
            raise ReplayMismatch(f"{self.name} line {expected.line}: expected > "
                                 f"{expected.apdu.hex(' ').upper()}, received > {shown}")
        self.position += 1
        return expected.answer


# ---------------------------------------------------------------------------
# The reader of one slot


@dataclass
class Fault:
    kind: str
    command: str = "any"
    at: int | None = None
    details: dict = field(default_factory=dict)


@dataclass
class Removal:
    """Reader.transmit's result when the card leaves instead of answering."""
    reinsert_after: float | None = None


def _parse_apdu(apdu: bytes):
    """(cla, ins, p1, p2, data, le) of a short or extended APDU; None when malformed.

    le is None when absent, else the number given (0 for 00).
    """
    if len(apdu) < 4:
        return None
    cla, ins, p1, p2 = apdu[:4]
    body = apdu[4:]
    if not body:
        return cla, ins, p1, p2, b"", None
    if len(body) == 1:
        return cla, ins, p1, p2, b"", body[0]
    if body[0] != 0:
        lc = body[0]
        if len(body) == 1 + lc:
            return cla, ins, p1, p2, body[1:], None
        if len(body) == 2 + lc:
            return cla, ins, p1, p2, body[1:-1], body[-1]
        return None
    if len(body) == 3:
        return cla, ins, p1, p2, b"", int.from_bytes(body[1:3], "big")
    lc = int.from_bytes(body[1:3], "big")
    if lc == 0:
        return None
    if len(body) == 3 + lc:
        return cla, ins, p1, p2, body[3:], None
    if len(body) == 5 + lc:
        return cla, ins, p1, p2, body[3:-2], int.from_bytes(body[-2:], "big")
    return None


def _parse_tlvs(data: bytes) -> tuple[list[tuple[int, bytes]], int | None]:
    """BER-TLV objects in order, and the number (from 1) of the first object
    that cannot be read, or None when the whole list reads."""
    objects = []
    pos = 0
    while pos < len(data):
        broken = len(objects) + 1
        tag = data[pos]
        pos += 1
        if tag & 0x1F == 0x1F:
            while True:
                if pos >= len(data):
                    return objects, broken
                tag = tag << 8 | data[pos]
                pos += 1
                if not data[pos - 1] & 0x80:
                    break
        if pos >= len(data):
            return objects, broken
        length = data[pos]
        pos += 1
        if length & 0x80:
            size = length & 0x7F
            if not 1 <= size <= 2 or pos + size > len(data):
                return objects, broken
            length = int.from_bytes(data[pos:pos + size], "big")
            pos += size
        if pos + length > len(data):
            return objects, broken
        objects.append((tag, data[pos:pos + length]))
        pos += length
    return objects, None


def _ber_length(size: int) -> bytes:
    if size < 0x80:
        return bytes([size])
    if size < 0x100:
        return bytes([0x81, size])
    return b"\x82" + size.to_bytes(2, "big")


def _frame_class(frame: bytes) -> str | None:
    if len(frame) >= 2 and frame[1] == 0x00:
        return "polling"
    if len(frame) >= 2 and frame[1] == 0x06:
        return "read"
    return None


def _not_applicable(fault: Fault, why: str) -> FaultNotApplicable:
    return FaultNotApplicable(f"fault {fault.kind!r} ({fault.command}"
                              f"{'' if fault.at is None else f', at {fault.at}'}): {why}")


TRANSPARENT_OK = b"\xc0\x03\x00\x90\x00"
SESSION_KINDS = (None, "no_felica", "switch_refused")
# Tags of the transparent session's data objects.
TAG_START, TAG_END, TAG_RF_OFF, TAG_RF_ON = 0x81, 0x82, 0x83, 0x84
TAG_SWITCH, TAG_TIMER, TAG_TRANSCEIVE = 0x8F, 0x5F46, 0x95
SW_SWITCH_REFUSED = b"\x63\x00"


def _transparent_status(index: int, sw: bytes) -> bytes:
    """A transparent answer that only says object `index` failed with `sw`."""
    return b"\xc0\x03" + bytes([index]) + sw + SW_OK


# The reader's options, and what each is when nobody says.
READER_OPTIONS = {
    "pmm_get_data": True,
    "atr": None,
    "response_objects": False,
    "needs_timer": False,
    "needs_rf_cycle": False,
    "session": None,
    "get_response": False,
    "multi_block": True,
    "pass_through": False,
    "name": None,
}

# Readers as their makers sell them: (dialect, options).  Beside each: what
# it models, and the public source (gathered in ../shared/pcsc-readers.md).
MODELS = {
    # Sony RC-S300 (PaSoRi 4.0) as the CCID driver shows it: PC/SC's
    # transparent exchange only.  Measured on one (a public poller's notes):
    # without the timer object the exchange is answered as silence, and the
    # RF field must go off and on once after the session starts; real readers
    # answer the 92 and 96 objects too.  Storage-card commands refused.
    "rcs300": ("transparent", {"needs_timer": True, "needs_rf_cycle": True, "response_objects": True,
                               "name": "SONY FeliCa RC-S300/P"}),
    # Sony RC-S380 (PaSoRi 3.0) behind Sony's Windows driver: storage-card
    # commands (Sony's SDK samples, Windows traces), with the SDK's
    # multi-block Read Binary; the session starts as in Sony's sample, and
    # no public trace shows a FeliCa frame going through it.
    "rcs380": ("sony", {"multi_block": True, "session": "no_felica",
                        "name": "Sony FeliCa Port/PaSoRi 3.0"}),
    # The RC-S380 passing raw frames through FF FE 01 00, as two public
    # projects send them through Sony's readers (unverified on hardware).
    "rcs380_pass_through": ("sony", {"multi_block": True, "session": "no_felica", "pass_through": True,
                                     "name": "Sony FeliCa Port/PaSoRi 3.0"}),
    # A Sony storage-card reader that reads one block a command (the SDK's
    # multi-block form was never run on hardware here).
    "sony_single": ("sony", {"multi_block": False, "name": "Sony FeliCa Port/PaSoRi 3.0"}),
    # ACS ACR1252 family: FeliCa through direct transmit (ACS's manual and a
    # real trace); ACS documents PC/SC's session commands for it, yet shows
    # FeliCa only through direct transmit: the session starts, FeliCa never
    # goes through.
    "acr1252": ("direct", {"session": "no_felica", "name": "ACS ACR1252 1S CL Reader PICC"}),
    # The same reader refusing the switch to FeliCa (63 00, the answer a
    # refused switch gets).
    "acr1252_switch_refused": ("direct", {"session": "switch_refused",
                                          "name": "ACS ACR1252 1S CL Reader PICC"}),
    # ACS ACR122U: a PN532 behind pseudo-APDUs, the older ATR form 03 F0 11
    # (ACS's API manual); firmware 1.x answers 61 <n> and gives the data to
    # Get Response (the same manual).
    "acr122u": ("pn532", {"name": "ACS ACR122U PICC Interface"}),
    "acr122u_old": ("pn532", {"get_response": True, "name": "ACS ACR122U PICC Interface"}),
    # A reader of PC/SC's transparent exchange that asks for nothing more
    # (Microsoft's NFC class-extension rules), answering 92 and 96 as real
    # readers do.
    "transparent_plain": ("transparent", {"response_objects": True}),
}

# The ACR122U's own pseudo-APDU for its firmware, and what it answers:
# the text alone, no status word (ACS's API manual).
ACR122U_FIRMWARE_APDU = bytes.fromhex("FF 00 48 00 00")
ACR122U_FIRMWARE = b"ACR122U215"
# PN532 GetFirmwareVersion: IC 32 (PN532), version 1.6, supports ISO 18092,
# ISO 14443 A and B (NXP's PN532 user manual).
PN532_FIRMWARE = bytes.fromhex("32 01 06 07")


def _attribute(option: str) -> str:
    """The Reader attribute that holds an option (atr() is a method)."""
    return "atr_override" if option == "atr" else option


class Reader:
    """The reader in front of one card: Reader.transmit(apdu) -> response APDU.

    Keeps the command APDUs received (log), the planted faults, and the
    dialect's state (a transparent session, the RF field, a selected service,
    an answer waiting for Get Response).  Options: see READER_OPTIONS and the
    module's description; model=<a name of MODELS> sets the dialect and the
    options of that model, and options given beside it win.
    """

    def __init__(self, card, dialect: str | None = None, *, model: str | None = None, **options):
        self.card = card
        self.log: list[bytes] = []
        self.faults: list[Fault] = []
        for name, value in READER_OPTIONS.items():
            setattr(self, _attribute(name), value)
        self.dialect = "transparent"
        self.model = None
        self._apply(dialect, model, options)
        self.reset_state()

    @staticmethod
    def _model(model: str):
        if model not in MODELS:
            raise ValueError(f"unknown model {model!r}; one of {', '.join(MODELS)}")
        return MODELS[model]

    def _apply(self, dialect, model, options) -> None:
        if model is not None:
            model_dialect, model_options = self._model(model)
            if dialect is not None and dialect != model_dialect:
                raise ValueError(f"model {model!r} is a {model_dialect!r} reader, not {dialect!r}")
            dialect = model_dialect
            options = {**READER_OPTIONS, **model_options, **options}
            self.model = model
        unknown = set(options) - set(READER_OPTIONS)
        if unknown:
            raise TypeError(f"no reader option {', '.join(sorted(unknown))}")
        if dialect is not None:
            self.dialect = dialect
        for name, value in options.items():
            if name == "atr":
                value = None if value is None else bytes(value)
            elif name not in ("session", "name"):
                value = bool(value)
            setattr(self, _attribute(name), value)
        self._check()

    def _check(self):
        if self.dialect not in DIALECTS:
            raise ValueError(f"unknown dialect {self.dialect!r}; one of {', '.join(DIALECTS)}")
        if self.session not in SESSION_KINDS:
            raise ValueError(f"session is one of {SESSION_KINDS}, not {self.session!r}")
        if self.session is not None and self.dialect == "transparent":
            raise ValueError("session= is for readers that speak no transparent exchange of their own")

    @property
    def is_felica(self) -> bool:
        return isinstance(self.card, FelicaCard)

    def configure(self, **changes) -> None:
        """Changes dialect, model, card, any reader option, or the card's options, in place."""
        dialect = changes.pop("dialect", None)
        model = changes.pop("model", None)
        card = changes.pop("card", None)
        card_options = {name: changes.pop(name) for name in ("max_blocks", "over_limit", "system_codes", "absent")
                        if name in changes}
        if card is not None:
            self.card = card
        if card_options and not self.is_felica:
            raise TypeError(f"{', '.join(card_options)}: the card is not FeliCa")
        for name, value in card_options.items():
            setattr(self.card, name, value)
        self._apply(dialect, model, changes)
        if dialect is not None or model is not None or card is not None:
            self.reset_state()

    def reset_state(self) -> None:
        """The card left the field or lost power: no session, nothing selected."""
        self.session_open = False
        self.rf_on = True
        self.rf_off_in_session = False
        self.rf_cycled = False
        self.selected: int | None = None
        self.pending: bytes | None = None
        self.registers: dict[int, int] = {}

    def power(self, command: int) -> None:
        if command in (VPCD_POWER_OFF, VPCD_POWER_ON, VPCD_RESET):
            self.reset_state()

    def atr(self) -> bytes:
        if self.atr_override is not None:
            return self.atr_override
        if not self.is_felica:
            return self.card.atr
        return FELICA_ATR_ACR122 if self.dialect == "pn532" else FELICA_ATR

    # -- faults

    def add_fault(self, kind: str, command: str = "any", at: int | None = None, **details) -> None:
        if kind not in FAULT_KINDS:
            raise ValueError(f"unknown fault kind {kind!r}; one of {', '.join(FAULT_KINDS)}")
        if command not in FAULT_COMMANDS:
            raise ValueError(f"unknown command {command!r}; one of {', '.join(FAULT_COMMANDS)}")
        unknown = set(details) - FAULT_DETAILS[kind]
        if unknown:
            raise TypeError(f"fault {kind!r} takes no {', '.join(sorted(unknown))}")
        fault = Fault(kind, command, at, dict(details))
        if at is not None:
            if at < len(self.log):
                raise ValueError(f"APDU {at} has passed already ({len(self.log)} received)")
            if any(f.at == at for f in self.faults):
                raise ValueError(f"a fault waits for APDU {at} already")
        if kind == "flags" and len(bytes(details.get("flags", b"\x01\xa6"))) != 2:
            raise ValueError("flags are two bytes")
        if kind == "response_status" and len(bytes(details.get("status", b"\x01\x00"))) != 2:
            raise ValueError("a response status is two bytes")
        if kind not in APDU_FAULTS:
            if not self.is_felica:
                raise _not_applicable(fault, "the card is not FeliCa: only remove, sw and garbage")
            if kind == "response_status" and self.dialect != "transparent":
                raise _not_applicable(fault, "only a transparent exchange answers a response status")
            if self.dialect == "sony":
                if kind in ("length_byte", "code", "flags", "count"):
                    raise _not_applicable(fault, "sony's reader passes no frames")
                if kind == "idm" and command == "read":
                    raise _not_applicable(fault, "a Read Binary carries no IDm")
            elif command == "polling" and kind in ("flags", "count"):
                raise _not_applicable(fault, "a Polling answer has no status flags or count")
        elif not self.is_felica and command != "any":
            raise _not_applicable(fault, "nothing sent to a card that is not FeliCa is a polling or a read")
        self.faults.append(fault)

    def _take_fault(self, index: int, command: str | None) -> Fault | None:
        for fault in self.faults:
            if fault.at == index or (fault.at is None and fault.command in ("any", command)):
                self.faults.remove(fault)
                if fault.command not in ("any", command):
                    raise _not_applicable(fault, f"APDU {index} is {command or 'neither a polling nor a read'}")
                return fault
        return None

    # -- the APDU

    def transmit(self, apdu: bytes) -> bytes | Removal:
        """The response APDU to `apdu`, or a Removal when the card leaves instead."""
        apdu = bytes(apdu)
        index = len(self.log)
        self.log.append(apdu)
        is_get_response = self.get_response and apdu[:4] == b"\xff\xc0\x00\x00" and len(apdu) == 5
        if not is_get_response:
            self.pending = None            # any other command drops an answer not fetched
        command, run = self._route(apdu)
        fault = self._take_fault(index, command)
        if fault is None:
            answer = run(None)
        elif fault.kind == "remove":
            return Removal(fault.details.get("reinsert_after"))
        elif fault.kind == "sw":
            answer = bytes(fault.details.get("sw", SW_REFUSED))
        elif fault.kind == "garbage":
            answer = self._garbage(run(None), fault)
        else:
            answer = run(fault)
        if self.get_response and not is_get_response and len(answer) > 2 and answer[-2:] == SW_OK:
            self.pending = answer[:-2]
            return bytes([0x61, len(self.pending) & 0xFF])
        return answer

    def _get_response(self, le: int) -> bytes:
        if self.pending is None:
            return SW_NOT_SUPPORTED
        if le != len(self.pending) & 0xFF:
            return bytes([0x6C, len(self.pending) & 0xFF])
        data, self.pending = self.pending, None
        return data + SW_OK

    @staticmethod
    def _garbage(real: bytes, fault: Fault) -> bytes:
        rng = random.Random(fault.details.get("seed"))
        real_size = len(real) - 2
        while True:
            size = rng.randint(1, 40)
            body = bytes(rng.randrange(256) for _ in range(size))
            if size != real_size and body[0] not in (size, 0xC0, 0xD5):
                return body + SW_OK

    def _route(self, apdu: bytes):
        """(the APDU's class for faults, a function fault -> response)."""
        if not self.is_felica:
            return None, self._plain_runner(lambda: self.card.transmit(apdu))
        parsed = _parse_apdu(apdu)
        if parsed is None:
            return None, self._plain(SW_WRONG_LENGTH)
        cla, ins, p1, p2, data, le = parsed
        if cla != 0xFF:
            return None, self._plain(SW_NOT_SUPPORTED)
        if self.get_response and (ins, p1, p2) == (0xC0, 0, 0) and not data and le is not None:
            return None, self._plain_runner(lambda: self._get_response(le))
        if ins == 0xCA and p2 == 0 and not data:
            if p1 == 0x00:
                return ("polling" if self.dialect == "sony" else None,
                        self._data_runner(lambda: (self.card.idm, None), le, is_idm=True))
            if p1 == 0x01 and self.dialect == "sony":
                if not self.pmm_get_data:
                    return None, self._plain(SW_NOT_SUPPORTED)
                return None, self._data_runner(lambda: (self.card.pmm, None), le)
            return None, self._plain(SW_NOT_SUPPORTED)
        if ins == 0xC2:
            return self._route_session(p1, p2, data)
        return getattr(self, "_route_" + self.dialect)(ins, p1, p2, data, le)

    def _card_answer(self, frame: bytes) -> bytes | None:
        """What the card answers `frame`: nothing while the RF field is off."""
        return self.card.answer(frame) if self.rf_on else None

    def _route_sony(self, ins, p1, p2, data, le):
        if ins == 0xA4 and (p1, p2) == (0x00, 0x01) and len(data) == 2:
            def select_file():
                code = data[0] | data[1] << 8
                self.selected = code if code in self.card.services else None
                return SW_OK if self.selected is not None else SW_NOT_FOUND
            return None, self._plain_runner(select_file)
        if ins == 0xB0 and not data and le is not None:
            block = p1 << 8 | p2
            if block < 0x100:
                element = bytes([0x80, block])
            else:
                element = bytes([0x00, block & 0xFF, block >> 8])
            return "read", self._data_runner(lambda: self._read_blocks([element]), le)
        if ins == 0xB0 and p1 == 0x80 and data and self.multi_block:
            n = p2
            if not 1 <= n <= 16 or any(data[k] != 0 for k in range(0, len(data), 3)):
                return None, self._plain(SW_NOT_SUPPORTED)
            if len(data) != 3 * n or le is None:
                return None, self._plain(SW_WRONG_LENGTH)
            if le not in (0, 16 * n & 0xFF):
                return None, self._plain(bytes([0x6C, 16 * n & 0xFF]))
            return "read", self._data_runner(
                lambda: self._read_blocks([data[k:k + 3] for k in range(0, len(data), 3)]), None)
        if ins == 0xFE and (p1, p2) == (0x01, 0x00) and data and self.pass_through:
            return _frame_class(data), self._frame_runner(
                data, lambda answer: SW_OK if answer is None else answer + SW_OK)
        return None, self._plain(SW_NOT_SUPPORTED)

    def _read_blocks(self, elements: list[bytes]):
        """The blocks of the selected service, read from the card a Read a
        block (a block-list element each): (their bytes, None), or (None, the
        status word of the first that failed)."""
        if self.selected is None:
            return None, SW_NO_SELECTION
        data = b""
        for element in elements:
            body = b"\x06" + self.card.idm + b"\x01" + self.selected.to_bytes(2, "little") + b"\x01" + element
            answer = self._card_answer(bytes([len(body) + 1]) + body)
            if answer is None:
                return None, SW_CARD_SILENT
            if len(answer) != 29 or answer[10] != 0:
                return None, SW_NOT_FOUND
            data += answer[13:]
        return data, None

    def _route_session(self, p1, p2, data):
        """FF C2: PC/SC's transparent session, in every reader that takes it."""
        takes = "transparent" if self.dialect == "transparent" else self.session
        if takes is None or p1 != 0x00 or p2 not in (0x00, 0x01, 0x02):
            return None, self._plain(SW_NOT_SUPPORTED)
        objects, broken = _parse_tlvs(data)
        if broken is not None or not objects:
            return None, self._plain(_transparent_status(broken or 1, SW_NOT_SUPPORTED))
        refuse = lambda number: self._plain(_transparent_status(number, SW_NOT_SUPPORTED))  # noqa: E731
        if p2 == 0x00:
            for number, (tag, value) in enumerate(objects, 1):
                if value or tag not in (TAG_START, TAG_END, TAG_RF_OFF, TAG_RF_ON, 0x85):
                    return None, refuse(number)

            def manage_session():
                for tag, _ in objects:
                    self._session_step(tag)
                return TRANSPARENT_OK + SW_OK
            return None, self._plain_runner(manage_session)
        if p2 == 0x02:
            for number, (tag, value) in enumerate(objects, 1):
                if number > 1 or (tag, value) != (TAG_SWITCH, b"\x03\x00"):
                    return None, refuse(number)
            if takes == "switch_refused":
                return None, self._plain(_transparent_status(1, SW_SWITCH_REFUSED))
            return None, self._plain(TRANSPARENT_OK + SW_OK)
        frame = timer = None
        for number, (tag, value) in enumerate(objects, 1):
            if tag == TAG_TRANSCEIVE and frame is None:
                frame, at = value, number
            elif tag == TAG_TIMER and timer is None and len(value) == 4:
                timer = value
            else:
                return None, refuse(number)
        if frame is None:
            return None, refuse(1)
        if takes != "transparent" or not self.session_open:
            return None, refuse(at)
        reach = ((timer is not None or not self.needs_timer)
                 and (self.rf_cycled or not self.needs_rf_cycle))
        return _frame_class(frame), self._exchange_runner(frame, at, reach)

    def _session_step(self, tag: int) -> None:
        if tag == TAG_START:
            self.session_open = True
            self.rf_off_in_session = self.rf_cycled = False
        elif tag == TAG_END:
            # The reader goes back to its own ways, its field on.
            self.session_open = False
            self.rf_on = True
        elif tag == TAG_RF_OFF:
            self.rf_on = False
            self.rf_off_in_session = self.session_open
        elif tag == TAG_RF_ON:
            self.rf_on = True
            self.rf_cycled = self.rf_cycled or (self.session_open and self.rf_off_in_session)

    def _exchange_runner(self, frame: bytes, at: int, reach: bool):
        def run(fault):
            answer = self._card_answer(frame) if reach else None
            status = b"\x00\x00"
            if fault is not None and fault.kind == "response_status":
                if answer is None:
                    raise _not_applicable(fault, "the card is silent")
                status = bytes(fault.details.get("status", b"\x01\x00"))
            elif fault is not None:
                answer = self._frame_fault(fault, frame, answer)
            if answer is None:
                return _transparent_status(at, SW_CARD_SILENT)
            objects = b""
            if self.response_objects:
                objects += b"\x92\x01\x00"
            if self.response_objects or status != b"\x00\x00":
                objects += b"\x96\x02" + status
            return TRANSPARENT_OK + objects + b"\x97" + _ber_length(len(answer)) + answer + SW_OK
        return run

    def _route_transparent(self, ins, p1, p2, data, le):
        return None, self._plain(SW_NOT_SUPPORTED)      # FF C2 aside, nothing

    def _route_direct(self, ins, p1, p2, data, le):
        if (ins, p1, p2) != (0x00, 0x00, 0x00) or not data:
            return None, self._plain(SW_NOT_SUPPORTED)
        return _frame_class(data), self._frame_runner(
            data, lambda answer: SW_NO_ANSWER if answer is None else answer + SW_OK)

    def _route_pn532(self, ins, p1, p2, data, le):
        if ins == 0x00 and (p1, p2) == (0x48, 0x00) and not data:
            return None, self._plain(ACR122U_FIRMWARE)
        if (ins, p1, p2) != (0x00, 0x00, 0x00) or not data:
            return None, self._plain(SW_NOT_SUPPORTED)
        if data[:3] == b"\xd4\x40\x01":
            frame = data[3:]
            return _frame_class(frame), self._frame_runner(
                frame, lambda answer: b"\xd5\x41\x01" + SW_OK if answer is None
                else b"\xd5\x41\x00" + answer + SW_OK)
        if data[:2] == b"\xd4\x42":
            frame = data[2:]
            return _frame_class(frame), self._frame_runner(
                frame, lambda answer: b"\xd5\x43\x01" + SW_OK if answer is None
                else b"\xd5\x43\x00" + answer + SW_OK)
        if data[:2] == b"\xd4\x4a" and len(data) >= 4 and data[2] in (1, 2) and len(data) < 4 + 255:
            if data[3] not in (0x01, 0x02):
                # 106 kbps type A or B, Jewel: the card is FeliCa, nobody answers.
                return None, self._plain(b"\xd5\x4b\x00" + SW_OK)
            payload = data[4:]
            frame = bytes([len(payload) + 1]) + payload
            return "polling", self._frame_runner(
                frame, lambda answer: b"\xd5\x4b\x00" + SW_OK if answer is None
                else b"\xd5\x4b\x01\x01" + answer + SW_OK)
        controller = self._pn532_controller(data)
        if controller is not None:
            return None, self._plain_runner(controller)
        return None, self._plain(SW_NO_ANSWER)

    def _pn532_controller(self, data: bytes):
        """The PN532's own commands (NXP's user manual): a function giving the
        answer, or None for a command this PN532 does not know."""
        if len(data) < 2 or data[0] != 0xD4:
            return None
        code, args = data[1], data[2:]
        answer = bytes([0xD5, code + 1])
        if code == 0x00 and args[:1] == b"\x00":             # Diagnose: the line test echoes
            return lambda: answer + args + SW_OK
        if code == 0x16 and 1 <= len(args) <= 2:             # PowerDown
            return lambda: answer + b"\x00" + SW_OK
        if code == 0x02 and not args:                        # GetFirmwareVersion
            return lambda: answer + PN532_FIRMWARE + SW_OK
        if code == 0x04 and not args:                        # GetGeneralStatus
            return lambda: answer + bytes([0, int(self.rf_on), 0, 0]) + SW_OK
        if code == 0x14 and 1 <= len(args) <= 3:             # SAMConfiguration
            return lambda: answer + SW_OK
        if code == 0x12 and len(args) == 1:                  # SetParameters
            return lambda: answer + SW_OK
        if code == 0x32 and args:                            # RFConfiguration
            def rf_configuration():
                if args[0] == 0x01 and len(args) == 2:      # the RF field, bit 0
                    self.rf_on = bool(args[1] & 0x01)
                return answer + SW_OK
            return rf_configuration
        if code == 0x06 and args and len(args) % 2 == 0:     # ReadRegister
            def read_register():
                addresses = [args[k] << 8 | args[k + 1] for k in range(0, len(args), 2)]
                return answer + bytes(self.registers.get(a, 0) for a in addresses) + SW_OK
            return read_register
        if code == 0x08 and args and len(args) % 3 == 0:     # WriteRegister
            def write_register():
                for k in range(0, len(args), 3):
                    self.registers[args[k] << 8 | args[k + 1]] = args[k + 2]
                return answer + SW_OK
            return write_register
        if code in (0x44, 0x52) and len(args) == 1:          # InDeselect, InRelease
            return lambda: answer + b"\x00" + SW_OK
        return None

    # -- runners: each is called once, with the fault that fired or None

    @staticmethod
    def _plain(response: bytes):
        return Reader._plain_runner(lambda: response)

    @staticmethod
    def _plain_runner(respond):
        def run(fault):
            if fault is not None:
                raise _not_applicable(fault, "the APDU carries no frame or card data")
            return respond()
        return run

    def _frame_runner(self, frame: bytes, wrap):
        def run(fault):
            answer = self._card_answer(frame)
            if fault is not None:
                answer = self._frame_fault(fault, frame, answer)
            return wrap(answer)
        return run

    @staticmethod
    def _frame_fault(fault: Fault, request: bytes, answer: bytes | None) -> bytes | None:
        kind = fault.kind
        if kind == "silent":
            return None
        if kind == "flags":
            if _frame_class(request) != "read" or len(request) < 10:
                raise _not_applicable(fault, "the frame is not a Read Without Encryption")
            return b"\x0c\x07" + request[2:10] + bytes(fault.details.get("flags", b"\x01\xa6"))
        if answer is None:
            raise _not_applicable(fault, "the card is silent")
        changed = bytearray(answer)
        if kind == "short":
            return answer[:-1]
        if kind == "long":
            return answer + b"\x00"
        if kind == "length_byte":
            changed[0] = (changed[0] + fault.details.get("delta", 1)) & 0xFF
        elif kind == "code":
            changed[1] = fault.details.get("code", (changed[1] + 2) & 0xFF)
        elif kind == "idm":
            if len(changed) < 10:
                raise _not_applicable(fault, "the answer carries no IDm")
            changed[2] ^= 0xFF
        elif kind == "count":
            if len(changed) < 13 or changed[1] != 0x07 or changed[10] != 0:
                raise _not_applicable(fault, "the answer is not a successful Read")
            changed[12] = (changed[12] + fault.details.get("delta", 1)) & 0xFF
        else:
            raise _not_applicable(fault, "not a fault of a card's frame")
        return bytes(changed)

    def _data_runner(self, fetch, le: int | None, is_idm: bool = False):
        """Get Data and Read Binary: the reader answers data it holds or read itself."""
        def run(fault):
            data, error = fetch()
            if data is None:
                if fault is not None and fault.kind == "silent" and self.dialect == "sony":
                    return SW_CARD_SILENT
                if fault is not None:
                    raise _not_applicable(fault, f"the answer is the error {error.hex(' ').upper()}")
                return error
            if le not in (None, 0, len(data)):
                if fault is not None:
                    raise _not_applicable(fault, "the answer is a wrong-length error")
                return bytes([0x6C, len(data)])
            if fault is None:
                return data + SW_OK
            kind = fault.kind
            if kind == "short":
                return data[:-1] + SW_OK
            if kind == "long":
                return data + b"\x00" + SW_OK
            if kind == "idm" and is_idm:
                return bytes([data[0] ^ 0xFF]) + data[1:] + SW_OK
            if kind == "silent" and self.dialect == "sony":
                return SW_CARD_SILENT
            raise _not_applicable(fault, f"no {kind} fault for data the reader answers itself")
        return run


# ---------------------------------------------------------------------------
# The sockets


def _quickack(sock: socket.socket) -> None:
    if hasattr(socket, "TCP_QUICKACK"):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)


class _Connection:
    def __init__(self, sock: socket.socket):
        self.sock = sock
        self.stop = threading.Event()
        self.thread: threading.Thread | None = None

    def shut(self) -> None:
        self.stop.set()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def close(self) -> None:
        self.shut()
        try:
            self.sock.close()
        except OSError:
            pass


class _Slot:
    def __init__(self, index: int, port: int):
        self.index = index
        self.port = port
        self.lock = threading.RLock()
        self.reader: Reader | None = None
        self.conn: _Connection | None = None
        self.events: list[int] = []
        self.power_on_seen = False
        self.powered = threading.Event()
        self.generation = 0

    def emptied(self) -> None:
        """The card has left (call with the lock held): it is no longer powered."""
        self.conn = None
        self.power_on_seen = False
        self.powered.clear()


class VirtualReader:
    """Cards on vpcd's slots, one TCP connection and daemon thread each.

    Every call first raises an exception a slot's thread met since the last
    call (FaultNotApplicable included).  trace(slot, what, data) is called for
    every message: "event" (vpcd's 1-byte command), "atr" (the ATR sent),
    "apdu", "answer", and "inserted" and "removed" with no data.
    """

    CONNECT_TIMEOUT = 5.0
    IO_TIMEOUT = 5.0
    POLL_INTERVAL = 0.2

    def __init__(self, ports=(35963, 35964), host: str = "127.0.0.1", trace=None):
        self.host = host
        self.trace = trace
        self._slots = [_Slot(i, port) for i, port in enumerate(ports)]
        self._errors: list[BaseException] = []
        self._errors_lock = threading.Lock()
        self._closed = False

    # -- errors

    def _record(self, slot: _Slot, error: BaseException) -> None:
        error.add_note(f"(in the thread of virtual reader slot {slot.index}, port {slot.port})")
        with self._errors_lock:
            self._errors.append(error)

    def check(self) -> None:
        """Raises the first exception a slot's thread met, if any."""
        with self._errors_lock:
            error = self._errors.pop(0) if self._errors else None
        if error is not None:
            raise error

    def _slot(self, slot: int) -> _Slot:
        self.check()
        if self._closed:
            raise RuntimeError("the virtual reader is closed")
        if not 0 <= slot < len(self._slots):
            raise IndexError(f"no slot {slot}: {len(self._slots)} ports")
        return self._slots[slot]

    def _reader(self, s: _Slot) -> Reader:
        if s.reader is None:
            raise RuntimeError(f"no card was ever inserted in slot {s.index}")
        return s.reader

    def _emit(self, slot: _Slot, what: str, data=b"") -> None:
        if self.trace is not None:
            self.trace(slot.index, what, data)

    # -- cards in and out

    def insert(self, slot: int, card, dialect: str | None = None, *, model: str | None = None,
               **options) -> None:
        """Puts `card` on slot `slot` behind a reader of `dialect` (by default
        "transparent") or of `model` (a name of MODELS); returns once connected.

        A card already there is removed first.  A card whose image says
        `absent` connects nothing.  options: those of Reader (READER_OPTIONS).
        """
        s = self._slot(slot)
        reader = Reader(card, dialect, model=model, **options)
        self._disconnect(s)
        with s.lock:
            s.reader = reader
            s.events = []
            generation = s.generation
        if getattr(card, "absent", False):
            return
        self._connect(s, generation)

    def _connect(self, s: _Slot, generation: int) -> bool:
        sock = socket.create_connection((self.host, s.port), timeout=self.CONNECT_TIMEOUT)
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.settimeout(self.IO_TIMEOUT)
            conn = _Connection(sock)
            with s.lock:
                if self._closed or s.generation != generation or s.conn is not None:
                    sock.close()
                    return False
                s.emptied()
                s.conn = conn
                s.reader.reset_state()
                conn.thread = threading.Thread(target=self._serve, args=(s, conn), daemon=True,
                                               name=f"vreader-slot{s.index}")
                conn.thread.start()
        except BaseException:
            sock.close()
            raise
        self._emit(s, "inserted")
        return True

    def _disconnect(self, s: _Slot, deadline: float | None = None) -> None:
        with s.lock:
            conn = s.conn
            s.emptied()
            s.generation += 1            # a pending reinsertion no longer applies
        if conn is None:
            return
        conn.shut()
        if conn.thread is not None and conn.thread is not threading.current_thread():
            conn.thread.join(max(0.0, (deadline or time.monotonic() + 2.0) - time.monotonic()))
        conn.close()

    def remove(self, slot: int) -> None:
        """Takes the card away: closes the slot's socket (nothing when it is empty)."""
        self._disconnect(self._slot(slot))

    def close(self) -> None:
        """Removes every card and stops every thread; returns within about two seconds."""
        self._closed = True
        deadline = time.monotonic() + 2.0
        for s in self._slots:
            with s.lock:
                if s.conn is not None:
                    s.conn.shut()
        for s in self._slots:
            self._disconnect(s, deadline)
        self.check()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- the connection's thread

    def _serve(self, s: _Slot, conn: _Connection) -> None:
        try:
            buffer = bytearray()
            while not conn.stop.is_set():
                readable, _, _ = select.select([conn.sock], [], [], self.POLL_INTERVAL)
                if not readable:
                    continue
                _quickack(conn.sock)
                chunk = conn.sock.recv(65536)
                if not chunk:
                    break
                buffer += chunk
                while len(buffer) >= 2:
                    size = int.from_bytes(buffer[:2], "big")
                    if len(buffer) < 2 + size:
                        break
                    message = bytes(buffer[2:2 + size])
                    del buffer[:2 + size]
                    if not self._handle(s, conn, message):
                        return
        except (OSError, ValueError) as error:
            if not conn.stop.is_set():
                self._record(s, error)
        except BaseException as error:
            self._record(s, error)
        finally:
            conn.close()
            with s.lock:
                if s.conn is conn:
                    s.emptied()

    def _send(self, conn: _Connection, payload: bytes) -> None:
        if not payload:
            raise RuntimeError("an empty answer would hang vpcd")
        conn.sock.sendall(len(payload).to_bytes(2, "big") + payload)

    def _handle(self, s: _Slot, conn: _Connection, message: bytes) -> bool:
        """Answers one vpcd message; False once the card has left."""
        if not message:
            return True
        if len(message) == 1:
            command = message[0]
            reply = None
            with s.lock:
                s.events.append(command)
                s.reader.power(command)
                if command in (VPCD_POWER_ON, VPCD_RESET):
                    s.power_on_seen = True
                elif command == VPCD_GET_ATR:
                    reply = s.reader.atr()
                    if s.power_on_seen:
                        s.powered.set()
            self._emit(s, "event", message)
            if reply is not None:
                self._send(conn, reply)
                self._emit(s, "atr", reply)
            return True
        self._emit(s, "apdu", message)
        with s.lock:
            try:
                answer = s.reader.transmit(message)
            except (FaultNotApplicable, ReplayMismatch) as error:
                self._record(s, error)
                answer = SW_REFUSED
            if isinstance(answer, Removal):
                if s.conn is conn:
                    s.emptied()
                generation = s.generation
        if isinstance(answer, Removal):
            conn.close()
            self._emit(s, "removed")
            if answer.reinsert_after is not None:
                timer = threading.Timer(answer.reinsert_after, self._reinsert, (s, generation))
                timer.daemon = True
                timer.start()
            return False
        self._send(conn, answer)
        self._emit(s, "answer", answer)
        return True

    def _reinsert(self, s: _Slot, generation: int) -> None:
        try:
            with s.lock:
                if self._closed or s.generation != generation or s.conn is not None:
                    return
            self._connect(s, generation)
        except BaseException as error:
            self._record(s, error)

    # -- state

    def connected(self, slot: int) -> bool:
        s = self._slot(slot)
        with s.lock:
            return s.conn is not None

    def configure(self, slot: int, **changes) -> None:
        """Changes the slot's dialect, model, card, reader options or card options in place."""
        s = self._slot(slot)
        with s.lock:
            self._reader(s).configure(**changes)

    def fault(self, slot: int, kind: str, command: str = "any", at: int | None = None,
              **details) -> None:
        """Plants a one-shot fault (see the module's description)."""
        s = self._slot(slot)
        with s.lock:
            self._reader(s).add_fault(kind, command, at, **details)

    def pending_faults(self, slot: int) -> list[str]:
        """The kinds of the faults that have not fired yet."""
        s = self._slot(slot)
        with s.lock:
            return [f.kind for f in self._reader(s).faults]

    def log(self, slot: int) -> list[bytes]:
        s = self._slot(slot)
        with s.lock:
            return list(s.reader.log) if s.reader is not None else []

    def clear_log(self, slot: int) -> None:
        s = self._slot(slot)
        with s.lock:
            if s.reader is not None:
                s.reader.log.clear()

    def events(self, slot: int) -> list[int]:
        s = self._slot(slot)
        with s.lock:
            return list(s.events)

    def wait_powered(self, slot: int, timeout: float) -> bool:
        """Waits until vpcd asked for the ATR after powering the card (pcscd has seen it)."""
        s = self._slot(slot)
        result = s.powered.wait(timeout)
        self.check()
        return result


# ---------------------------------------------------------------------------
# Command line

_EVENT_NAMES = {VPCD_POWER_OFF: "power off", VPCD_POWER_ON: "power on",
                VPCD_RESET: "reset", VPCD_GET_ATR: "ATR?"}


class _Printer:
    """Prints the trace; pcscd's presence checks (an ATR request every half
    second or so) only after an insertion or a power-on, unless verbose."""

    def __init__(self, verbose: bool):
        self.verbose = verbose
        self.lock = threading.Lock()
        self.show_atr: dict[int, bool] = {}

    def __call__(self, slot: int, what: str, data: bytes) -> None:
        with self.lock:
            if what == "event" and data[0] == VPCD_GET_ATR or what == "atr":
                if not (self.verbose or self.show_atr.get(slot, True)):
                    return
                if what == "atr":
                    self.show_atr[slot] = False
            elif what == "event" and data[0] in (VPCD_POWER_ON, VPCD_RESET) or what == "inserted":
                self.show_atr[slot] = True
            if what == "event":
                text = _EVENT_NAMES.get(data[0], f"command {data[0]}")
            elif what == "apdu":
                text = "> " + data.hex(" ").upper()
            elif what in ("answer", "atr"):
                text = "< " + data.hex(" ").upper()
            else:
                text = f"card {what}"
            print(f"{time.strftime('%H:%M:%S')} [{slot}] {text}", flush=True)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="A virtual FeliCa reader for pcscd's vpcd driver.")
    parser.add_argument("--port", type=int, default=35963, help="vpcd's port of slot 0")
    parser.add_argument("--port2", type=int, help="vpcd's port of slot 1 (a second card)")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--card", help="card-image file")
    source.add_argument("--replay", metavar="TRACE", help="a trace of the PC/SC library to play back")
    reader_kind = parser.add_mutually_exclusive_group()
    reader_kind.add_argument("--dialect", choices=DIALECTS)
    reader_kind.add_argument("--model", choices=sorted(MODELS))
    parser.add_argument("--max-blocks", type=int, default=8)
    parser.add_argument("--contact-in-slot-1", action="store_true",
                        help="slot 1 holds a contact card that is not FeliCa")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--verbose", action="store_true", help="print every presence check too")
    args = parser.parse_args(argv)

    ports = [args.port]
    if args.port2 is not None or args.contact_in_slot_1:
        ports.append(args.port2 if args.port2 is not None else args.port + 1)
    path = args.card or args.replay
    try:
        if args.replay:
            cards = [Replay.from_file(args.replay)]
        else:
            cards = [FelicaCard.from_file(args.card, max_blocks=args.max_blocks)]
    except (OSError, UnicodeDecodeError, ValueError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        return 2
    if len(ports) == 2:
        if args.contact_in_slot_1:
            cards.append(ContactCard())
        else:     # a second card of the image; nothing beside a trace
            cards.append(None if args.replay else FelicaCard.from_file(args.card, max_blocks=args.max_blocks))
    if cards[0].absent:
        print("the card image says absent: slot 0 stays empty", flush=True)

    reader = VirtualReader(ports, host=args.host, trace=_Printer(args.verbose))
    waiting = [False] * len(ports)
    played = False
    try:
        while True:
            try:
                reader.check()
            except ReplayMismatch as error:
                print(f"the trace does not match: {error}", file=sys.stderr, flush=True)
                return 1
            if args.replay and not played and cards[0].remaining == 0:
                print(f"{args.replay}: played to its end", flush=True)
                played = True
            for slot, card in enumerate(cards):
                if card is None or getattr(card, "absent", False) or reader.connected(slot):
                    continue
                try:
                    reader.insert(slot, card, args.dialect, model=args.model)
                    waiting[slot] = False
                except OSError as error:
                    if not waiting[slot]:
                        print(f"slot {slot}: waiting for vpcd on {args.host}:{ports[slot]} ({error})",
                              flush=True)
                        waiting[slot] = True
            time.sleep(1.0 if not args.replay else 0.1)
    except KeyboardInterrupt:
        pass
    finally:
        reader.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
