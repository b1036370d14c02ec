#!/usr/bin/python3
"""Tests of the virtual reader: the card model, the four dialects, the faults,
and one card over a socket that speaks vpcd's framing.

Run: /usr/bin/python3 tests/pcsc/vreader_test.py
"""

import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import vreader  # noqa: E402
from vreader import (ContactCard, FaultNotApplicable, FelicaCard,  # noqa: E402
                     MultiSystemCard, OtherContactless, Reader, Removal, VirtualReader)

SAMPLE_CARD = os.path.join(HERE, "..", "..", "sim", "sample-card.txt")


def h(text: str) -> bytes:
    """Bytes from hex written with spaces; None stays None."""
    return None if text is None else bytes.fromhex(text)


IDM = "01 02 03 04 05 06 07 08"
PMM = "11 12 13 14 15 16 17 18"
BAL = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"
BAL_SHORT = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E"
# History block k of the test card is the byte Bk sixteen times.
HIST = {k: " ".join([f"B{k}"] * 16) for k in range(10)}

TEST_IMAGE = "\n".join(
    ["idm 0102030405060708", "pmm 1112131415161718",
     "service 008B", "block 000102030405060708090A0B0C0D0E0F",
     "service 090F"]
    + ["block " + HIST[k].replace(" ", "") for k in range(10)]) + "\n"

POLL = "06 00 00 03 00 00"
POLL_ANSWER = f"12 01 {IDM} {PMM}"
POLL_NOBODY = "06 00 00 04 00 00"               # a system the card lacks
READ_BAL = f"10 06 {IDM} 01 8B 00 01 80 00"
READ_BAL_ANSWER = f"1D 07 {IDM} 00 00 01 {BAL}"
READ_NO_SERVICE = f"10 06 {IDM} 01 0F 10 01 80 00"
READ_8 = (f"1E 06 {IDM} 01 0F 09 08 "
          "80 00 80 01 80 02 80 03 80 04 80 05 80 06 80 07")
READ_8_ANSWER = (f"8D 07 {IDM} 00 00 08 " + " ".join(HIST[k] for k in range(8)))
READ_9 = (f"20 06 {IDM} 01 0F 09 09 "
          "80 00 80 01 80 02 80 03 80 04 80 05 80 06 80 07 80 08")
READ_4 = f"16 06 {IDM} 01 0F 09 04 80 00 80 01 80 02 80 03"
READ_5 = f"18 06 {IDM} 01 0F 09 05 80 00 80 01 80 02 80 03 80 04"


# Systems of a card of several (MultiSystemCard), beside the test card's.
STAFF_IDM = "02 02 03 04 05 06 07 08"
LITE_IDM = "03 02 03 04 05 06 07 08"
STAFF_BLOCK = "30 30 31 32 33 34 35 36 20 20 20 20 20 20 20 20"


def test_card(**options) -> FelicaCard:
    return FelicaCard.from_image(TEST_IMAGE, **options)


def run_steps(test, reader, steps):
    for number, (apdu, expected) in enumerate(steps):
        with test.subTest(step=number, apdu=apdu):
            test.assertEqual(reader.transmit(h(apdu)).hex(" ").upper(),
                             h(expected).hex(" ").upper())


class CardImageTest(unittest.TestCase):
    def test_sample_card(self):
        card = FelicaCard.from_file(SAMPLE_CARD)
        self.assertEqual(card.idm, h("01 01 01 2E A4 0B 3C 7E"))
        self.assertEqual(card.pmm, h("10 0B 4B 42 84 85 D0 FF"))
        self.assertEqual({code: len(blocks) for code, blocks in card.services.items()},
                         {0x008B: 1, 0x108F: 3, 0x090F: 20})
        self.assertEqual(card.services[0x008B][0], h("00000000000000000000002A09000155"))
        self.assertEqual(card.services[0x090F][0], h("16010003358A011C01102A0900015400"))
        self.assertEqual(card.services[0x090F][19], h("08020000356D01100000281300014100"))
        self.assertEqual(card.services[0x108F][2], h("A002012A01103584183000C800000153"))
        self.assertFalse(card.absent)
        self.assertEqual(
            card.answer(h("10 06 01 01 01 2E A4 0B 3C 7E 01 8B 00 01 80 00")),
            h("1D 07 01 01 01 2E A4 0B 3C 7E 00 00 01 00000000000000000000002A09000155"))

    def test_notepad_bom_crlf_lower_case_and_comments(self):
        text = ("\ufeff# a comment\r\nidm 0102030405060708  # trailing\r\n"
                "PMM 1112131415161718\r\n\r\nservice 090f\r\nblock " + "ab" * 16 + "\r\n")
        card = FelicaCard.from_image(text)
        self.assertEqual(card.idm, h(IDM))
        self.assertEqual(card.services, {0x090F: [h("AB" * 16)]})

    def test_absent_card_answers_nothing(self):
        card = FelicaCard.from_image(TEST_IMAGE + "absent\n")
        self.assertTrue(card.absent)
        self.assertIsNone(card.answer(h(POLL)))
        self.assertIsNone(card.answer(h(READ_BAL)))

    def test_malformed_images_name_the_first_bad_line(self):
        cases = [
            ("idm 01020304050607\npmm 1112131415161718\n", 1),        # 14 digits
            ("idm 0102030405060708\npmm 111213141516171G\n", 2),      # not hex
            ("idm 0102030405060708\nblock " + "00" * 16 + "\n", 2),   # no service yet
            ("idm 0102030405060708\npmm 1112131415161718\nservice 8B\n", 3),
            ("idm 0102030405060708\npmm 1112131415161718\nservice 008B\nblock " + "0" * 31 + "\n", 4),
            ("idm 0102030405060708\nidm 0102030405060708\n", 2),
            ("idm 0102030405060708\npmm 1112131415161718\nservice 008B\nservice 008b\n", 4),
            ("idm 0102030405060708\npmm 1112131415161718\nabsent now\n", 3),
            ("idm 0102030405060708\ncolour red\n", 2),
            ("idm 0102030405060708\n", 2),                            # no pmm at all
            ("idm 0102030405060708 0102030405060708\n", 1),
        ]
        for text, line in cases:
            with self.subTest(text=text):
                with self.assertRaises(vreader.CardImageError) as caught:
                    FelicaCard.from_image(text)
                self.assertEqual(caught.exception.line, line)


class CardModelTest(unittest.TestCase):
    def check(self, card, cases):
        for frame, expected in cases:
            with self.subTest(frame=frame):
                answer = card.answer(h(frame))
                self.assertEqual(None if answer is None else answer.hex(" ").upper(),
                                 None if expected is None else h(expected).hex(" ").upper())

    def test_polling(self):
        self.check(test_card(), [
            (POLL, POLL_ANSWER),
            ("06 00 FF FF 00 00", POLL_ANSWER),
            ("06 00 00 FF 00 00", POLL_ANSWER),
            ("06 00 FF 03 00 00", POLL_ANSWER),
            ("06 00 00 03 00 03", POLL_ANSWER),              # four time slots
            ("06 00 00 03 01 00", f"14 01 {IDM} {PMM} 00 03"),
            ("06 00 FF FF 01 00", f"14 01 {IDM} {PMM} 00 03"),
            (POLL_NOBODY, None),
            ("06 00 80 03 00 00", None),
            ("06 00 FE FF 00 00", None),
            ("06 00 FF 04 00 00", None),
            ("07 00 00 03 00 00", None),                     # length byte says 7
            ("06 00 00 03 00", None),                        # one byte missing
            ("07 00 00 03 00 00 00", None),                  # one byte too many
        ])

    def test_polling_finds_each_system_of_the_card(self):
        card = test_card(system_codes=[0x0003, 0x8008])
        self.check(card, [
            ("06 00 80 08 01 00", f"14 01 {IDM} {PMM} 80 08"),
            ("06 00 FF 08 01 00", f"14 01 {IDM} {PMM} 80 08"),
            ("06 00 FF FF 01 00", f"14 01 {IDM} {PMM} 00 03"),
            ("06 00 FE 00 00 00", None),
        ])
        card.system_codes = [0x8008]
        self.check(card, [(POLL, None), ("06 00 80 08 00 00", POLL_ANSWER)])

    def test_a_card_of_several_systems_answers_each_with_its_own_idm(self):
        # System 0 the transit card (the test card), FE00 a staff number in
        # service 1A8B, 88B4 a FeliCa Lite-S-like system.
        staff = FelicaCard(h(STAFF_IDM), h(PMM), {0x1A8B: [h(STAFF_BLOCK)]})
        lite = FelicaCard(h(LITE_IDM), h(PMM), {0x000B: [h(BAL)]})
        read_staff = f"10 06 {STAFF_IDM} 01 8B 1A 01 80 00"
        for phone in (False, True):
            with self.subTest(phone=phone):
                card = MultiSystemCard([(0x0003, test_card()), (0xFE00, staff), (0x88B4, lite)], phone=phone)
                self.check(card, [
                    ("06 00 FF FF 00 00", None if phone else POLL_ANSWER),
                    (POLL, POLL_ANSWER),
                    ("06 00 FE 00 00 00", f"12 01 {STAFF_IDM} {PMM}"),
                    ("06 00 FE 00 01 00", f"14 01 {STAFF_IDM} {PMM} FE 00"),
                    ("06 00 88 B4 00 00", f"12 01 {LITE_IDM} {PMM}"),
                    ("06 00 FF B4 00 00", f"12 01 {LITE_IDM} {PMM}"),
                    ("06 00 12 FC 00 00", None),
                    (READ_BAL, READ_BAL_ANSWER),
                    (read_staff, f"1D 07 {STAFF_IDM} 00 00 01 {STAFF_BLOCK}"),
                    (f"10 06 {LITE_IDM} 01 0B 00 01 80 00", f"1D 07 {LITE_IDM} 00 00 01 {BAL}"),
                    # A service of another system, asked of this one's IDm.
                    (f"10 06 {STAFF_IDM} 01 8B 00 01 80 00", f"0C 07 {STAFF_IDM} 01 A6"),
                    (f"10 06 {'0F ' * 7}0F 01 8B 00 01 80 00", None),
                ])
                # Every system keeps the card's block limit.
                card.max_blocks = 0
                self.check(card, [(read_staff, f"0C 07 {STAFF_IDM} 01 A2")])

    def test_read_without_encryption(self):
        self.check(test_card(), [
            (READ_BAL, READ_BAL_ANSWER),
            (f"11 06 {IDM} 01 8B 00 01 00 00 00", READ_BAL_ANSWER),           # 3-byte element
            (f"10 06 {IDM} 01 0F 09 01 80 09", f"1D 07 {IDM} 00 00 01 {HIST[9]}"),
            (f"11 06 {IDM} 01 0F 09 01 00 09 00", f"1D 07 {IDM} 00 00 01 {HIST[9]}"),
            (f"16 06 {IDM} 02 8B 00 0F 09 03 80 00 81 00 81 09",
             f"3D 07 {IDM} 00 00 03 {BAL} {HIST[0]} {HIST[9]}"),
            (f"17 06 {IDM} 02 0F 09 8B 00 03 81 00 80 02 00 05 00",
             f"3D 07 {IDM} 00 00 03 {BAL} {HIST[2]} {HIST[5]}"),
            (READ_8, READ_8_ANSWER),
            # failures: 0C 07 IDm flag1 flag2
            (READ_NO_SERVICE, f"0C 07 {IDM} 01 A6"),
            (f"10 06 {IDM} 01 0F 09 01 80 0A", f"0C 07 {IDM} 01 A8"),
            (f"11 06 {IDM} 01 0F 09 01 00 09 01", f"0C 07 {IDM} 01 A8"),    # block 0x0109
            (f"10 06 {IDM} 01 8B 00 01 80 01", f"0C 07 {IDM} 01 A8"),
            (f"0C 06 {IDM} 00 00", f"0C 07 {IDM} 01 A1"),
            (f"10 06 {IDM} 01 8B 00 01 90 00", f"0C 07 {IDM} 01 A7"),
            # silence
            ("10 06 01 02 03 04 05 06 07 09 01 8B 00 01 80 00", None),        # another card
            (f"10 06 {IDM} 01 8B 00 01 81 00", None),                        # service index 1 of 1
            (f"11 06 {IDM} 01 8B 00 01 80 00", None),                        # length byte 17, 16 sent
            (f"0F 06 {IDM} 01 8B 00 01 80 00", None),                        # length byte 15
            (f"10 06 {IDM} 01 8B 00 02 80 00", None),                        # 2 blocks, 1 element
            (f"10 06 {IDM} 01 8B 00 01 00 00", None),                        # 3-byte element cut
            (f"11 06 {IDM} 01 8B 00 01 80 00 00", None),                     # a byte after the list
            (f"0D 06 {IDM} 02 8B 00", None),                                 # service list cut
            (f"0C 06 {IDM} 01 8B", None),
            (f"0A 0C {IDM}", None),                                          # Request System Code
            (f"0D 02 {IDM} 01 8B 00", None),                                 # Request Service
            ("01", None),
            ("", None),
        ])

    def test_block_limit(self):
        cases = [
            # (max_blocks, over_limit, frame, answer)
            (8, "A2", READ_8, READ_8_ANSWER),
            (8, "A2", READ_9, f"0C 07 {IDM} 01 A2"),
            (8, "silent", READ_9, None),
            (8, "silent", READ_8, READ_8_ANSWER),
            (4, "A2", READ_4, f"4D 07 {IDM} 00 00 04 {HIST[0]} {HIST[1]} {HIST[2]} {HIST[3]}"),
            (4, "A2", READ_5, f"0C 07 {IDM} 01 A2"),
            (4, "silent", READ_5, None),
            (12, "A2", READ_9, f"9D 07 {IDM} 00 00 09 " + " ".join(HIST[k] for k in range(9))),
        ]
        for max_blocks, over_limit, frame, expected in cases:
            with self.subTest(max_blocks=max_blocks, over_limit=over_limit, frame=frame):
                card = test_card()
                card.max_blocks, card.over_limit = max_blocks, over_limit
                self.assertEqual(card.answer(h(frame)), h(expected))

    def test_the_limit_can_change_between_frames(self):
        card = test_card(max_blocks=8)
        self.assertEqual(card.answer(h(READ_5))[10:12], h("00 00"))
        card.max_blocks = 4
        self.assertEqual(card.answer(h(READ_5)), h(f"0C 07 {IDM} 01 A2"))


class DialectTest(unittest.TestCase):
    """Hand-written APDUs and answers, a sequence a case, each on a fresh reader."""

    def check(self, dialect, cases, **options):
        for name, steps in cases:
            with self.subTest(dialect=dialect, case=name):
                run_steps(self, Reader(test_card(), dialect, **options), steps)

    def test_sony(self):
        self.check("sony", [
            ("get data idm", [("FF CA 00 00 00", f"{IDM} 90 00")]),
            ("get data idm, Le 8", [("FF CA 00 00 08", f"{IDM} 90 00")]),
            ("get data idm, Le 4", [("FF CA 00 00 04", "6C 08")]),
            ("get data pmm", [("FF CA 01 00 00", f"{PMM} 90 00")]),
            ("get data other", [("FF CA 02 00 00", "6A 81")]),
            ("select and read", [("FF A4 00 01 02 8B 00", "90 00"),
                                 ("FF B0 00 00 00", f"{BAL} 90 00"),
                                 ("FF B0 00 00 10", f"{BAL} 90 00"),
                                 ("FF B0 00 01 00", "6A 82")]),
            ("last history block", [("FF A4 00 01 02 0F 09", "90 00"),
                                    ("FF B0 00 09 00", f"{HIST[9]} 90 00"),
                                    ("FF B0 00 0A 00", "6A 82"),
                                    ("FF B0 00 00 20", "6C 10")]),
            ("selection moves", [("FF A4 00 01 02 8B 00", "90 00"),
                                 ("FF A4 00 01 02 0F 09", "90 00"),
                                 ("FF B0 00 03 00", f"{HIST[3]} 90 00")]),
            ("unknown service", [("FF A4 00 01 02 0F 10", "6A 82"),
                                 ("FF B0 00 00 00", "69 86")]),
            ("failed select forgets", [("FF A4 00 01 02 8B 00", "90 00"),
                                       ("FF A4 00 01 02 09 0F", "6A 82"),  # high byte first
                                       ("FF B0 00 00 00", "69 86")]),
            ("read before select", [("FF B0 00 00 00", "69 86")]),
            ("no transparent session", [("FF C2 00 00 02 81 00", "6A 81")]),
            ("no direct transmit", [(f"FF 00 00 00 06 {POLL}", "6A 81")]),
            ("no pn532", [(f"FF 00 00 00 09 D4 40 01 {POLL}", "6A 81")]),
            ("not class FF", [("00 A4 04 00 07 A0 00 00 00 03 10 10", "6A 81")]),
            ("Lc disagrees", [("FF A4 00 01 02 8B", "67 00")]),
            ("too short", [("FF CA 00", "67 00")]),
        ])

    def test_sony_pass_through(self):
        # Taken: the card's frame and 90 00, 90 00 alone for its silence, an
        # Lc that disagrees 67 00; not taken (the default): 6A 81.
        run_steps(self, Reader(test_card(), "sony", pass_through=True), [
            (f"FF FE 01 00 06 {POLL}", f"{POLL_ANSWER} 90 00"),
            (f"FF FE 01 00 06 {POLL_NOBODY}", "90 00"),
            (f"FF FE 01 00 10 {READ_BAL}", f"{READ_BAL_ANSWER} 90 00"),
            (f"FF FE 01 00 10 {READ_NO_SERVICE}", f"0C 07 {IDM} 01 A6 90 00"),
            (f"FF FE 01 00 07 {POLL}", "67 00"),
            (f"FF FE 00 00 06 {POLL}", "6A 81"),
        ])
        run_steps(self, Reader(test_card(), "sony"), [(f"FF FE 01 00 06 {POLL}", "6A 81")])

    def test_sony_without_pmm_get_data(self):
        self.check("sony", [("pmm refused", [("FF CA 01 00 00", "6A 81"),
                                             ("FF CA 00 00 00", f"{IDM} 90 00")])],
                   pmm_get_data=False)

    def test_sony_power_off_forgets_the_selection(self):
        reader = Reader(test_card(), "sony")
        run_steps(self, reader, [("FF A4 00 01 02 8B 00", "90 00")])
        reader.power(0)
        run_steps(self, reader, [("FF B0 00 00 00", "69 86")])

    def test_transparent(self):
        start = ("FF C2 00 00 02 81 00", "C0 03 00 90 00 90 00")
        self.check("transparent", [
            ("get data idm", [("FF CA 00 00 00", f"{IDM} 90 00")]),
            ("get data pmm", [("FF CA 01 00 00", "6A 81")]),
            ("polling", [start,
                         ("FF C2 00 02 04 8F 02 03 00", "C0 03 00 90 00 90 00"),
                         (f"FF C2 00 01 08 95 06 {POLL}", f"C0 03 00 90 00 97 12 {POLL_ANSWER} 90 00")]),
            ("polling with a timer", [start, (f"FF C2 00 01 0F 95 06 {POLL} 5F 46 04 40 42 0F 00",
                                              f"C0 03 00 90 00 97 12 {POLL_ANSWER} 90 00")]),
            ("timer first, Le", [start, (f"FF C2 00 01 0F 5F 46 04 40 42 0F 00 95 06 {POLL} 00",
                                         f"C0 03 00 90 00 97 12 {POLL_ANSWER} 90 00")]),
            ("BER length in the command", [start, (f"FF C2 00 01 09 95 81 06 {POLL}",
                                                   f"C0 03 00 90 00 97 12 {POLL_ANSWER} 90 00")]),
            ("read one block", [start, (f"FF C2 00 01 12 95 10 {READ_BAL}",
                                        f"C0 03 00 90 00 97 1D {READ_BAL_ANSWER} 90 00")]),
            ("eight blocks: 81 8D", [start, (f"FF C2 00 01 20 95 1E {READ_8}",
                                             f"C0 03 00 90 00 97 81 8D {READ_8_ANSWER} 90 00")]),
            ("failure answer", [start, (f"FF C2 00 01 12 95 10 {READ_NO_SERVICE}",
                                        f"C0 03 00 90 00 97 0C 0C 07 {IDM} 01 A6 90 00")]),
            ("silent card", [start, (f"FF C2 00 01 08 95 06 {POLL_NOBODY}", "C0 03 01 64 01 90 00")]),
            ("no session", [(f"FF C2 00 01 08 95 06 {POLL}", "C0 03 01 6A 81 90 00")]),
            ("session ended", [start, ("FF C2 00 00 02 82 00", "C0 03 00 90 00 90 00"),
                               (f"FF C2 00 01 08 95 06 {POLL}", "C0 03 01 6A 81 90 00")]),
            # The answer names the object that failed, numbered from 1.
            ("unknown object", [start, (f"FF C2 00 01 0A 95 06 {POLL} 99 00", "C0 03 02 6A 81 90 00")]),
            ("two frames", [start, (f"FF C2 00 01 10 95 06 {POLL} 95 06 {POLL}", "C0 03 02 6A 81 90 00")]),
            ("object cut", [start, (f"FF C2 00 01 08 95 07 {POLL}", "C0 03 01 6A 81 90 00")]),
            ("another protocol", [("FF C2 00 02 04 8F 02 00 03", "C0 03 01 6A 81 90 00")]),
            ("unknown session object", [("FF C2 00 00 02 86 00", "C0 03 01 6A 81 90 00")]),
            ("direct transmit", [(f"FF 00 00 00 06 {POLL}", "6A 81")]),
            ("select file", [("FF A4 00 01 02 8B 00", "6A 81")]),
            ("read binary", [("FF B0 00 00 00", "6A 81")]),
        ])

    def test_direct(self):
        self.check("direct", [
            ("get data idm", [("FF CA 00 00 00", f"{IDM} 90 00")]),
            ("get data pmm", [("FF CA 01 00 00", "6A 81")]),
            ("polling", [(f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00")]),
            ("polling, Le", [(f"FF 00 00 00 06 {POLL} 00", f"{POLL_ANSWER} 90 00")]),
            ("read", [(f"FF 00 00 00 10 {READ_BAL}", f"{READ_BAL_ANSWER} 90 00")]),
            ("read eight", [(f"FF 00 00 00 1E {READ_8}", f"{READ_8_ANSWER} 90 00")]),
            ("failure answer", [(f"FF 00 00 00 10 {READ_NO_SERVICE}", f"0C 07 {IDM} 01 A6 90 00")]),
            ("silent card", [(f"FF 00 00 00 06 {POLL_NOBODY}", "63 00")]),
            ("another card's IDm", [("FF 00 00 00 10 10 06 01 02 03 04 05 06 07 09 01 8B 00 01 80 00",
                                     "63 00")]),
            ("transparent", [("FF C2 00 00 02 81 00", "6A 81")]),
            ("select file", [("FF A4 00 01 02 8B 00", "6A 81")]),
            ("read binary", [("FF B0 00 00 00", "6A 81")]),
            ("other P1", [(f"FF 00 01 00 06 {POLL}", "6A 81")]),
        ])

    def test_pn532(self):
        self.check("pn532", [
            ("get data idm", [("FF CA 00 00 00", f"{IDM} 90 00")]),
            ("polling by data exchange", [(f"FF 00 00 00 09 D4 40 01 {POLL}",
                                           f"D5 41 00 {POLL_ANSWER} 90 00")]),
            ("polling by list passive target", [("FF 00 00 00 09 D4 4A 01 01 00 00 03 00 00",
                                                 f"D5 4B 01 01 {POLL_ANSWER} 90 00")]),
            ("list passive target, system code asked",
             [("FF 00 00 00 09 D4 4A 01 01 00 FF FF 01 00", f"D5 4B 01 01 14 01 {IDM} {PMM} 00 03 90 00")]),
            ("list passive target, nobody", [("FF 00 00 00 09 D4 4A 01 01 00 00 04 00 00", "D5 4B 00 90 00")]),
            ("read", [(f"FF 00 00 00 13 D4 40 01 {READ_BAL}", f"D5 41 00 {READ_BAL_ANSWER} 90 00")]),
            ("silent card", [(f"FF 00 00 00 09 D4 40 01 {POLL_NOBODY}", "D5 41 01 90 00")]),
            ("a bare frame", [(f"FF 00 00 00 06 {POLL}", "63 00")]),
            ("transparent", [("FF C2 00 00 02 81 00", "6A 81")]),
            ("select file", [("FF A4 00 01 02 8B 00", "6A 81")]),
            ("read binary", [("FF B0 00 00 00", "6A 81")]),
        ])

    def test_atr(self):
        new_form = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"
        cases = [
            (Reader(test_card(), "sony"), new_form),
            (Reader(test_card(), "transparent"), new_form),
            (Reader(test_card(), "direct"), new_form),
            (Reader(test_card(), "pn532"), "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 F0 11 00 00 00 00 8A"),
            (Reader(test_card(), "direct", atr=h("3B 81 80 01 80 80")), "3B 81 80 01 80 80"),
            (Reader(OtherContactless(), "direct"),
             "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"),
            (Reader(ContactCard(), "sony"), "3B 88 80 01 00 73 C8 40 13 00 90 00 71"),
        ]
        for reader, atr in cases:
            with self.subTest(atr=atr):
                self.assertEqual(reader.atr(), h(atr))

    def test_cards_that_are_not_felica_get_the_apdus_as_they_are(self):
        for card in (ContactCard(), OtherContactless()):
            for dialect in vreader.DIALECTS:
                with self.subTest(card=type(card).__name__, dialect=dialect):
                    card.received.clear()
                    reader = Reader(card, dialect)
                    run_steps(self, reader, [("FF CA 00 00 00", "6D 00"),
                                             ("00 A4 04 00 02 3F 00", "6D 00")])
                    self.assertEqual(card.received, [h("FF CA 00 00 00"), h("00 A4 04 00 02 3F 00")])

    def test_configure_in_place(self):
        reader = Reader(test_card(), "direct")
        reader.configure(max_blocks=4)
        run_steps(self, reader, [(f"FF 00 00 00 18 {READ_5}", f"0C 07 {IDM} 01 A2 90 00")])
        reader.configure(over_limit="silent", dialect="pn532")
        run_steps(self, reader, [(f"FF 00 00 00 1B D4 40 01 {READ_5}", "D5 41 01 90 00")])
        reader.configure(card=ContactCard())
        run_steps(self, reader, [("FF CA 00 00 00", "6D 00")])
        for bad in ({"colour": 1}, {"dialect": "pcsc"}):
            with self.subTest(bad=bad), self.assertRaises((TypeError, ValueError)):
                reader.configure(**bad)


# The transparent exchange as the library sends it: the timer first, then the frame.
TIMER = "5F 46 04 A0 86 01 00"                     # 100 ms
START = ("FF C2 00 00 02 81 00", "C0 03 00 90 00 90 00")
RF_CYCLE = ("FF C2 00 00 04 83 00 84 00", "C0 03 00 90 00 90 00")
SWITCH = ("FF C2 00 02 04 8F 02 03 00", "C0 03 00 90 00 90 00")
END = ("FF C2 00 00 02 82 00", "C0 03 00 90 00 90 00")


def exchange(frame: str, timer: bool = True) -> str:
    """FF C2 00 01 with the timer object (unless timer=False) and the frame's 95 object."""
    body = (TIMER + " " if timer else "") + f"95 {len(h(frame)):02X} {frame}"
    return f"FF C2 00 01 {len(h(body)):02X} {body}"


POLLED = f"C0 03 00 90 00 97 12 {POLL_ANSWER} 90 00"
POLLED_WITH_OBJECTS = f"C0 03 00 90 00 92 01 00 96 02 00 00 97 12 {POLL_ANSWER} 90 00"
SILENT_AT_2 = "C0 03 02 64 01 90 00"


class ReaderModelTest(unittest.TestCase):
    """The readers' own ways: what each option and model makes of hand-written APDUs."""

    def check(self, cases, dialect=None, card=None, **options):
        for name, steps in cases:
            with self.subTest(case=name, dialect=dialect, **{k: str(v) for k, v in options.items()}):
                run_steps(self, Reader(card or test_card(), dialect, **options), steps)

    def test_the_transparent_answer_names_the_object_that_failed(self):
        self.check([
            ("timer, then a frame the card is silent to", [START, (exchange(POLL_NOBODY), SILENT_AT_2)]),
            ("the frame first, then the timer",
             [START, (f"FF C2 00 01 0F 95 06 {POLL_NOBODY} {TIMER}", "C0 03 01 64 01 90 00")]),
            ("an unknown third object", [START, (f"FF C2 00 01 11 {TIMER} 95 06 {POLL} 99 00",
                                                 "C0 03 03 6A 81 90 00")]),
            ("a timer of three bytes", [START, (f"FF C2 00 01 0E 95 06 {POLL} 5F 46 03 A0 86 01",
                                                "C0 03 02 6A 81 90 00")]),
            ("two timers", [START, (f"FF C2 00 01 16 {TIMER} {TIMER} 95 06 {POLL}", "C0 03 02 6A 81 90 00")]),
            ("the frame object cut short", [START, (f"FF C2 00 01 0F {TIMER} 95 07 {POLL}",
                                                    "C0 03 02 6A 81 90 00")]),
            ("no frame at all", [START, (f"FF C2 00 01 07 {TIMER}", "C0 03 01 6A 81 90 00")]),
            ("outside a session: the frame refused", [(exchange(POLL), "C0 03 02 6A 81 90 00")]),
            ("a second switch object", [("FF C2 00 02 08 8F 02 03 00 8F 02 03 00", "C0 03 02 6A 81 90 00")]),
            ("a session command refused whole",
             [("FF C2 00 00 04 81 00 99 00", "C0 03 02 6A 81 90 00"),
              (exchange(POLL), "C0 03 02 6A 81 90 00")]),           # no session was started
            ("success", [START, SWITCH, (exchange(POLL), POLLED)]),
        ], "transparent")

    def test_rf_off_and_on(self):
        self.check([
            ("both accepted", [START, ("FF C2 00 00 02 83 00", "C0 03 00 90 00 90 00"),
                               ("FF C2 00 00 02 84 00", "C0 03 00 90 00 90 00")]),
            ("the card is silent while the field is off",
             [START, ("FF C2 00 00 02 83 00", "C0 03 00 90 00 90 00"), (exchange(POLL), SILENT_AT_2),
              ("FF C2 00 00 02 84 00", "C0 03 00 90 00 90 00"), (exchange(POLL), POLLED)]),
            ("ending the session brings the field back",
             [START, ("FF C2 00 00 04 83 00 82 00", "C0 03 00 90 00 90 00"), START,
              (exchange(POLL), POLLED)]),
        ], "transparent")
        self.check([("off, then direct transmit is silent until on",
                     [START, ("FF C2 00 00 02 83 00", "C0 03 00 90 00 90 00"),
                      (f"FF 00 00 00 06 {POLL}", "63 00"),
                      ("FF C2 00 00 02 84 00", "C0 03 00 90 00 90 00"),
                      (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00")])],
                   "direct", session="no_felica")

    def test_response_objects(self):
        self.check([("success", [START, (exchange(POLL), POLLED_WITH_OBJECTS)]),
                    ("a card's failure answer is a success of the exchange",
                     [START, (exchange(READ_NO_SERVICE),
                              f"C0 03 00 90 00 92 01 00 96 02 00 00 97 0C 0C 07 {IDM} 01 A6 90 00")]),
                    ("silence carries none", [START, (exchange(POLL_NOBODY), SILENT_AT_2)])],
                   "transparent", response_objects=True)
        reader = Reader(test_card(), "transparent", response_objects=True)
        run_steps(self, reader, [START])
        reader.add_fault("response_status", "polling")
        run_steps(self, reader, [(exchange(POLL),
                                  f"C0 03 00 90 00 92 01 00 96 02 01 00 97 12 {POLL_ANSWER} 90 00")])
        reader.add_fault("response_status", "polling")                  # no frame to carry
        with self.assertRaises(FaultNotApplicable):
            reader.transmit(h(exchange(POLL_NOBODY)))

    def test_a_reader_that_needs_the_timer(self):
        self.check([
            ("without it: silence at the frame", [START, (exchange(POLL, timer=False), "C0 03 01 64 01 90 00")]),
            ("with it", [START, (exchange(POLL), POLLED)]),
        ], "transparent", needs_timer=True)

    def test_a_reader_that_needs_the_rf_field_cycled(self):
        off = ("FF C2 00 00 02 83 00", "C0 03 00 90 00 90 00")
        on = ("FF C2 00 00 02 84 00", "C0 03 00 90 00 90 00")
        self.check([
            ("not cycled", [START, (exchange(POLL), SILENT_AT_2)]),
            ("off and on in one command", [START, RF_CYCLE, (exchange(POLL), POLLED)]),
            ("off and on in two", [START, off, on, (exchange(POLL), POLLED)]),
            ("in one command with the start", [("FF C2 00 00 06 81 00 83 00 84 00", "C0 03 00 90 00 90 00"),
                                               (exchange(POLL), POLLED)]),
            ("on alone", [START, on, (exchange(POLL), SILENT_AT_2)]),
            ("on, then off", [START, ("FF C2 00 00 04 84 00 83 00", "C0 03 00 90 00 90 00"),
                              (exchange(POLL), SILENT_AT_2)]),
            ("off alone: silent, then on", [START, off, (exchange(POLL), SILENT_AT_2), on,
                                            (exchange(POLL), POLLED)]),
            ("cycled before the session", [off, on, START, (exchange(POLL), SILENT_AT_2)]),
            ("a new session wants a new cycle", [START, RF_CYCLE, (exchange(POLL), POLLED), END, START,
                                                 (exchange(POLL), SILENT_AT_2)]),
        ], "transparent", needs_rf_cycle=True)

    def test_session_commands_in_readers_of_other_dialects(self):
        exchange_refused = (exchange(POLL), "C0 03 02 6A 81 90 00")
        for dialect in ("sony", "direct", "pn532"):
            self.check([("no session", [("FF C2 00 00 02 81 00", "6A 81"), (exchange(POLL), "6A 81"),
                                        ("FF C2 00 02 04 8F 02 03 00", "6A 81")])], dialect)
            self.check([("a session that carries no FeliCa",
                         [START, RF_CYCLE, SWITCH, exchange_refused,
                          (exchange(POLL, timer=False), "C0 03 01 6A 81 90 00"), END])],
                       dialect, session="no_felica")
            self.check([("the switch refused",
                         [START, ("FF C2 00 02 04 8F 02 03 00", "C0 03 01 63 00 90 00"), exchange_refused, END])],
                       dialect, session="switch_refused")
        with self.assertRaises(ValueError):
            Reader(test_card(), "transparent", session="no_felica")
        with self.assertRaises(ValueError):
            Reader(test_card(), "direct", session="yes")

    def test_get_response(self):
        polled = f"D5 41 00 {POLL_ANSWER}"                      # 21 bytes
        # 15 blocks: the card's frame of 253 bytes, the answer 256, counted 00.
        blocks = [k % 10 for k in range(15)]
        elements = " ".join(f"80 {k:02X}" for k in blocks)
        read_15 = f"2C 06 {IDM} 01 0F 09 0F {elements}"
        read_15_answer = f"FD 07 {IDM} 00 00 0F " + " ".join(HIST[k] for k in blocks)
        self.check([
            ("data, then Get Response", [(f"FF 00 00 00 09 D4 40 01 {POLL}", "61 15"),
                                         ("FF C0 00 00 15", f"{polled} 90 00"),
                                         ("FF C0 00 00 15", "6A 81")]),          # nothing pending
            ("a wrong Le, then the right one", [(f"FF 00 00 00 09 D4 40 01 {POLL}", "61 15"),
                                                ("FF C0 00 00 10", "6C 15"),
                                                ("FF C0 00 00 00", "6C 15"),
                                                ("FF C0 00 00 15", f"{polled} 90 00")]),
            ("a plain status word as it is", [(f"FF 00 00 00 06 {POLL}", "63 00"),
                                              ("FF CA 01 00 00", "6A 81")]),
            ("the IDm too", [("FF CA 00 00 00", "61 08"), ("FF C0 00 00 08", f"{IDM} 90 00")]),
            ("another command drops what was pending", [(f"FF 00 00 00 09 D4 40 01 {POLL}", "61 15"),
                                                        (f"FF 00 00 00 06 {POLL}", "63 00"),
                                                        ("FF C0 00 00 15", "6A 81")]),
            ("256 bytes are 00", [(f"FF 00 00 00 2F D4 40 01 {read_15}", "61 00"),
                                  ("FF C0 00 00 00", f"D5 41 00 {read_15_answer} 90 00")]),
        ], "pn532", card=test_card(max_blocks=15), get_response=True)
        # Without the option Get Response is a command like any other.
        self.check([("refused", [("FF C0 00 00 15", "6A 81")])], "pn532")

    def test_multi_block_read_binary(self):
        select = ("FF A4 00 01 02 0F 09", "90 00")
        three = "FF B0 80 03 09 00 00 00 00 01 00 00 09 00"
        sixteen = "FF B0 80 10 30 " + " ".join(f"00 {k % 10:02X} 00" for k in range(16)) + " 00"
        self.check([
            ("three blocks, Le 48", [select, (three + " 30", f"{HIST[0]} {HIST[1]} {HIST[9]} 90 00")]),
            ("three blocks, Le 00", [select, (three + " 00", f"{HIST[0]} {HIST[1]} {HIST[9]} 90 00")]),
            ("one block", [select, ("FF B0 80 01 03 00 05 00 10", f"{HIST[5]} 90 00")]),
            ("sixteen, Le 00 for 256", [select, (sixteen, " ".join(HIST[k % 10] for k in range(16)) + " 90 00")]),
            ("a wrong Le", [select, (three + " 20", "6C 30")]),
            ("no Le", [select, (three, "67 00")]),
            ("a block beyond the service", [select, ("FF B0 80 02 06 00 09 00 00 0A 00 00", "6A 82")]),
            ("block 0x0100", [select, ("FF B0 80 01 03 00 00 01 00", "6A 82")]),
            ("nothing selected", [(three + " 00", "69 86")]),
            ("Lc is not 3n", [select, ("FF B0 80 02 09 00 00 00 00 01 00 00 02 00 00", "67 00")]),
            ("no block", [select, ("FF B0 80 00 03 00 00 00 00", "6A 81")]),
            ("seventeen", [select, ("FF B0 80 11 33 " + "00 00 00 " * 17 + "00", "6A 81")]),
            ("an element not led by 00", [select, ("FF B0 80 01 03 80 00 00 10", "6A 81")]),
        ], "sony")
        # The reader reads the card a block a Read: a card that takes one block a Read gives sixteen.
        self.check([("more than the card takes in one Read",
                     [select, (sixteen, " ".join(HIST[k % 10] for k in range(16)) + " 90 00")])],
                   "sony", card=test_card(max_blocks=1))
        self.check([("refused", [select, (three + " 30", "6A 81"), ("FF B0 00 01 00", f"{HIST[1]} 90 00")])],
                   "sony", multi_block=False)

    def test_pn532_behind_the_acr122u(self):
        self.check([
            ("the ACR122U's firmware", [("FF 00 48 00 00", "41 43 52 31 32 32 55 32 31 35")]),
            ("the PN532's firmware", [("FF 00 00 00 02 D4 02", "D5 03 32 01 06 07 90 00")]),
            ("SAM configuration", [("FF 00 00 00 05 D4 14 01 14 01", "D5 15 90 00")]),
            ("parameters", [("FF 00 00 00 03 D4 12 14", "D5 13 90 00")]),
            ("a register written and read", [("FF 00 00 00 05 D4 08 63 3D 07", "D5 09 90 00"),
                                             ("FF 00 00 00 06 D4 06 63 3D 63 3E", "D5 07 07 00 90 00")]),
            ("the RF field off and on", [("FF 00 00 00 04 D4 32 01 00", "D5 33 90 00"),
                                         ("FF 00 00 00 09 D4 4A 01 01 00 FF FF 01 00", "D5 4B 00 90 00"),
                                         ("FF 00 00 00 04 D4 32 01 01", "D5 33 90 00"),
                                         ("FF 00 00 00 09 D4 4A 01 01 00 FF FF 01 00",
                                          f"D5 4B 01 01 14 01 {IDM} {PMM} 00 03 90 00")]),
            ("other RF items", [("FF 00 00 00 06 D4 32 05 FF 01 FF", "D5 33 90 00")]),
            ("FeliCa at 424 kbps", [("FF 00 00 00 09 D4 4A 01 02 00 FF FF 00 00",
                                     f"D5 4B 01 01 {POLL_ANSWER} 90 00")]),
            ("type A finds nobody", [("FF 00 00 00 04 D4 4A 01 00", "D5 4B 00 90 00")]),
            ("type B finds nobody", [("FF 00 00 00 05 D4 4A 01 03 00", "D5 4B 00 90 00")]),
            ("two targets asked, one found", [("FF 00 00 00 09 D4 4A 02 01 00 00 03 00 00",
                                               f"D5 4B 01 01 {POLL_ANSWER} 90 00")]),
            ("communicate through", [(f"FF 00 00 00 08 D4 42 {POLL}", f"D5 43 00 {POLL_ANSWER} 90 00"),
                                     (f"FF 00 00 00 08 D4 42 {POLL_NOBODY}", "D5 43 01 90 00"),
                                     ("FF 00 00 00 02 D4 42", "D5 43 01 90 00")]),       # nothing to send
            ("release and deselect", [("FF 00 00 00 03 D4 52 00", "D5 53 00 90 00"),
                                      ("FF 00 00 00 03 D4 44 01", "D5 45 00 90 00")]),
            ("general status", [("FF 00 00 00 02 D4 04", "D5 05 00 01 00 00 90 00")]),
            ("the line test", [("FF 00 00 00 05 D4 00 00 AB CD", "D5 01 00 AB CD 90 00")]),
            ("power down", [("FF 00 00 00 03 D4 16 F0", "D5 17 00 90 00")]),
            ("an unknown command", [("FF 00 00 00 02 D4 00", "63 00"), ("FF 00 00 00 03 D4 00 01", "63 00"),
                                    ("FF 00 00 00 02 D5 02", "63 00")]),
        ], "pn532")

    def test_models(self):
        read = "FF B0 80 02 06 00 00 00 00 01 00 00"
        select = ("FF A4 00 01 02 0F 09", "90 00")
        cases = [
            ("rcs300", [("FF 00 00 00 06 " + POLL, "6A 81"), ("FF A4 00 01 02 0F 09", "6A 81"),
                        ("FF B0 00 00 00", "6A 81"), START,
                        (exchange(POLL), SILENT_AT_2),                         # the field not cycled
                        RF_CYCLE, SWITCH,
                        (exchange(POLL, timer=False), "C0 03 01 64 01 90 00"),
                        (exchange(POLL), POLLED_WITH_OBJECTS), END]),
            ("rcs380", [select, (read, f"{HIST[0]} {HIST[1]} 90 00"), START, RF_CYCLE, SWITCH,
                        (exchange(POLL), "C0 03 02 6A 81 90 00"), END, (f"FF FE 01 00 06 {POLL}", "6A 81")]),
            ("rcs380_pass_through", [select, (read, f"{HIST[0]} {HIST[1]} 90 00"),
                                     (f"FF FE 01 00 06 {POLL}", f"{POLL_ANSWER} 90 00"),
                                     (f"FF FE 01 00 06 {POLL_NOBODY}", "90 00")]),
            ("sony_single", [select, (read, "6A 81"), ("FF B0 00 01 00", f"{HIST[1]} 90 00"),
                             ("FF C2 00 00 02 81 00", "6A 81")]),
            ("acr1252", [(f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00"), START, SWITCH,
                         (exchange(POLL), "C0 03 02 6A 81 90 00"), END]),
            ("acr1252_switch_refused", [START, ("FF C2 00 02 04 8F 02 03 00", "C0 03 01 63 00 90 00"), END,
                                        (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00")]),
            ("acr122u", [(f"FF 00 00 00 09 D4 40 01 {POLL}", f"D5 41 00 {POLL_ANSWER} 90 00"),
                         ("FF C2 00 00 02 81 00", "6A 81")]),
            ("acr122u_old", [(f"FF 00 00 00 09 D4 40 01 {POLL}", "61 15"),
                             ("FF C0 00 00 15", f"D5 41 00 {POLL_ANSWER} 90 00")]),
            ("transparent_plain", [START, (exchange(POLL, timer=False), POLLED_WITH_OBJECTS)]),
        ]
        new_form = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"
        old_form = "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 F0 11 00 00 00 00 8A"
        self.assertEqual({name for name, _ in cases}, set(vreader.MODELS))
        for model, steps in cases:
            with self.subTest(model=model):
                reader = Reader(test_card(), model=model)
                run_steps(self, reader, steps)
                self.assertEqual(reader.atr(), h(old_form if model.startswith("acr122u") else new_form))

    def test_model_options_and_changes(self):
        reader = Reader(test_card(), model="rcs300", needs_rf_cycle=False)   # an option given wins
        run_steps(self, reader, [START, (exchange(POLL), POLLED_WITH_OBJECTS)])
        reader.configure(model="acr122u_old")
        run_steps(self, reader, [(f"FF 00 00 00 09 D4 40 01 {POLL}", "61 15")])
        reader.configure(model="rcs300")                                      # every option the model's
        run_steps(self, reader, [START, (exchange(POLL), SILENT_AT_2)])
        reader.configure(needs_rf_cycle=False, response_objects=False)
        run_steps(self, reader, [(exchange(POLL), POLLED)])                   # the session kept
        for bad in ({"model": "rcs999"}, {"model": "rcs300", "dialect": "sony"}, {"colour": "red"}):
            with self.subTest(bad=bad), self.assertRaises((TypeError, ValueError)):
                Reader(test_card(), **bad)


class FaultTest(unittest.TestCase):
    SESSION = [("FF C2 00 00 02 81 00", "C0 03 00 90 00 90 00")]
    SELECT = [("FF A4 00 01 02 8B 00", "90 00")]

    def reader(self, dialect):
        reader = Reader(test_card(), dialect)
        run_steps(self, reader, {"transparent": self.SESSION, "sony": self.SELECT}.get(dialect, []))
        return reader

    def test_each_kind(self):
        direct_read = f"FF 00 00 00 10 {READ_BAL}"
        direct_poll = f"FF 00 00 00 06 {POLL}"
        cases = [
            # (dialect, kind, command, details, apdu, answer)
            ("direct", "short", "read", {}, direct_read, f"1D 07 {IDM} 00 00 01 {BAL_SHORT} 90 00"),
            ("direct", "short", "polling", {}, direct_poll, f"12 01 {IDM} 11 12 13 14 15 16 17 90 00"),
            ("direct", "long", "read", {}, direct_read, f"{READ_BAL_ANSWER} 00 90 00"),
            ("direct", "length_byte", "read", {}, direct_read, f"1E 07 {IDM} 00 00 01 {BAL} 90 00"),
            ("direct", "length_byte", "polling", {"delta": -1}, direct_poll, f"11 01 {IDM} {PMM} 90 00"),
            ("direct", "code", "read", {}, direct_read, f"1D 09 {IDM} 00 00 01 {BAL} 90 00"),
            ("direct", "code", "polling", {}, direct_poll, f"12 03 {IDM} {PMM} 90 00"),
            ("direct", "idm", "polling", {}, direct_poll, f"12 01 FE 02 03 04 05 06 07 08 {PMM} 90 00"),
            ("direct", "idm", "read", {}, direct_read, f"1D 07 FE 02 03 04 05 06 07 08 00 00 01 {BAL} 90 00"),
            ("direct", "flags", "read", {}, direct_read, f"0C 07 {IDM} 01 A6 90 00"),
            ("direct", "flags", "read", {"flags": h("FF A8")}, direct_read, f"0C 07 {IDM} FF A8 90 00"),
            ("direct", "count", "read", {}, direct_read, f"1D 07 {IDM} 00 00 02 {BAL} 90 00"),
            ("direct", "count", "read", {"delta": -1}, direct_read, f"1D 07 {IDM} 00 00 00 {BAL} 90 00"),
            ("direct", "silent", "polling", {}, direct_poll, "63 00"),
            ("direct", "silent", "read", {}, direct_read, "63 00"),
            ("direct", "sw", "read", {}, direct_read, "6F 00"),
            ("direct", "sw", "any", {}, "FF CA 00 00 00", "6F 00"),
            ("transparent", "short", "read", {}, f"FF C2 00 01 12 95 10 {READ_BAL}",
             f"C0 03 00 90 00 97 1C 1D 07 {IDM} 00 00 01 {BAL_SHORT} 90 00"),
            ("transparent", "long", "polling", {}, f"FF C2 00 01 08 95 06 {POLL}",
             f"C0 03 00 90 00 97 13 {POLL_ANSWER} 00 90 00"),
            ("transparent", "count", "read", {}, f"FF C2 00 01 12 95 10 {READ_BAL}",
             f"C0 03 00 90 00 97 1D 1D 07 {IDM} 00 00 02 {BAL} 90 00"),
            ("transparent", "silent", "read", {}, f"FF C2 00 01 12 95 10 {READ_BAL}",
             "C0 03 01 64 01 90 00"),
            ("transparent", "sw", "any", {}, "FF C2 00 00 02 82 00", "6F 00"),
            ("transparent", "response_status", "polling", {}, f"FF C2 00 01 08 95 06 {POLL}",
             f"C0 03 00 90 00 96 02 01 00 97 12 {POLL_ANSWER} 90 00"),
            ("transparent", "response_status", "read", {"status": h("00 02")}, f"FF C2 00 01 12 95 10 {READ_BAL}",
             f"C0 03 00 90 00 96 02 00 02 97 1D {READ_BAL_ANSWER} 90 00"),
            ("pn532", "silent", "read", {}, f"FF 00 00 00 13 D4 40 01 {READ_BAL}", "D5 41 01 90 00"),
            ("pn532", "silent", "polling", {}, "FF 00 00 00 09 D4 4A 01 01 00 00 03 00 00", "D5 4B 00 90 00"),
            ("pn532", "long", "polling", {}, "FF 00 00 00 09 D4 4A 01 01 00 00 03 00 00",
             f"D5 4B 01 01 {POLL_ANSWER} 00 90 00"),
            ("pn532", "flags", "read", {"flags": h("01 A8")}, f"FF 00 00 00 13 D4 40 01 {READ_BAL}",
             f"D5 41 00 0C 07 {IDM} 01 A8 90 00"),
            ("pn532", "code", "polling", {}, f"FF 00 00 00 09 D4 40 01 {POLL}",
             f"D5 41 00 12 03 {IDM} {PMM} 90 00"),
            ("sony", "short", "read", {}, "FF B0 00 00 00", f"{BAL_SHORT} 90 00"),
            ("sony", "long", "read", {}, "FF B0 00 00 00", f"{BAL} 00 90 00"),
            ("sony", "silent", "read", {}, "FF B0 00 00 00", "64 01"),
            ("sony", "sw", "read", {}, "FF B0 00 00 00", "6F 00"),
            ("sony", "idm", "polling", {}, "FF CA 00 00 00", "FE 02 03 04 05 06 07 08 90 00"),
            ("sony", "short", "polling", {}, "FF CA 00 00 00", "01 02 03 04 05 06 07 90 00"),
            ("sony", "long", "any", {}, "FF CA 01 00 00", f"{PMM} 00 90 00"),
            ("sony", "silent", "polling", {}, "FF CA 00 00 00", "64 01"),
        ]
        for dialect, kind, command, details, apdu, expected in cases:
            with self.subTest(dialect=dialect, kind=kind, command=command, details=details):
                reader = self.reader(dialect)
                reader.add_fault(kind, command, **details)
                self.assertEqual(reader.transmit(h(apdu)).hex(" ").upper(), h(expected).hex(" ").upper())
                self.assertEqual(reader.faults, [])

    def test_remove(self):
        for dialect, apdu in (("direct", f"FF 00 00 00 06 {POLL}"), ("sony", "FF B0 00 00 00"),
                              ("transparent", "FF C2 00 00 02 82 00")):
            with self.subTest(dialect=dialect):
                reader = self.reader(dialect)
                reader.add_fault("remove")
                self.assertEqual(reader.transmit(h(apdu)), Removal(None))
                reader.add_fault("remove", reinsert_after=0.5)
                self.assertEqual(reader.transmit(h(apdu)), Removal(0.5))

    def test_garbage_never_passes_for_the_true_answer(self):
        cases = [
            ("direct", f"FF 00 00 00 06 {POLL}", 18),
            ("direct", "FF CA 00 00 00", 8),
            ("transparent", f"FF C2 00 01 08 95 06 {POLL}", 25),
            ("pn532", f"FF 00 00 00 09 D4 40 01 {POLL}", 21),
            ("sony", "FF B0 00 00 00", 16),
            ("sony", "FF CA 00 00 00", 8),
        ]
        for dialect, apdu, true_size in cases:
            for seed in range(40):
                with self.subTest(dialect=dialect, apdu=apdu, seed=seed):
                    reader = self.reader(dialect)
                    reader.add_fault("garbage", seed=seed)
                    answer = reader.transmit(h(apdu))
                    self.assertEqual(answer[-2:], h("90 00"))
                    body = answer[:-2]
                    self.assertGreater(len(body), 0)
                    self.assertNotEqual(len(body), true_size)
                    self.assertNotIn(body[0], (len(body), 0xC0, 0xD5))

    def test_faults_are_one_shot_and_wait_for_their_command(self):
        reader = Reader(test_card(), "direct")
        reader.add_fault("sw", "read")
        run_steps(self, reader, [
            (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00"),
            ("FF CA 00 00 00", f"{IDM} 90 00"),
            (f"FF 00 00 00 10 {READ_BAL}", "6F 00"),
            (f"FF 00 00 00 10 {READ_BAL}", f"{READ_BAL_ANSWER} 90 00"),
        ])
        reader.add_fault("silent", "polling")
        reader.add_fault("code", "read")
        run_steps(self, reader, [
            (f"FF 00 00 00 10 {READ_BAL}", f"1D 09 {IDM} 00 00 01 {BAL} 90 00"),
            (f"FF 00 00 00 06 {POLL}", "63 00"),
            (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00"),
        ])
        self.assertEqual(reader.faults, [])

    def test_sony_classes(self):
        reader = Reader(test_card(), "sony")
        reader.add_fault("sw", "read")
        reader.add_fault("short", "polling")
        run_steps(self, reader, [
            ("FF CA 01 00 00", f"{PMM} 90 00"),
            ("FF A4 00 01 02 8B 00", "90 00"),
            ("FF B0 00 00 00", "6F 00"),
            ("FF CA 00 00 00", "01 02 03 04 05 06 07 90 00"),
            ("FF B0 00 00 00", f"{BAL} 90 00"),
        ])

    def test_at_counts_the_log(self):
        reader = Reader(test_card(), "direct")
        reader.add_fault("sw", at=2)
        steps = [("FF CA 00 00 00", f"{IDM} 90 00"),
                 (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00"),
                 (f"FF 00 00 00 06 {POLL}", "6F 00"),
                 (f"FF 00 00 00 06 {POLL}", f"{POLL_ANSWER} 90 00")]
        run_steps(self, reader, steps)
        reader.log.clear()
        reader.add_fault("silent", "polling", at=1)
        run_steps(self, reader, [steps[1], (f"FF 00 00 00 06 {POLL}", "63 00")])
        with self.assertRaises(ValueError):
            reader.add_fault("sw", at=1)            # APDU 1 has passed
        reader.add_fault("sw", at=5)
        with self.assertRaises(ValueError):
            reader.add_fault("short", at=5)         # one fault an APDU

    def test_refused_when_planted(self):
        cases = [
            # (dialect or card, kind, command)
            ("sony", "length_byte", "any"),
            ("sony", "code", "read"),
            ("sony", "flags", "read"),
            ("sony", "count", "any"),
            ("sony", "idm", "read"),
            ("direct", "flags", "polling"),
            ("pn532", "count", "polling"),
            ("direct", "response_status", "any"),
            ("sony", "response_status", "read"),
            ("pn532", "response_status", "polling"),
            ("contact", "short", "any"),
            ("contact", "silent", "any"),
            ("contact", "sw", "read"),
            ("other", "idm", "polling"),
        ]
        for where, kind, command in cases:
            with self.subTest(where=where, kind=kind, command=command):
                card = {"contact": ContactCard, "other": OtherContactless}.get(where, test_card)()
                reader = Reader(card, where if where in vreader.DIALECTS else "direct")
                with self.assertRaises(FaultNotApplicable):
                    reader.add_fault(kind, command)
                self.assertEqual(reader.faults, [])

    def test_refused_when_it_fires(self):
        cases = [
            # (dialect, kind, command, at, apdu): the fault meets an APDU it cannot change
            ("direct", "short", "any", None, "FF CA 01 00 00"),                    # 6A 81
            ("direct", "length_byte", "any", None, "FF CA 00 00 00"),              # Get Data
            ("direct", "short", "polling", None, f"FF 00 00 00 06 {POLL_NOBODY}"),  # card silent
            ("direct", "count", "read", None, f"FF 00 00 00 10 {READ_NO_SERVICE}"),  # failure answer
            ("direct", "flags", "any", None, f"FF 00 00 00 06 {POLL}"),
            ("direct", "count", "any", None, f"FF 00 00 00 06 {POLL}"),
            ("direct", "silent", "any", None, "FF CA 00 00 00"),
            ("direct", "short", "read", 0, f"FF 00 00 00 06 {POLL}"),              # APDU 0 is a polling
            ("transparent", "short", "any", 0, "FF C2 00 00 02 81 00"),
            ("transparent", "response_status", "any", None, "FF C2 00 00 02 82 00"),
            ("pn532", "long", "any", None, f"FF 00 00 00 06 {POLL}"),              # 63 00
            ("sony", "short", "any", None, "FF A4 00 01 02 8B 00"),
            ("sony", "short", "read", None, "FF B0 00 05 00"),                     # 6A 82
            ("sony", "idm", "any", None, "FF CA 01 00 00"),                        # the PMm
        ]
        for dialect, kind, command, at, apdu in cases:
            with self.subTest(dialect=dialect, kind=kind, command=command, apdu=apdu):
                reader = Reader(test_card(), dialect)
                if dialect == "sony" and "B0" in apdu:
                    run_steps(self, reader, self.SELECT)
                reader.add_fault(kind, command, at)
                with self.assertRaises(FaultNotApplicable):
                    reader.transmit(h(apdu))
                self.assertEqual(reader.faults, [])

    def test_bad_arguments(self):
        reader = Reader(test_card(), "direct")
        with self.assertRaises(ValueError):
            reader.add_fault("smoke")
        with self.assertRaises(ValueError):
            reader.add_fault("sw", "write")
        with self.assertRaises(TypeError):
            reader.add_fault("short", delta=2)
        with self.assertRaises(ValueError):
            reader.add_fault("flags", flags=h("01"))
        with self.assertRaises(ValueError):
            Reader(test_card(), "transparent").add_fault("response_status", status=h("01"))
        with self.assertRaises(ValueError):
            Reader(test_card(), "acr39")


# A trace as the library writes one: what it sent and got, among lines for people.
TRACE = f"""# Pelkart PC/SC reader library trace (x64), begun 2026-12-13 02:15:25 UTC
0 call polling_and_get_card_information
1 connect SONY FeliCa RC-S300/P 00 00
1 atr 3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42
1 > FF C2 00 00 02 81 00
3 < C0 03 00 90 00 90 00
3 dialect transparent
4 pause 20
# a comment in the middle
25 > {exchange(POLL)}
31 < {POLLED}
31 looked at 1 reader
32 ! SCardConnect 8010000B
33 reconnect
33 atr 3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 F0 11 00 00 00 00 8A
34 > FF CA 00 00 00
35 < {IDM} 90 00
36 return 1
"""


class ReplayTest(unittest.TestCase):
    APDUS = ["FF C2 00 00 02 81 00", exchange(POLL), "FF CA 00 00 00"]

    def test_plays_the_trace_in_order(self):
        replay = vreader.Replay(TRACE)
        reader = Reader(replay)
        self.assertEqual(reader.atr(), h("3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"))
        self.assertEqual(replay.remaining, 3)
        run_steps(self, reader, [(self.APDUS[0], "C0 03 00 90 00 90 00"), (self.APDUS[1], POLLED),
                                 (self.APDUS[2], f"{IDM} 90 00")])
        self.assertEqual(replay.remaining, 0)

    def test_an_apdu_the_trace_does_not_expect(self):
        replay = vreader.Replay(TRACE)
        replay.transmit(h(self.APDUS[0]))
        with self.assertRaises(vreader.ReplayMismatch) as caught:
            replay.transmit(h("FF CA 00 00 00"))
        self.assertIn("line 10", str(caught.exception))              # the line it expected
        self.assertIn(f"expected > {h(self.APDUS[1]).hex(' ').upper()}", str(caught.exception))
        self.assertIn("received > FF CA 00 00 00", str(caught.exception))
        self.assertEqual(replay.remaining, 2)                           # nothing played
        replay.transmit(h(self.APDUS[1]))
        replay.transmit(h(self.APDUS[2]))
        with self.assertRaisesRegex(vreader.ReplayMismatch, "used up.*received > FF CA 00 00 00"):
            replay.transmit(h("FF CA 00 00 00"))

    def test_traces_that_cannot_be_played_name_their_line(self):
        atr = "0 atr 3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42\n"
        cases = [
            # (trace, the line named, words of the message)
            (atr + "1 > FF CA 00 00 00\n2 ! SCardTransmit 80100016\n", 3, "line 2 failed"),
            (atr + "1 > FF CA 00 00 00\n2 < 90 00\n3 < 90 00\n", 4, "second answer"),
            (atr + "1 < 90 00\n", 2, "before any command"),
            (atr + "1 > FF CA 00 00 00\n2 call x\n", 2, "without an answer"),
            (atr + "1 > FF CA 00 00 00\n2 > FF CA 00 00 00\n3 < 90 00\n", 2, "without an answer"),
            (atr + "1 > FF CA 0 00 00\n2 < 90 00\n", 2, "hex"),
            (atr + "1 > FFCA000000\n2 < 90 00\n", 2, "hex"),
            (atr + "1 > FF CA 00 00 00\n2 <\n", 3, "hex"),                     # an empty answer
            (atr + "1 > FF  CA 00 00 00\n2 < 90 00\n", 2, "hex"),
            ("0 atr 3B 8F 80\nx > FF CA 00 00 00\n", 2, "<ms>"),
            ("0\n", 1, "<ms>"),
            ("# no card\n0 > FF CA 00 00 00\n1 < 90 00\n", 4, "no atr"),
        ]
        for text, line, words in cases:
            with self.subTest(text=text):
                with self.assertRaises(vreader.TraceError) as caught:
                    vreader.Replay(text)
                self.assertEqual(caught.exception.line, line)
                self.assertIn(words, str(caught.exception))
        # A failed call that is no transmit is for people.
        self.assertEqual(vreader.Replay(atr + "1 ! SCardConnect 8010000B\n").remaining, 0)

    def test_from_a_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "card.trace")
            with open(path, "w", encoding="utf-8") as file:
                file.write(TRACE)
            replay = vreader.Replay.from_file(path)
            self.assertEqual(replay.remaining, 3)
            with self.assertRaisesRegex(vreader.ReplayMismatch, f"{path} line 5: expected > FF C2"):
                replay.transmit(h("FF CA 00 00 00"))


class FakeVpcd:
    """The test's side of the socket: a listening port that frames like vpcd."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(2)
        self.port = self.listener.getsockname()[1]
        self.conn = None

    def accept(self, timeout=3.0):
        self.listener.settimeout(timeout)
        if self.conn is not None:
            self.conn.close()
        self.conn, _ = self.listener.accept()
        self.conn.settimeout(3.0)

    def send(self, payload: bytes):
        # vpcd writes the length and the payload separately.
        self.conn.sendall(len(payload).to_bytes(2, "big"))
        self.conn.sendall(payload)

    def receive(self) -> bytes | None:
        """The next message, or None when the card closed the socket."""
        head = self._exactly(2)
        if head is None:
            return None
        return self._exactly(int.from_bytes(head, "big"))

    def exchange(self, payload: bytes) -> bytes | None:
        self.send(payload)
        return self.receive()

    def _exactly(self, size: int) -> bytes | None:
        data = b""
        while len(data) < size:
            chunk = self.conn.recv(size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def close(self):
        if self.conn is not None:
            self.conn.close()
        self.listener.close()


class SocketTest(unittest.TestCase):
    def setUp(self):
        self.vpcd = FakeVpcd()
        self.reader = VirtualReader(ports=(self.vpcd.port,))

    def tearDown(self):
        started = time.monotonic()
        try:
            self.reader.close()
        finally:
            self.vpcd.close()
        self.assertLess(time.monotonic() - started, 2.5)

    def test_power_apdu_removal_and_reinsertion(self):
        vpcd, reader = self.vpcd, self.reader
        reader.insert(0, test_card(), "direct")
        vpcd.accept()
        self.assertTrue(reader.connected(0))
        # A presence check asks for the ATR without powering the card.
        self.assertEqual(vpcd.exchange(b"\x04"), h("3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"))
        self.assertFalse(reader.wait_powered(0, 0.05))
        # Power on and ATR in one write.
        vpcd.conn.sendall(h("0001 01 0001 04"))
        self.assertEqual(vpcd.receive()[:2], h("3B 8F"))
        self.assertTrue(reader.wait_powered(0, 2.0))
        self.assertEqual(vpcd.exchange(h(f"FF 00 00 00 06 {POLL}")), h(f"{POLL_ANSWER} 90 00"))
        self.assertEqual(reader.events(0), [4, 1, 4])
        self.assertEqual(reader.log(0), [h(f"FF 00 00 00 06 {POLL}")])

        # The card leaves in the middle of a Read and comes back.
        reader.fault(0, "remove", command="read", reinsert_after=0.3)
        self.assertEqual(vpcd.exchange(h(f"FF 00 00 00 06 {POLL}")), h(f"{POLL_ANSWER} 90 00"))
        self.assertIsNone(vpcd.exchange(h(f"FF 00 00 00 10 {READ_BAL}")))
        self.assertFalse(reader.connected(0))
        left = time.monotonic()
        vpcd.accept()
        self.assertGreaterEqual(time.monotonic() - left, 0.2)
        self.assertFalse(reader.wait_powered(0, 0.05))
        vpcd.send(b"\x01")
        self.assertEqual(vpcd.exchange(b"\x04")[:2], h("3B 8F"))
        self.assertTrue(reader.wait_powered(0, 2.0))
        self.assertEqual(vpcd.exchange(h(f"FF 00 00 00 10 {READ_BAL}")), h(f"{READ_BAL_ANSWER} 90 00"))
        self.assertEqual(len(reader.log(0)), 4)
        self.assertEqual(reader.events(0), [4, 1, 4, 1, 4])

        reader.remove(0)
        self.assertIsNone(vpcd.receive())
        self.assertFalse(reader.connected(0))
        with self.assertRaises(socket.timeout):
            vpcd.accept(timeout=0.3)

    def test_a_fault_that_cannot_apply_is_raised_by_the_next_call(self):
        vpcd, reader = self.vpcd, self.reader
        reader.insert(0, test_card(), "direct")
        vpcd.accept()
        reader.fault(0, "short")
        self.assertEqual(vpcd.exchange(h("FF CA 01 00 00")), h("6F 00"))
        with self.assertRaises(FaultNotApplicable):
            reader.log(0)
        self.assertEqual(reader.log(0), [h("FF CA 01 00 00")])     # raised once only

    def test_contact_card_and_absent_card(self):
        vpcd, reader = self.vpcd, self.reader
        card = ContactCard()
        reader.insert(0, card, "direct")
        vpcd.accept()
        self.assertEqual(vpcd.exchange(b"\x04"), h("3B 88 80 01 00 73 C8 40 13 00 90 00 71"))
        self.assertEqual(vpcd.exchange(h("00 B0 00 00 00")), h("6D 00"))
        self.assertEqual(card.received, [h("00 B0 00 00 00")])
        reader.insert(0, FelicaCard.from_image(TEST_IMAGE + "absent\n"))
        self.assertIsNone(vpcd.receive())                          # the contact card left
        self.assertFalse(reader.connected(0))
        with self.assertRaises(socket.timeout):
            vpcd.accept(timeout=0.3)

    def test_a_trace_played_and_a_wrong_apdu(self):
        vpcd, reader = self.vpcd, self.reader
        replay = vreader.Replay(TRACE)
        reader.insert(0, replay)
        vpcd.accept()
        self.assertEqual(vpcd.exchange(b"\x04"), h("3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42"))
        self.assertEqual(vpcd.exchange(h(ReplayTest.APDUS[0])), h("C0 03 00 90 00 90 00"))
        self.assertEqual(vpcd.exchange(h("FF CA 00 00 00")), h("6F 00"))
        with self.assertRaisesRegex(vreader.ReplayMismatch, "line 10: expected > FF C2 00 01"):
            reader.log(0)
        self.assertEqual(vpcd.exchange(h(ReplayTest.APDUS[1])), h(POLLED))
        self.assertEqual(vpcd.exchange(h(ReplayTest.APDUS[2])), h(f"{IDM} 90 00"))
        self.assertEqual(replay.remaining, 0)
        reader.check()

    def test_vpcd_going_away_ends_the_slot_quietly(self):
        vpcd, reader = self.vpcd, self.reader
        reader.insert(0, test_card(), "sony")
        vpcd.accept()
        vpcd.conn.close()
        vpcd.conn = None
        deadline = time.monotonic() + 2.0
        while reader.connected(0) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(reader.connected(0))


class CommandLineTest(unittest.TestCase):
    """vreader.py as a program, against a listening port that frames like vpcd."""

    def run_program(self, *arguments):
        vpcd = FakeVpcd()
        self.addCleanup(vpcd.close)
        program = subprocess.Popen([sys.executable, os.path.join(HERE, "vreader.py"), "--port", str(vpcd.port),
                                    *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def stop():
            if program.poll() is None:
                program.send_signal(signal.SIGINT)
            try:
                program.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                program.kill()
                program.communicate()
        self.addCleanup(stop)
        vpcd.accept(timeout=5)
        return vpcd, program

    def printed(self, program, text, timeout=5.0):
        """Whether the program prints a line ending in `text` within timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([program.stdout], [], [], deadline - time.monotonic())
            line = program.stdout.readline() if ready else ""
            if not line:
                return False
            if line.rstrip("\n").endswith(text):
                return True
        return False

    def test_replay(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "card.trace")
            with open(path, "w", encoding="utf-8") as file:
                file.write(TRACE)
            vpcd, program = self.run_program("--replay", path)
            self.assertEqual(vpcd.exchange(b"\x04")[:15], h("3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B"))
            for apdu, answer in zip(ReplayTest.APDUS, ["C0 03 00 90 00 90 00", POLLED, f"{IDM} 90 00"]):
                self.assertEqual(vpcd.exchange(h(apdu)), h(answer))
            self.assertTrue(self.printed(program, f"{path}: played to its end"))
            self.assertEqual(vpcd.exchange(h("FF CA 00 00 00")), h("6F 00"))
            program.wait(timeout=5)
            self.assertEqual(program.returncode, 1)
            self.assertIn("used up", program.stderr.read())

    def test_model(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "card.txt")
            with open(path, "w", encoding="utf-8") as file:
                file.write(TEST_IMAGE)
            vpcd, _ = self.run_program("--card", path, "--model", "acr122u_old")
            self.assertEqual(vpcd.exchange(b"\x04")[12:15], h("03 F0 11"))
            self.assertEqual(vpcd.exchange(h(f"FF 00 00 00 09 D4 40 01 {POLL}")), h("61 15"))


if __name__ == "__main__":
    unittest.main()
