#!/usr/bin/python3
"""Traces of six real readers, written by hand from their makers' documents
(traces/README.md says what each models and from which source), played back
through the real PC/SC stack: Debian's pcscd with vpcd, the virtual reader
answering each APDU as the trace says (vreader.Replay), and Pelkart's code over
the PC/SC reader library in pcsc_driver.  Each trace must be played to its
end, every APDU the one it expects, and Pelkart must read the sample card's
texts (sim/sample-card.txt, read here apart from the code under test).

    fixtures_test.py <pcsc_driver> [unittest options]

Runs pcscd as pcsc_test does (root, or sudo without a password), in a mount
namespace of its own: one pcscd a reader name, one after another, each with
one vpcd entry named as the reader.  One pcscd with an entry for every name
does not work: vpcd serves slot n of every entry of one pcscd from one
connection (see clients_test.py), so a card shows on another entry's reader.
"""
import pathlib
import re
import sys
import unittest
from collections import OrderedDict

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True
import pcsc_test  # noqa: E402
import vreader  # noqa: E402

TRACES = HERE / "traces"
SAMPLE = ROOT / "sim/sample-card.txt"

# The fixtures, each a reader Pelkart reads the sample card through.
FIXTURES = [
    "rcs300-ccid.trace",                 # RC-S300, Linux CCID: transparent exchange, 92 and 96 in answers
    "acr1252u.trace",                    # ACR1252U: direct transmit; a card that refuses 12 blocks (01 A2)
    "acr122u.trace",                     # ACR122U: PN532 data exchange
    "acr122u-fw1.trace",                 # ACR122U firmware 1.x: the same through Get Response
    "rcs380-sony.trace",                 # RC-S380, Sony's driver: storage card, multi-block Read Binary
    "rcs380-sony-single-block.trace",    # the same refusing the multi-block form: a block a command
]


def reader_name(text):
    """The reader of a trace: its connect line's name less the slot numbers
    the platform appends (pcsc-lite's "00 00", Windows' "0")."""
    for line in text.splitlines():
        words = line.split(None, 2)
        if len(words) == 3 and words[1] == "connect":
            return re.sub(r"( [0-9A-F]{2} [0-9A-F]{2}| [0-9]+)$", "", words[2].strip())
    raise AssertionError("the trace connects to no reader")


def scenario(card):
    """Each export of the scenario and what it must give for the card."""
    history = "".join(card.history)
    return [
        ("FelicaRWOpen", dict(rc=1, last=0)),
        ("FelicaIDm", dict(rc=1, idm=card.idm, pmm=card.pmm, last=0)),
        ("FelicaSuicaBalance", dict(rc=1, block=card.balance, idm=card.idm, last=0)),
        ("FelicaSuicaRecordAll", dict(rc=670, block=history, idm=card.idm, last=0)),
        ("FelicaRWClose", dict(rc=1, last=0)),
    ]


def drain(reader):
    """The errors the virtual reader's thread met (a ReplayMismatch among them), cleared."""
    errors = []
    while True:
        try:
            reader.check()
            return errors
        except Exception as error:  # every kind the slot's thread recorded
            errors.append(error)


class ReaderTraces(unittest.TestCase):
    card = pcsc_test.Card(SAMPLE)

    def test_every_trace_replays_and_reads_the_sample_card(self):
        readers = OrderedDict()
        for fixture in FIXTURES:
            readers.setdefault(reader_name((TRACES / fixture).read_text()), []).append(fixture)
        for name, fixtures in readers.items():
            daemon = pcsc_test.Daemon(name=name)
            daemon.start()
            reader = vreader.VirtualReader(ports=(daemon.port,))
            control = pcsc_test.Driver(self)
            try:
                for fixture in fixtures:
                    with self.subTest(fixture=fixture, reader=name):
                        self.replay(TRACES / fixture, name, reader, control, daemon.reader(0))
            finally:
                control.close(check_handles=False)
                reader.close()
                daemon.stop()

    def replay(self, path, name, reader, control, slot_name):
        replay = vreader.Replay.from_file(str(path))
        reader.insert(0, replay)
        self.assertEqual(control(f"wait present 5000 {slot_name}").line, "ok", f"{slot_name}: no card")
        driver = pcsc_test.Driver(self, PELKART_READER=name)
        try:
            for export, expected in scenario(self.card):
                answer = driver(export)
                mismatches = drain(reader)
                if mismatches:
                    self.fail(f"{export}: " + "; ".join(map(str, mismatches)))
                for key, value in expected.items():
                    self.assertEqual(answer.get(key), str(value), f"{export} {key}: {answer.line}")
                self.assertEqual(answer.get("guard"), "ok", f"{export}: a write past a buffer: {answer.line}")
            driver.close()
            mismatches = drain(reader)
            if mismatches:
                self.fail("after FelicaRWClose: " + "; ".join(map(str, mismatches)))
            self.assertEqual(replay.remaining, 0, f"{path.name}: exchanges left unplayed, from "
                             f"line {replay.exchanges[replay.position].line if replay.remaining else '-'}")
        finally:
            if driver.process.poll() is None:
                driver.process.kill()
                driver.process.wait()
            drain(reader)
            reader.remove(0)
            control(f"wait absent 5000 {slot_name}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pcsc_test.DRIVER = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
