#!/usr/bin/python3
"""Programs that no one here wrote, against the virtual readers through the
real PC/SC stack (Debian's pcscd and vpcd, the virtual reader of vreader.py):

- pcsc-tools' pcsc_scan names each virtual FeliCa card as its own ATR list
  names that ATR: the storage-card form 11 00 3B (RC-S300, ACR1252) and the
  ACR122U's older form 03 F0 11.
- libnfc lists the virtual ACR122U's FeliCa card with its IDm.  Debian's
  libnfc is built without its ACR122 PC/SC driver (acr122_pcsc): nfc-list
  cannot open a PC/SC reader at all, and that test is an expected failure
  until it can.  The PN532 answers of the virtual ACR122U are still put to
  libnfc: its pn532_uart driver talks to a pseudo-terminal, and the test
  carries each PN532 frame to the reader named "ACS ACR122U PICC Interface
  00 00" as the ACR122U's pseudo-APDU (FF 00 00 00 Lc D4 ...) through pcscd,
  and its answer back, as the ACR122U's own driver would.

    clients_test.py <pcsc_driver> [unittest options]

The driver is pcsc_test's, which its Daemon uses to wait for pcscd; nothing
here depends on the PC/SC reader library beyond that.  Runs pcscd as
pcsc_test does (root, or sudo without a password), in a mount namespace of
its own.

One pcscd, one vpcd entry: vpcd (vsmartcard-vpcd 3.3 in Debian 12) serves
slot n of every entry of one pcscd from one connection, so a second entry's
readers show the first entry's cards (seen: "Virtual PCD 00 00" and "ACS
ACR122U PICC Interface 00 00" both showed the card on the ACR122U's port, and
the other port was never asked anything).  Both cards therefore lie on the
ACR122U entry's two slots.
"""
import ctypes
import ctypes.util
import os
import pathlib
import pty
import re
import select
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True
import pcsc_test  # noqa: E402
import vreader  # noqa: E402

ACR122U = "ACS ACR122U PICC Interface"
SAMPLE = ROOT / "sim/sample-card.txt"
# The card images' IDm, read here apart from vreader.
IDM = re.search(r"^idm\s+([0-9A-Fa-f]{16})", SAMPLE.read_text(), re.M).group(1).upper()

STACK = {}


def setUpModule():
    daemon = pcsc_test.Daemon(name=ACR122U)
    daemon.start()
    STACK["daemon"] = daemon
    port = daemon.port
    reader = vreader.VirtualReader(ports=(port, port + 1))
    STACK["reader"] = reader
    card = vreader.FelicaCard.from_file(str(SAMPLE))
    reader.insert(0, card, model="acr122u")
    reader.insert(1, vreader.FelicaCard.from_file(str(SAMPLE)), model="rcs300")
    for slot in (0, 1):
        if not reader.wait_powered(slot, 10):
            raise RuntimeError(f"pcscd did not power the card of {daemon.reader(slot)}")


def tearDownModule():
    if "reader" in STACK:
        STACK["reader"].close()
    if "daemon" in STACK:
        STACK["daemon"].stop()


def run(command, timeout=20, **environment):
    """A program's exit status and output (stdout and stderr together)."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=timeout, env=dict(os.environ, **environment))
    return result.returncode, result.stdout


ANSI = re.compile(r"\x1b\[[0-9;]*m")


class PcscScan(unittest.TestCase):
    """pcsc_scan -t <seconds> prints each reader's state once, with its ATR
    analysis, and ends: the names under "Possibly identified card" are those
    of every entry of its ATR list that matches the card's ATR."""

    @classmethod
    def setUpClass(cls):
        home = tempfile.TemporaryDirectory(prefix="pelkart-scan-")
        cls.addClassCleanup(home.cleanup)
        # A home of its own: no list the user's cache holds stands in for the system's.
        status, output = run(["pcsc_scan", "-t", "2"], HOME=home.name)
        cls.status, cls.output = status, ANSI.sub("", output)

    def section(self, reader):
        """What pcsc_scan printed under the reader's first "Reader <n>: <name>" line."""
        parts = re.split(r"^ Reader \d+: (.*)$", self.output, flags=re.M)
        sections = dict(zip(parts[1::2], parts[2::2]))
        self.assertIn(reader, sections, self.output)
        return sections[reader]

    @staticmethod
    def entries(atr, path):
        """The names an ATR list gives to `atr`: each entry (a pattern, then its
        lines of text each led by a tab) whose pattern matches it."""
        names, matched = [], False
        for line in pathlib.Path(path).read_text(errors="replace").splitlines():
            if line.startswith("#") or not line.strip():
                matched = False
            elif line.startswith("\t"):
                if matched:
                    names.append(line.strip())
            else:
                matched = re.fullmatch(line.strip(), atr) is not None
        return names

    def identified(self, reader, atr):
        section = self.section(reader)
        self.assertIn(f"ATR: {atr}", section)
        listing = re.search(r"Possibly identified card \(using (.*)\):\n((?:.*\n)*?)\n", section)
        self.assertIsNotNone(listing, f"{reader}: no card identified:\n{section}")
        named = [line.strip() for line in listing.group(2).splitlines() if line.startswith("\t")]
        return named, self.entries(atr, listing.group(1))

    def test_it_ran(self):
        self.assertEqual(self.status, 0, self.output)

    def test_each_card_named_from_the_list(self):
        cases = [
            # (slot, its ATR, a word the list's own entry for that ATR holds)
            (1, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 11 00 3B 00 00 00 00 42", "FeliCa"),
            # The list's entry for the ACR122U's form names the cards that were
            # seen with it (a transit card, a phone), not FeliCa; its pattern for
            # standard 03 says ISO 14443 A: ACS's form uses 03 for FeliCa.
            (0, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 F0 11 00 00 00 00 8A", "Bangkok Metro"),
        ]
        for slot, atr, word in cases:
            with self.subTest(atr=atr):
                named, listed = self.identified(STACK["daemon"].reader(slot), atr)
                self.assertTrue(any(word in name for name in listed), listed)   # the list knows the ATR
                self.assertEqual(named, listed)


# ---------------------------------------------------------------------------
# libnfc

def nfc_list(device, timeout=20):
    return run(["nfc-list"], timeout=timeout, LIBNFC_DEFAULT_DEVICE=device, LIBNFC_AUTO_SCAN="false",
               LIBNFC_INTRUSIVE_SCAN="false", LIBNFC_LOG_LEVEL="3")


def listed_felica_idms(output):
    """The IDm of each FeliCa target nfc-list printed ("ID (NFCID2): 01 02 ...")."""
    return [re.sub(r"\s+", "", idm).upper()
            for idm in re.findall(r"ID \(NFCID2\):\s*((?:[0-9a-fA-F]{2}\s+){7}[0-9a-fA-F]{2})", output)]


class PcscLite:
    """The few PC/SC calls the bridge needs, through libpcsclite."""

    SCOPE_SYSTEM, SHARE_SHARED, PROTOCOLS, LEAVE_CARD = 2, 2, 3, 0

    class IoRequest(ctypes.Structure):
        _fields_ = [("protocol", ctypes.c_ulong), ("size", ctypes.c_ulong)]

    def __init__(self, reader):
        self.lib = ctypes.CDLL(ctypes.util.find_library("pcsclite") or "libpcsclite.so.1")
        self.context = ctypes.c_long()
        self.card = ctypes.c_long()
        protocol = ctypes.c_ulong()
        self.check("SCardEstablishContext", self.lib.SCardEstablishContext(
            ctypes.c_ulong(self.SCOPE_SYSTEM), None, None, ctypes.byref(self.context)))
        self.check("SCardConnect", self.lib.SCardConnect(
            self.context, reader.encode(), ctypes.c_ulong(self.SHARE_SHARED), ctypes.c_ulong(self.PROTOCOLS),
            ctypes.byref(self.card), ctypes.byref(protocol)))
        self.pci = self.IoRequest(protocol.value, ctypes.sizeof(self.IoRequest))

    @staticmethod
    def check(call, result):
        if result != 0:
            raise OSError(f"{call}: {result & 0xFFFFFFFF:08X}")

    def transmit(self, apdu: bytes) -> bytes:
        answer = ctypes.create_string_buffer(300)
        size = ctypes.c_ulong(len(answer))
        self.check("SCardTransmit", self.lib.SCardTransmit(
            self.card, ctypes.byref(self.pci), apdu, ctypes.c_ulong(len(apdu)), None, answer, ctypes.byref(size)))
        return answer.raw[:size.value]

    def close(self):
        self.lib.SCardDisconnect(self.card, ctypes.c_ulong(self.LEAVE_CARD))
        self.lib.SCardReleaseContext(self.context)


PN532_GET_FIRMWARE = bytes.fromhex("D4 02")
PN532_SAM_NORMAL = bytes.fromhex("D4 14 01")                 # SAMConfiguration, normal mode
PN532_ACK = bytes.fromhex("00 00 FF 00 FF 00")
PN532_ERROR = bytes.fromhex("00 00 FF 01 FF 7F 81 00")     # the PN532's application error frame


def pn532_frame(data: bytes) -> bytes:
    """A PN532 normal information frame (NXP's PN532 user manual) carrying data."""
    return (b"\x00\x00\xff" + bytes([len(data), -len(data) & 0xFF]) + data
            + bytes([-sum(data) & 0xFF, 0x00]))


class Pn532Bridge:
    """A pseudo-terminal that answers as a PN532 on a serial line, carrying
    each command to the virtual ACR122U through PC/SC as FF 00 00 00 Lc <D4 ...>."""

    def __init__(self, pcsc):
        self.pcsc = pcsc
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        self.commands: list[bytes] = []
        self.errors: list[BaseException] = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        buffer = bytearray()
        try:
            while not self.stop.is_set():
                ready, _, _ = select.select([self.master], [], [], 0.1)
                if not ready:
                    continue
                buffer += os.read(self.master, 4096)
                while True:
                    start = buffer.find(b"\x00\x00\xff")
                    if start < 0 or len(buffer) < start + 5:
                        break
                    size, check = buffer[start + 3], buffer[start + 4]
                    if (size, check) == (0x00, 0xFF):                  # an ACK from the host: abort
                        del buffer[:start + 6]
                        continue
                    end = start + 5 + size + 2
                    if len(buffer) < end:
                        break
                    data = bytes(buffer[start + 5:start + 5 + size])
                    del buffer[:end]
                    os.write(self.master, PN532_ACK + self.answer(data))
        except OSError as error:
            if not self.stop.is_set():
                self.errors.append(error)

    def answer(self, data: bytes) -> bytes:
        self.commands.append(data)
        response = self.pcsc.transmit(b"\xff\x00\x00\x00" + bytes([len(data)]) + data)
        if len(response) < 2 or response[-2:] != b"\x90\x00" or response[:1] != b"\xd5":
            return PN532_ERROR
        return pn532_frame(response[:-2])

    def close(self):
        self.stop.set()
        self.thread.join(2)
        os.close(self.master)
        os.close(self.slave)


class Libnfc(unittest.TestCase):

    @unittest.expectedFailure
    def test_the_acr122_driver_lists_the_card(self):
        # Debian 12's libnfc6 (1.8.0-2) has no acr122_pcsc driver: it is not
        # linked to libpcsclite, and its log says 'No driver available to
        # handle "acr122_pcsc:..."'.  The tool's packaging, not the reader.
        status, output = nfc_list(f"acr122_pcsc:{STACK['daemon'].reader(0)}")
        self.assertNotIn("No driver available", output)
        self.assertEqual(listed_felica_idms(output), [IDM], output)

    def test_libnfc_finds_the_felica_card_through_the_acr122us_pn532(self):
        pcsc = PcscLite(STACK["daemon"].reader(0))
        self.addCleanup(pcsc.close)
        bridge = Pn532Bridge(pcsc)
        self.addCleanup(bridge.close)
        status, output = nfc_list(f"pn532_uart:{bridge.device}")
        self.assertEqual(bridge.errors, [])
        self.assertEqual(status, 0, output)
        self.assertIn("NFC device: user defined default device opened", output)
        self.assertNotIn("error\t", output)
        self.assertEqual(listed_felica_idms(output), [IDM, IDM], output)      # at 212 and at 424 kbps
        self.assertIn(PN532_GET_FIRMWARE, bridge.commands)
        self.assertIn(PN532_SAM_NORMAL, [c[:3] for c in bridge.commands])



if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pcsc_test.DRIVER = sys.argv.pop(1)
    unittest.main()
