#!/usr/bin/python3
"""Tests of the virtual reader: the card model, the four dialects, the faults,
and one card over a socket that speaks vpcd's framing.

Run: /usr/bin/python3 tests/pcsc/vreader_test.py
"""

import os
import socket
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import vreader  # noqa: E402
from vreader import (ContactCard, FaultNotApplicable, FelicaCard,  # noqa: E402
                     OtherContactless, Reader, Removal, VirtualReader)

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
            ("unknown object", [start, (f"FF C2 00 01 0A 95 06 {POLL} 99 00", "C0 03 01 6A 81 90 00")]),
            ("two frames", [start, (f"FF C2 00 01 10 95 06 {POLL} 95 06 {POLL}", "C0 03 01 6A 81 90 00")]),
            ("object cut", [start, (f"FF C2 00 01 08 95 07 {POLL}", "C0 03 01 6A 81 90 00")]),
            ("another protocol", [("FF C2 00 02 04 8F 02 00 03", "C0 03 01 6A 81 90 00")]),
            ("unknown session object", [("FF C2 00 00 02 83 00", "C0 03 01 6A 81 90 00")]),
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
            Reader(test_card(), "acr39")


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


if __name__ == "__main__":
    unittest.main()
