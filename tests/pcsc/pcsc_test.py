#!/usr/bin/python3
"""The PC/SC reader library under Pelkart's own code, through the real PC/SC
stack: Debian's pcscd with vsmartcard's vpcd driver, and the virtual reader
(vreader.py) on vpcd's two slots playing each reader dialect and its card.

The library and Pelkart's code run in pcsc_driver, a line at a time; every
PC/SC call they make is counted on its way to pcsc-lite. Expected texts come
from the card images, read here apart from the code under test, and from the
reader simulator reading the same images under Wine.

    pcsc_test.py <pcsc_driver> <pelkart-check> [<pelkart-check-wine.exe> <package folder>] [unittest options]

Runs pcscd itself (as root, or through sudo without a password), in a mount
namespace of its own with a reader configuration of its own, and stops it
after: it runs beside any other pcscd.
"""
import os
import pathlib
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import vreader  # noqa: E402

SAMPLE = ROOT / "sim/sample-card.txt"
SECOND = HERE / "cards/second-card.txt"
DIALECTS = ("transparent", "direct", "pn532", "sony")
READER_0 = "Virtual PCD 00 00"
READER_1 = "Virtual PCD 00 01"

DRIVER = None
CHECK = None
CHECK_WINE = None
PACKAGE = None

# The library's error types (pcsc/errors.h), as FelicaGetLastError combines
# them: 1000 x kind + detail.
NO_SERVICE, NO_READER, NO_NAMED_READER, NO_CARD, CARD_REMOVED, READER_BUSY = 101, 102, 103, 104, 105, 106
CARD_REFUSED, READER_REFUSED, READER_ERROR, MALFORMED, CARD_SILENT, PCSC_FAILED = 107, 108, 109, 110, 111, 112
OUT_OF_ORDER = 114
WRONG_LENGTH, WRONG_CODE, OTHER_IDM, WRONG_COUNT, BAD_WRAPPER, WRONG_DATA_SIZE = 2, 3, 4, 5, 6, 7


def error(kind, detail=0):
    return 1000 * kind + detail


class Card:
    """What a card image says, read apart from the code under test."""

    def __init__(self, path):
        self.services = {}
        service = None
        for line in pathlib.Path(path).read_text().splitlines():
            words = line.split("#")[0].split()
            if not words:
                continue
            if words[0] == "idm":
                self.idm = words[1].upper()
            elif words[0] == "pmm":
                self.pmm = words[1].upper()
            elif words[0] == "service":
                service = self.services.setdefault(int(words[1], 16), [])
            elif words[0] == "block":
                service.append(words[1].upper())
        self.balance = self.services[0x008B][0]
        self.gate = "".join(self.services[0x108F][:3])
        self.history = self.services[0x090F][:20]
        self.path = path

    def felica(self, **options):
        return vreader.FelicaCard.from_file(str(self.path), **options)


class Answer(dict):
    """A driver's line of answer: its key=value words."""

    def __init__(self, line):
        super().__init__(word.split("=", 1) for word in line.split() if "=" in word)
        self.line = line


class Driver:
    """pcsc_driver: Pelkart's code over the library over pcsc-lite, a command a line."""

    def __init__(self, test, **environment):
        self.test = test
        self.process = self.start([DRIVER], dict(os.environ, **environment))

    @staticmethod
    def start(command, env):
        return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=env)

    def read(self, timeout, asked="the start"):
        """The driver's next line, within timeout seconds."""
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            self.process.kill()
            raise AssertionError(f"{asked}: no answer within {timeout} s")
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"{asked}: the driver ended: {self.process.stderr.read()}")
        return line.strip()

    def __call__(self, command, timeout=30):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return Answer(self.read(timeout, command))

    def close(self, check_handles=True):
        """Ends the driver; every context and card handle it was given must be released by then."""
        if check_handles and self.process.poll() is None:
            handles = self("handles")
            self.test.assertEqual((handles["contexts"], handles["cards"], handles["bad_releases"]),
                                  ("0", "0", "0"), f"handles left or released twice: {handles.line}")
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
        self.process.stdin.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the driver did not end")
        errors = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        self.test.assertEqual(self.process.returncode, 0, errors)
        self.test.assertEqual(errors, "", "the driver wrote to stderr")


def free_port_pair():
    """A port p such that p and p + 1 are free: vpcd's two slots."""
    for _ in range(50):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        if port >= 65535:
            continue
        try:
            with socket.socket() as a, socket.socket() as b:
                a.bind(("0.0.0.0", port))
                b.bind(("0.0.0.0", port + 1))
            return port
        except OSError:
            continue
    raise RuntimeError("no two free ports in a row")


class Daemon:
    """pcscd with a reader configuration of its own: one vpcd entry named name
    (two slots, two ports), or no reader at all. One entry, for vpcd serves
    slot n of every entry from the one connection it has for slot n.

    It runs in a mount namespace of its own, its /run/pcscd a folder of the
    test's: several can run at once, beside the system's own pcscd too, and
    its clients (every program the tests start) find it through
    PCSCLITE_CSOCK_NAME, which start() sets in this process's environment.
    Its slots' readers are "<name> 00 00" and "<name> 00 01".
    """

    def __init__(self, readers=True, name="Virtual PCD"):
        self.name = name if readers else None
        self.folder = tempfile.TemporaryDirectory(prefix="pelkart-pcscd-")
        self.port = free_port_pair() if readers else None
        self.socket = str(pathlib.Path(self.folder.name, "run", "pcscd.comm"))
        self.process = None
        self.previous_socket = None

    def reader(self, slot):
        """The name PC/SC gives slot 0 or 1."""
        return f"{self.name} 00 {slot:02X}"

    def start(self):
        # pcscd needs root: to bind its own /run/pcscd, and for its socket there.
        root = [] if os.geteuid() == 0 else ["sudo", "-n"]
        if root and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode != 0:
            raise RuntimeError("pcscd must run as root here (it binds a /run/pcscd of its own): run the "
                               "tests as root, or where sudo needs no password")
        config = pathlib.Path(self.folder.name, "reader.conf.d")
        config.mkdir(exist_ok=True)
        run = pathlib.Path(self.folder.name, "run")
        run.mkdir(exist_ok=True)
        if self.name is not None:
            (config / "vpcd").write_text(
                f'FRIENDLYNAME "{self.name}"\n'
                f"DEVICENAME   /dev/null:0x{self.port:04X}\n"
                "LIBPATH      /usr/lib/pcsc/drivers/serial/libifdvpcd.so\n"
                f"CHANNELID    0x{self.port:04X}\n")
        self.log = open(pathlib.Path(self.folder.name, "pcscd.log"), "w")
        script = 'mkdir -p /run/pcscd && mount --bind "$1" /run/pcscd && exec pcscd --foreground -c "$2"'
        self.process = subprocess.Popen(
            root + ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh", str(run),
                    str(config)],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.previous_socket = os.environ.get("PCSCLITE_CSOCK_NAME")
        os.environ["PCSCLITE_CSOCK_NAME"] = self.socket
        # Up when a client gets a context, and (with readers) every slot is listed.
        deadline = time.monotonic() + 15
        probe = Driver(None)
        try:
            while True:
                if self.process.poll() is not None:
                    raise RuntimeError(f"pcscd ended: {pathlib.Path(self.folder.name, 'pcscd.log').read_text()}")
                ready = probe("lib init")["ok"] == "1"
                if ready and self.name is not None:
                    ready = probe(f"wait absent 200 {self.reader(1)}").line == "ok"
                if ready:
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError("pcscd did not come up within 15 s")
                time.sleep(0.1)
            probe("lib dispose")
        finally:
            probe.process.kill()
            probe.process.wait()
            for stream in (probe.process.stdin, probe.process.stdout, probe.process.stderr):
                stream.close()

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            # pcscd runs as root: signal it as its starter did. The session
            # leader is unshare's shell, which exec'd pcscd.
            root = [] if os.geteuid() == 0 else ["sudo", "-n"]
            subprocess.run(root + ["kill", "-TERM", str(self.process.pid)], capture_output=True)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                subprocess.run(root + ["kill", "-KILL", str(self.process.pid)], capture_output=True)
                self.process.wait()
        if self.process is not None:
            self.log.close()
            if self.previous_socket is None:
                os.environ.pop("PCSCLITE_CSOCK_NAME", None)
            else:
                os.environ["PCSCLITE_CSOCK_NAME"] = self.previous_socket
        self.folder.cleanup()


STACK = {}


def setUpModule():
    daemon = Daemon()
    daemon.start()
    STACK["daemon"] = daemon
    STACK["reader"] = vreader.VirtualReader(ports=(daemon.port, daemon.port + 1))


def tearDownModule():
    if "reader" in STACK:
        STACK["reader"].close()
    if "daemon" in STACK:
        STACK["daemon"].stop()


class StackTest(unittest.TestCase):
    """A test with the readers empty at its start, and drivers that must end clean."""

    sample = Card(SAMPLE)
    second = Card(SECOND)

    def setUp(self):
        self.reader = STACK["reader"]
        self.drivers = []
        self.control = Driver(self)  # waits on a context of its own, uncounted
        for slot, name in ((0, READER_0), (1, READER_1)):
            if self.reader.connected(slot):
                self.reader.remove(slot)
                self.wait(name, "absent")

    def tearDown(self):
        for driver in self.drivers:
            if driver.process.returncode is None:
                driver.close()
        self.control.close(check_handles=False)
        self.reader.check()

    def driver(self, **environment):
        driver = Driver(self, **environment)
        self.drivers.append(driver)
        return driver

    def wait(self, reader, what, timeout_ms=5000):
        answer = self.control(f"wait {what} {timeout_ms} {reader}")
        self.assertEqual(answer.line, "ok", f"{reader} not {what} in time")

    def put(self, slot, card, dialect="transparent", **options):
        """A card on a slot, and pcscd has seen it (a model= in options
        chooses the reader instead of the dialect)."""
        name = (READER_0, READER_1)[slot]
        if self.reader.connected(slot):
            self.reader.remove(slot)
            self.wait(name, "absent")
        self.reader.insert(slot, card, None if "model" in options else dialect, **options)
        self.wait(name, "present")

    def expect(self, answer, **fields):
        if "guard" in answer or "rc" in answer:
            self.assertEqual(answer.get("guard"), "ok", f"a write past a buffer: {answer.line}")
        for key, value in fields.items():
            self.assertEqual(answer.get(key), str(value), f"{key}: {answer.line}")


class EveryExportInEveryDialect(StackTest):
    """Each of Pelkart's reading exports, over the library, in each reader
    dialect, gives the card image's texts."""

    def read_everything(self, card, dialect, pmm=None):
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1, last=0)
        self.expect(d("FelicaIDm"), rc=1, idm=card.idm, pmm=pmm or card.pmm, last=0)
        self.expect(d("FelicaSuicaBalance"), rc=1, block=card.balance, idm=card.idm)
        self.expect(d("FelicaSuicaKaisatsu"), rc=1, block=card.gate, idm=card.idm)
        for n in (0, 7, 19):
            self.expect(d(f"FelicaSuicaRecord {n}"), rc=1, block=card.history[n], idm=card.idm)
        self.expect(d("FelicaSuicaRecord 20"), rc=-9, block="empty", idm="untouched")
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(card.history), idm=card.idm, last=0)
        self.expect(d("FelicaSuicaRecordAll_01"), rc=1, block="".join(card.history), idm=card.idm)
        self.expect(d("FelicaRWClose"), rc=1, last=0)
        # One-shot: each call opens and closes the reader itself.
        self.expect(d("GetFelicaIDm"), rc=1, idm=card.idm, pmm=pmm or card.pmm)
        self.expect(d("GetSuicaRecord 5"), rc=1, block=card.history[5], idm=card.idm)
        self.expect(d("GetSuicaRecordAll"), rc=1, block="".join(card.history), idm=card.idm)
        d.close()

    def test_every_export_reads_the_card(self):
        for card in (self.sample, self.second):
            for dialect in DIALECTS:
                with self.subTest(card=card.path.name, dialect=dialect):
                    self.put(0, card.felica(), dialect)
                    self.read_everything(card, dialect)

    def test_a_storage_card_reader_without_the_pmm_gives_zeros(self):
        # Sony's Get Data with P1 = 01 gives the PMm; a reader that refuses
        # it leaves the PMm unknown, reported as eight zero bytes.
        self.put(0, self.sample.felica(), "sony", pmm_get_data=False)
        self.read_everything(self.sample, "sony", pmm="0" * 16)

    def test_the_texts_are_the_simulators_for_the_same_card(self):
        if CHECK_WINE is None:
            self.fail("run with the Windows reader check and the package folder to compare with the simulator")
        for card in (self.sample, self.second):
            image = "Z:" + str(card.path).replace("/", "\\")
            simulated = subprocess.run(
                [str(ROOT / "scripts/wine-run.sh"), CHECK_WINE, "--raw", "--package", PACKAGE,
                 "--library", f"{PACKAGE}/simulator"],
                capture_output=True, text=True, timeout=900, env=dict(os.environ, FELICA_SIM_CARD=image))
            self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
            self.assertEqual(len(simulated.stdout.splitlines()), 5, simulated.stdout)
            self.assertIn(f"IDm {card.idm}", simulated.stdout)
            for dialect in DIALECTS:
                with self.subTest(card=card.path.name, dialect=dialect):
                    self.put(0, card.felica(), dialect)
                    through_pcsc = subprocess.run([CHECK, "--raw"], capture_output=True, text=True, timeout=60)
                    self.assertEqual(through_pcsc.returncode, 0, through_pcsc.stdout)
                    self.assertEqual(through_pcsc.stdout, simulated.stdout)


def read_frames(apdus, idm):
    """The APDUs of a driver's "apdus" answer that carry a Read Without Encryption frame for idm."""
    listed = apdus.line.split(" ", 1)[1].split(",") if " " in apdus.line else []
    return [apdu for apdu in listed if "06" + idm in apdu]


class ReadCommands(StackTest):
    """A read in one exchange costs the Reads the card takes, and no more."""

    def history_read(self, max_blocks, over_limit):
        card = self.sample
        self.put(0, card.felica(max_blocks=max_blocks, over_limit=over_limit), "direct")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=1, idm=card.idm)
        d("apdus")
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(card.history))
        reads = read_frames(d("apdus"), card.idm)
        self.expect(d("FelicaRWClose"), rc=1)
        return reads

    def test_twenty_blocks_of_a_card_that_takes_eight(self):
        for over_limit in ("A2", "silent"):
            with self.subTest(over_limit=over_limit):
                reads = self.history_read(8, over_limit)
                # 12 refused, then 8, 8 and 4.
                self.assertLessEqual(len(reads), 5, reads)
                self.assertEqual(len(reads), 4, reads)

    def test_cards_that_take_more_or_fewer(self):
        # (the most blocks a Read: the Reads a twenty-block read costs, refused ones included)
        for max_blocks, expected in ((15, 2), (12, 2), (4, 7), (1, 24)):
            with self.subTest(max_blocks=max_blocks):
                self.assertEqual(len(self.history_read(max_blocks, "A2")), expected)

    def test_the_card_keeps_what_it_was_found_to_take(self):
        card = self.sample
        self.put(0, card.felica(max_blocks=8), "transparent")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaSuicaRecordAll"), rc=670)
        d("apdus")
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(card.history))
        apdus = d("apdus")
        # The second costs no polling command and no refused Read: 8, 8, 4.
        self.assertEqual(len(read_frames(apdus, card.idm)), 3, apdus.line)
        self.assertEqual(apdus["count"], "4", apdus.line)  # the polling step's Polling, then the Reads
        self.expect(d("FelicaRWClose"), rc=1)

    def sony_history(self, **options):
        card = self.sample
        self.put(0, card.felica(), "sony", **options)
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=1)
        d("apdus")
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(card.history))
        listed = d("apdus").line.split(" ", 1)[1].split(",")
        self.expect(d("FelicaRWClose"), rc=1)
        return listed

    def test_sony_reads_twelve_blocks_a_command_where_the_reader_takes_it(self):
        # The polling step's Get Data, one Select File of 090F, then Read
        # Binary of blocks 0 to 11 and 12 to 19: P1 80, P2 the count, a
        # three-byte element a block, Le 16 a block.
        def blocks(first, count):
            elements = "".join(f"00{n:02X}00" for n in range(first, first + count))
            return f"FFB080{count:02X}{3 * count:02X}{elements}{16 * count:02X}"
        self.assertEqual(self.sony_history(multi_block=True),
                         ["FFCA000000", "FFA40001020F09", blocks(0, 12), blocks(12, 8)])

    def test_sony_reads_a_block_a_command_where_the_reader_refuses_more(self):
        listed = self.sony_history(multi_block=False)
        # Tried once, refused: one Read Binary a block.
        self.assertEqual(listed[:2], ["FFCA000000", "FFA40001020F09"])
        self.assertTrue(listed[2].startswith("FFB0800C24"), listed[2])
        self.assertEqual(listed[3:], [f"FFB000{n:02X}00" for n in range(20)])


class ReaderChoice(StackTest):
    """The first reader that holds a FeliCa card; a card that is not FeliCa
    gets no command, ever."""

    def test_a_card_that_is_not_felica_gets_no_command(self):
        for other in (vreader.ContactCard(), vreader.OtherContactless()):
            with self.subTest(card=type(other).__name__):
                self.put(0, other)
                self.put(1, self.sample.felica(), "direct")
                d = self.driver()
                self.expect(d("FelicaRWOpen"), rc=1)
                self.expect(d("FelicaIDm"), rc=1, idm=self.sample.idm)
                self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(self.sample.history))
                self.expect(d("FelicaRWClose"), rc=1)
                self.expect(d("GetFelicaIDm"), rc=1, idm=self.sample.idm)
                d.close()
                self.reader.remove(1)
                self.wait(READER_1, "absent")
                # Alone on the readers, it is still sent nothing.
                d = self.driver()
                self.expect(d("FelicaRWOpen"), rc=1)
                self.expect(d("FelicaIDm"), rc=-12, idm="untouched", pmm="untouched", last=error(NO_CARD, 1))
                self.expect(d("FelicaRWClose"), rc=1)
                d.close()
                self.assertEqual(self.reader.log(0), [])
                self.assertEqual(other.received, [])
                self.reader.remove(0)
                self.wait(READER_0, "absent")

    def test_the_first_felica_reader_or_the_one_named(self):
        self.put(0, self.sample.felica(), "transparent")
        self.put(1, self.second.felica(), "pn532")
        for named, expected in ((None, self.sample), ("00 01", self.second), ("pcd 00 01", self.second),
                                ("Virtual PCD 00 00", self.sample)):
            with self.subTest(PELKART_READER=named):
                d = self.driver(**({"PELKART_READER": named} if named else {}))
                self.expect(d("FelicaRWOpen"), rc=1)
                self.expect(d("FelicaIDm"), rc=1, idm=expected.idm)
                self.expect(d("FelicaSuicaBalance"), rc=1, block=expected.balance)
                self.expect(d("FelicaRWClose"), rc=1)
                d.close()
        d = self.driver(PELKART_READER="PaSoRi")
        self.expect(d("FelicaRWOpen"), rc=-11, last=error(NO_NAMED_READER, 2))
        d.close()

    def test_another_card_or_the_same_again_reads_without_reopening(self):
        self.put(0, self.sample.felica(), "transparent")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=1, idm=self.sample.idm)
        self.reader.remove(0)
        self.wait(READER_0, "absent")
        self.expect(d("FelicaIDm"), rc=-12, idm="untouched", last=error(NO_CARD, 0))
        self.expect(d("FelicaSuicaBalance"), rc=-12, block="empty", idm="untouched", last=error(NO_CARD, 0))
        self.put(0, self.second.felica(), "direct")
        self.expect(d("FelicaIDm"), rc=1, idm=self.second.idm, pmm=self.second.pmm)
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(self.second.history))
        self.put(0, self.sample.felica(), "sony")
        self.expect(d("FelicaSuicaBalance"), rc=1, block=self.sample.balance, idm=self.sample.idm)
        self.expect(d("FelicaRWClose"), rc=1)


class Unavailable(StackTest):
    """No service, no reader, no card, a reader held by another program."""

    def test_no_pcsc_service(self):
        d = self.driver(PCSCLITE_CSOCK_NAME="/nonexistent/pcscd.comm")
        self.expect(d("FelicaRWOpen"), rc=-10, last=error(NO_SERVICE, 0x1D))
        self.expect(d("GetFelicaIDm"), rc=-10, idm="untouched", pmm="untouched", last=error(NO_SERVICE, 0x1D))
        # Reads without an open reader fail at the polling, and say why.
        self.expect(d("FelicaIDm"), rc=-12, last=error(OUT_OF_ORDER, 1))
        self.expect(d("FelicaRWClose"), rc=-13, last=error(OUT_OF_ORDER, 1))

    def test_no_card(self):
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=-12, idm="untouched", pmm="untouched", last=error(NO_CARD, 0))
        self.expect(d("FelicaSuicaRecordAll"), rc=-12, block="empty", idm="untouched", last=error(NO_CARD, 0))
        self.expect(d("FelicaRWClose"), rc=1)
        self.expect(d("GetSuicaRecordAll"), rc=-12, block="empty", idm="untouched", last=error(NO_CARD, 0))

    def test_a_reader_held_by_another_program(self):
        self.put(0, self.sample.felica(), "transparent")
        holder = self.driver()
        self.assertEqual(holder(f"hold {READER_0}").line, "ok")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=-12, idm="untouched", last=error(READER_BUSY, 0x0B))
        # A FeliCa card on the next reader is read instead.
        self.put(1, self.second.felica(), "direct")
        self.expect(d("FelicaIDm"), rc=1, idm=self.second.idm)
        self.reader.remove(1)
        self.wait(READER_1, "absent")
        self.assertEqual(holder("release").line, "ok")
        self.expect(d("FelicaIDm"), rc=1, idm=self.sample.idm)
        self.expect(d("FelicaRWClose"), rc=1)

    def test_the_library_called_out_of_order(self):
        self.put(0, self.sample.felica(), "direct")
        d = self.driver()
        self.expect(d("lib poll"), ok=0, last=f"{OUT_OF_ORDER},1")
        self.expect(d("lib init"), ok=1, last="0,0")
        self.expect(d("lib read 090F 0 1"), ok=0, count=0, last=f"{OUT_OF_ORDER},2")
        self.expect(d("lib open"), ok=1)
        self.expect(d("lib read 090F 0 1"), ok=0, count=0, last=f"{OUT_OF_ORDER},3")
        self.expect(d("lib poll"), ok=1, cards=1, idm=self.sample.idm, pmm=self.sample.pmm, last="0,0")
        self.expect(d("lib read 090F 0 2"), ok=1, flags="0000", count=2, data="".join(self.sample.history[:2]))
        # Dispose without close: the card connection and the context go all the same.
        self.expect(d("lib dispose"), ok=1)
        self.expect(d("lib dispose"), ok=0, last=f"{OUT_OF_ORDER},1")


class NoReader(unittest.TestCase):
    """pcscd with no reader configured: the reader does not open."""

    def test_no_reader(self):
        STACK["reader"].close()
        STACK["daemon"].stop()
        empty = Daemon(readers=False)
        try:
            empty.start()
            d = Driver(self)
            answer = d("FelicaRWOpen")
            self.assertEqual((answer["rc"], answer["last"]), ("-11", str(error(NO_READER, 0x2E))), answer.line)
            d.close()
        finally:
            empty.stop()
            setUpModule()


class CardRemoved(StackTest):
    """The card taken off at each command of a twenty-block read, then put
    back: the read fails as it should, writes nothing it should not, and the
    card reads again at the next call, the reader not reopened."""

    def removal_at_each_command(self, dialect, export, expected, model=None):
        """expected(k, p): what the export gives when the card leaves at its
        command k, p being the polling step's commands (None: -12 during the
        polling step, else -15 with the text empty)."""
        card = self.sample
        options = {"model": model} if model else {}

        def put():
            self.put(0, card.felica(max_blocks=8), dialect, **options)
        put()
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        success = exports_success(export)
        self.expect(d(export), rc=success)  # the dialect and the card's Read size found
        d("apdus")
        self.expect(d("FelicaIDm"), rc=1, idm=card.idm)
        polling = int(d("apdus")["count"])
        self.expect(d(export), rc=success, block="".join(card.history), idm=card.idm)
        commands = int(d("apdus")["count"])
        for k in range(commands):
            with self.subTest(dialect=dialect, model=model, export=export, removed_at_command=k):
                self.reader.clear_log(0)
                self.reader.fault(0, "remove", at=k)
                if expected is None:
                    rc, block, idm = (-12, "empty", "untouched") if k < polling else (-15, "empty", card.idm)
                else:
                    rc, block, idm = expected(k)
                self.expect(d(export), rc=rc, block=block, idm=idm, last=error(CARD_REMOVED, 0))
                self.wait(READER_0, "absent")
                self.expect(d(export), rc=-12, block="empty", idm="untouched", last=error(NO_CARD, 0))
                put()
                self.expect(d(export), rc=success, block="".join(card.history), idm=card.idm, last=0)
        self.expect(d("FelicaRWClose"), rc=1)
        d.close()
        self.reader.remove(0)
        self.wait(READER_0, "absent")

    def test_block_by_block(self):
        # The polling step's Polling, then a Read a block.
        history = self.sample.history

        def expected(k):
            if k == 0:
                return -12, "empty", "untouched"
            return -15, "".join(history[:k - 1]) or "empty", self.sample.idm
        self.removal_at_each_command("transparent", "FelicaSuicaRecordAll_01", expected)

    def test_in_one_exchange(self):
        # The polling step's Polling (or Get Data), then the exchange's
        # Reads (or Select File and Read Binary): the text stays empty.
        def expected(k):
            return (-12, "empty", "untouched") if k == 0 else (-15, "empty", self.sample.idm)
        for dialect in ("sony", "direct", "pn532"):
            self.removal_at_each_command(dialect, "FelicaSuicaRecordAll", expected)


def exports_success(export):
    return 670 if export == "FelicaSuicaRecordAll" else 1


# What each wrong answer the virtual reader can give comes to: (fault kind,
# its details, FelicaGetLastError after it), at the polling and at a read.
FRAME_FAULTS = {
    "polling": [
        ("short", {}, error(MALFORMED, WRONG_LENGTH)),
        ("long", {}, error(MALFORMED, WRONG_LENGTH)),
        ("length_byte", {}, error(MALFORMED, WRONG_LENGTH)),
        ("length_byte", {"delta": -1}, error(MALFORMED, WRONG_LENGTH)),
        ("code", {}, error(MALFORMED, WRONG_CODE)),
        ("sw", {}, error(READER_REFUSED, 0x00)),
        ("sw", {"sw": b"\x6a\x82"}, error(READER_REFUSED, 0x82)),
        ("silent", {}, error(CARD_SILENT)),
    ],
    "read": [
        ("short", {}, error(MALFORMED, WRONG_LENGTH)),
        ("long", {}, error(MALFORMED, WRONG_LENGTH)),
        ("length_byte", {}, error(MALFORMED, WRONG_LENGTH)),
        ("code", {}, error(MALFORMED, WRONG_CODE)),
        ("idm", {}, error(MALFORMED, OTHER_IDM)),
        ("flags", {}, error(CARD_REFUSED, 0xA6)),
        ("flags", {"flags": b"\x01\xa8"}, error(CARD_REFUSED, 0xA8)),
        ("count", {}, error(MALFORMED, WRONG_COUNT)),
        ("count", {"delta": -1}, error(MALFORMED, WRONG_COUNT)),
        ("sw", {}, error(READER_REFUSED, 0x00)),
        ("silent", {}, error(CARD_SILENT)),
    ],
}
# Random bytes and 90 00: broken where each dialect's wrapping is checked.
GARBAGE = {"transparent": error(MALFORMED, BAD_WRAPPER), "pn532": error(MALFORMED, BAD_WRAPPER),
           "direct": error(MALFORMED, WRONG_LENGTH), "sony": error(MALFORMED, WRONG_DATA_SIZE)}
STORAGE_CARD_FAULTS = {
    "polling": [  # Get Data of the IDm
        ("short", {}, error(MALFORMED, WRONG_DATA_SIZE)),
        ("long", {}, error(MALFORMED, WRONG_DATA_SIZE)),
        ("sw", {}, error(READER_REFUSED, 0x00)),
    ],
    "read": [  # Read Binary
        ("short", {}, error(MALFORMED, WRONG_DATA_SIZE)),
        ("long", {}, error(MALFORMED, WRONG_DATA_SIZE)),
        ("sw", {}, error(READER_REFUSED, 0x00)),
        ("silent", {}, error(READER_REFUSED, 0x01)),  # the reader's 64 01
    ],
}


class WrongAnswers(StackTest):
    """Every wrong answer fails the operation with its own FelicaGetLastError,
    writes nothing beyond the records, and the next call reads again."""

    def test_every_wrong_answer(self):
        card = self.sample
        for dialect in DIALECTS:
            self.put(0, card.felica(), dialect)
            d = self.driver()
            self.expect(d("FelicaRWOpen"), rc=1)
            self.expect(d("FelicaIDm"), rc=1, idm=card.idm)  # the dialect found
            table = STORAGE_CARD_FAULTS if dialect == "sony" else FRAME_FAULTS
            for command in ("polling", "read"):
                for kind, details, last in table[command] + [("garbage", {"seed": 7}, GARBAGE[dialect])]:
                    with self.subTest(dialect=dialect, command=command, kind=kind, details=details):
                        self.reader.fault(0, kind, command=command, **details)
                        if command == "polling":
                            self.expect(d("FelicaIDm"), rc=-12, idm="untouched", pmm="untouched", last=last)
                        else:
                            self.expect(d("FelicaSuicaBalance"), rc=-15, block="empty", idm=card.idm, last=last)
                        self.assertEqual(self.reader.pending_faults(0), [])
                        self.expect(d("FelicaSuicaBalance"), rc=1, block=card.balance, idm=card.idm, last=0)
            self.expect(d("FelicaRWClose"), rc=1)
            d.close()

    def test_the_library_writes_only_its_records(self):
        # Straight to the library, each record and buffer with guard bytes
        # on both sides: a wrong answer leaves the count of the blocks read.
        card = self.sample
        self.put(0, card.felica(max_blocks=8), "direct")
        d = self.driver()
        self.expect(d("lib init"), ok=1)
        self.expect(d("lib open"), ok=1)
        self.expect(d("lib poll"), ok=1, idm=card.idm)
        self.expect(d("lib read 090F 0 20"), ok=1, flags="0000", count=20, data="".join(card.history))
        self.reader.clear_log(0)
        # 8 and 8 read, then a lying count on the last Read.
        self.reader.fault(0, "count", at=2)
        self.expect(d("lib read 090F 0 20"), ok=0, flags="FFFF", count=16, data="".join(card.history[:16]),
                    last=f"{MALFORMED},{WRONG_COUNT}")
        self.reader.fault(0, "flags", command="read", flags=b"\x01\xa8")
        self.expect(d("lib readservice 090F 3"), ok=0, flags="01A8", count=0, idm=card.idm,
                    last=f"{CARD_REFUSED},{0xA8}")
        self.expect(d("lib readservice 108F 3"), ok=1, flags="0000", count=3, data=card.gate, idm=card.idm)
        # Beyond the service: the card's own refusal.
        self.expect(d("lib read 008B 0 2"), ok=0, flags="01A8", count=0, last=f"{CARD_REFUSED},{0xA8}")
        self.expect(d("lib close"), ok=1)
        self.expect(d("lib dispose"), ok=1)

    def test_silence_on_a_long_read_asks_for_fewer(self):
        card = self.sample
        self.put(0, card.felica(), "pn532")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        self.expect(d("FelicaIDm"), rc=1)
        self.reader.fault(0, "silent", command="read")
        self.expect(d("FelicaSuicaRecordAll"), rc=670, block="".join(card.history), last=0)
        self.expect(d("FelicaRWClose"), rc=1)


# The commands of a first polling on each reader model, through a reader of
# no known family's name (the probes' order: transparent exchange, PN532,
# direct transmit, storage card), and through the reader's own name (the
# family's own dialect first), as the library's probes are laid out.
FIRST_POLLING = {
    # model: (dialect found, commands under "Virtual PCD", under its own name)
    "transparent_plain": ("PC/SC transparent exchange", 5, 5),
    "rcs300": ("PC/SC transparent exchange", 5, 5),
    # Start, RF off, on, switch, a polling refused, end; PN532 and direct
    # refused; Get Data of the IDm and of the PMm.
    "rcs380": ("storage-card commands (Sony)", 10, 2),
    # The same: a polling of every system never goes through the pass-through.
    "rcs380_pass_through": ("storage-card commands (Sony)", 10, 2),
    "sony_single": ("storage-card commands (Sony)", 5, 2),
    "acr1252": ("direct transmit (ACS ACR1252)", 8, 1),
    "acr1252_switch_refused": ("direct transmit (ACS ACR1252)", 7, 1),
    "acr122u": ("PN532 data exchange (ACS ACR122U)", 2, 1),
    # Each answer through Get Response: the polling's 2 commands.
    "acr122u_old": ("PN532 data exchange (ACS ACR122U)", 3, 2),
}


def model_name(model):
    """The name a model's reader gives itself, or None."""
    return vreader.MODELS[model][1].get("name")


class ReaderModels(StackTest):
    """Readers as their makers document them: each reads every export,
    whichever dialect it ends in, at the cost its probes should have."""

    def test_every_model_reads_every_export(self):
        self.assertEqual(set(FIRST_POLLING), set(vreader.MODELS))
        for model, (dialect, commands, _) in FIRST_POLLING.items():
            with self.subTest(model=model):
                self.put(0, self.sample.felica(), model=model)
                d = self.driver()
                self.expect(d("FelicaRWOpen"), rc=1)
                d("apdus")
                self.expect(d("FelicaIDm"), rc=1, idm=self.sample.idm, pmm=self.sample.pmm)
                self.assertEqual(int(d("apdus")["count"]), commands)
                self.expect(d("FelicaRWClose"), rc=1)
                d.close()
                check = subprocess.run([CHECK], capture_output=True, text=True, timeout=60,
                                       env=dict(os.environ, LANG="C"))
                self.assertEqual(check.returncode, 0, check.stdout)
                self.assertIn(dialect, check.stdout)
                EveryExportInEveryDialect.read_everything(self, self.sample, None)

    def test_the_card_taken_off_at_each_command(self):
        for model in vreader.MODELS:
            CardRemoved.removal_at_each_command(self, None, "FelicaSuicaRecordAll", None, model=model)


class NamedReaders(unittest.TestCase):
    """Readers named as their makers name them: the library starts with the
    dialect their maker documents, and the first polling costs that
    dialect's commands alone."""

    def test_each_reader_starts_with_its_makers_dialect(self):
        STACK["reader"].close()
        STACK["daemon"].stop()
        try:
            for name in sorted({model_name(model) for model in FIRST_POLLING if model_name(model)}):
                named = Daemon(name=name)
                try:
                    named.start()
                    with vreader.VirtualReader(ports=(named.port, named.port + 1)) as reader:
                        self.first_pollings(named, reader)
                finally:
                    named.stop()
        finally:
            setUpModule()

    def first_pollings(self, named, reader):
        control = Driver(self)
        for model, (dialect, _, commands) in FIRST_POLLING.items():
            if model_name(model) != named.name:
                continue
            with self.subTest(model=model, reader=named.name):
                reader.insert(0, Card(SAMPLE).felica(), model=model)
                self.assertEqual(control(f"wait present 5000 {named.reader(0)}").line, "ok")
                d = Driver(self)
                self.assertEqual(d("FelicaRWOpen")["rc"], "1")
                answer = d("FelicaIDm")
                self.assertEqual((answer["rc"], answer["idm"]), ("1", Card(SAMPLE).idm), answer.line)
                self.assertEqual(int(d("apdus")["count"]), commands)
                self.assertIn(dialect, subprocess.run([CHECK], capture_output=True, text=True, timeout=60,
                                                      env=dict(os.environ, LANG="C")).stdout)
                self.assertEqual(d("FelicaRWClose")["rc"], "1")
                d.close()
                reader.remove(0)
                self.assertEqual(control(f"wait absent 5000 {named.reader(0)}").line, "ok")
        control.close(check_handles=False)


def spaced(hex_text):
    """"0101" as the trace writes it: "01 01"."""
    return " ".join(hex_text[i:i + 2] for i in range(0, len(hex_text), 2))


class Traces(StackTest):
    """The trace a user can send: what it holds, and that it replays."""

    def check(self, *arguments):
        return subprocess.run([CHECK, "--raw", *arguments], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, LANG="C"))

    def test_pelkart_trace_holds_every_apdu_and_what_happened(self):
        card = self.sample
        self.put(0, card.felica(), model="transparent_plain")
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder, "trace.txt")
            d = self.driver(PELKART_TRACE=str(path))
            self.expect(d("FelicaRWOpen"), rc=1)
            self.expect(d("FelicaIDm"), rc=1, idm=card.idm)
            self.expect(d("FelicaSuicaBalance"), rc=1, block=card.balance)
            self.reader.remove(0)
            self.wait(READER_0, "absent")
            self.expect(d("FelicaIDm"), rc=-12, last=error(NO_CARD, 0))
            self.expect(d("FelicaRWClose"), rc=1)
            sent = d("apdus").line.split(" ", 1)[1].split(",")
            d.close()
            text = path.read_text()
        lines = text.splitlines()
        self.assertTrue(lines[0].startswith("# Pelkart PC/SC reader library trace"), lines[0])
        self.assertIn("identity", lines[1] + lines[2])
        events = [line.split(" ", 2) for line in lines if not line.startswith("#")]
        for event in events:
            self.assertTrue(event[0].isdigit(), event)
        # Every APDU the reader was sent, in order, each with its answer.
        self.assertEqual([e[2].replace(" ", "") for e in events if e[1] == ">"], sent)
        self.assertEqual(len([e for e in events if e[1] == "<"]), len(sent))
        self.assertIn(["connect", READER_0], [e[1:] for e in events])
        self.assertIn(["atr", vreader.FELICA_ATR.hex(" ").upper()], [e[1:] for e in events])
        self.assertIn(["dialect", "PC/SC transparent exchange"], [e[1:] for e in events])
        calls = [e[2] for e in events if e[1] == "call"]
        self.assertEqual(calls[:2], ["initialize_library", "open_reader_writer_auto"])
        self.assertIn("polling_and_read_service_without_encryption", calls)
        returns = [e[2] for e in events if e[1] == "return"]
        self.assertEqual(len(returns), len(calls))
        self.assertIn(f"failed {NO_CARD},0", returns)
        # Unmasked: the card's own bytes are there.
        self.assertIn(spaced(card.idm), text)
        self.assertIn(spaced(card.balance), text)

    def test_a_trace_of_the_check_replays_to_the_same_five_lines(self):
        for model in ("rcs300", "rcs380", "sony_single", "acr1252", "acr122u_old"):
            with self.subTest(model=model), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder, "trace.txt")
                self.put(0, self.sample.felica(), model=model)
                recorded = self.check("--full-trace", str(path))
                self.assertEqual(recorded.returncode, 0, recorded.stdout + recorded.stderr)
                self.assertEqual(len(recorded.stdout.splitlines()), 5, recorded.stdout)
                self.assertIn(str(path), recorded.stderr)
                replay = vreader.Replay.from_file(str(path))
                self.put(0, replay)
                replayed = self.check()
                self.assertEqual(replayed.stdout, recorded.stdout)
                self.assertEqual(replay.remaining, 0)
                self.reader.check()

    def test_a_masked_trace_holds_none_of_the_card_and_still_replays(self):
        card = self.sample
        # The stand-ins, as the trace's format lays them out: IDm 11 × 6 and
        # a two-byte number, PMm 22 × 6 and one, each distinct block 33 × 14
        # and its number in the order the blocks were read.
        numbers = {}
        for block in [card.balance] + [card.gate[i:i + 32] for i in range(0, 96, 32)] + card.history:
            numbers.setdefault(block, len(numbers) + 1)

        def stand_in(block):
            return "33" * 14 + f"{numbers[block]:04X}"
        expected = [f"IDm {'11' * 6}0001", f"PMm {'22' * 6}0001", f"balance {stand_in(card.balance)}",
                    "gate " + "".join(stand_in(card.gate[i:i + 32]) for i in range(0, 96, 32)),
                    "history " + "".join(stand_in(block) for block in card.history)]
        for model in ("rcs300", "rcs380", "acr122u_old"):
            with self.subTest(model=model), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder, "trace.txt")
                self.put(0, card.felica(), model=model)
                recorded = self.check("--trace", str(path))
                self.assertEqual(recorded.returncode, 0, recorded.stdout + recorded.stderr)
                text = path.read_text()
                self.assertIn("masked", text.splitlines()[1])
                for secret in [card.idm, card.pmm, card.balance] + card.history:
                    if secret.strip("0"):
                        self.assertNotIn(spaced(secret), text)
                replay = vreader.Replay.from_file(str(path))
                self.put(0, replay)
                replayed = self.check()
                self.assertEqual(replayed.stdout.splitlines(), expected)
                self.assertEqual(replay.remaining, 0)
                self.reader.check()


# A card of three systems, each with its own IDm: the sample transit card
# (0003, system 0), a staff number in a plain service of the common area
# (FE00, service 1A8B: Shift_JIS digits and blanks, as a published dump
# shows), and a FeliCa Lite-S-like system (88B4, plain service 000B, blocks
# 00 to 0D).
SYSTEM_STAFF_IDM, SYSTEM_LITE_IDM = "02FE0C1A2B3C4D5E", "0388B41A2B3C4D5E"
STAFF_NUMBER = "3030313233343536" + "2020202020202020"
LITE_BLOCKS = [f"{n:02X}" * 16 for n in range(14)]


def three_systems(phone=False, sample=None):
    sample = sample or Card(SAMPLE)
    staff = vreader.FelicaCard(bytes.fromhex(SYSTEM_STAFF_IDM), bytes.fromhex(sample.pmm),
                               {0x1A8B: [bytes.fromhex(STAFF_NUMBER)]})
    lite = vreader.FelicaCard(bytes.fromhex(SYSTEM_LITE_IDM), bytes.fromhex(sample.pmm),
                              {0x000B: [bytes.fromhex(block) for block in LITE_BLOCKS]})
    return vreader.MultiSystemCard([(0x0003, sample.felica()), (0xFE00, staff), (0x88B4, lite)], phone=phone,
                                   max_blocks=4)


NO_SYSTEM_POLLING = 118


class SystemCodes(StackTest):
    """Each system of a card polled by its code, and its plain service read,
    in every reader dialect; a phone that answers only its systems' codes;
    Sony's readers through their pass-through, or kind 118 where it is
    refused."""

    def opened(self):
        d = self.driver()
        self.expect(d("lib init"), ok=1)
        self.expect(d("lib open"), ok=1)
        return d

    def test_each_system_by_its_code_in_every_raw_frame_dialect(self):
        sample = self.sample
        for dialect, options in (("transparent", {}), ("direct", {}), ("pn532", {}),
                                 (None, {"model": "rcs300"})):
            with self.subTest(dialect=dialect or options["model"]):
                self.put(0, three_systems(), dialect, **options)
                d = self.opened()
                self.expect(d("lib poll FE00 0"), ok=1, idm=SYSTEM_STAFF_IDM, last="0,0")
                self.expect(d("lib read 1A8B 0 1"), ok=1, flags="0000", count=1, data=STAFF_NUMBER)
                self.expect(d("lib poll FFFF 0"), ok=1, idm=sample.idm)
                self.expect(d("lib poll 88B4 0"), ok=1, idm=SYSTEM_LITE_IDM)
                d("apdus")
                # Fourteen blocks of a card that takes four: 12 and 8 refused
                # (01 A2), then 4, 4, 4 and 2.
                self.expect(d("lib read 000B 0 14"), ok=1, flags="0000", count=14, data="".join(LITE_BLOCKS))
                reads = read_frames(d("apdus"), SYSTEM_LITE_IDM)
                self.assertEqual(len(reads), 6, reads)
                self.expect(d("lib poll 0003 0"), ok=1, idm=sample.idm)
                self.expect(d("lib read 008B 0 1"), ok=1, data=sample.balance)
                self.expect(d("lib poll 12FC 0"), ok=0, last=f"{CARD_SILENT},0")
                self.expect(d("lib close"), ok=1)
                self.expect(d("lib dispose"), ok=1)

    def test_a_phone_answers_its_systems_codes_and_not_every_system(self):
        sample = self.sample
        for dialect in ("transparent", "direct", "pn532"):
            with self.subTest(dialect=dialect):
                self.put(0, three_systems(phone=True), dialect)
                d = self.opened()
                # The first polling, for 0003, finds the reader's dialect.
                self.expect(d("lib poll 0003 0"), ok=1, idm=sample.idm, last="0,0")
                self.expect(d("lib poll FE00 0"), ok=1, idm=SYSTEM_STAFF_IDM)
                self.expect(d("lib poll FFFF 0"), ok=0, last=f"{CARD_SILENT},0")
                self.expect(d("lib readservice 008B 1"), ok=0, last=f"{CARD_SILENT},0")
                self.expect(d("lib poll 0003 0"), ok=1, idm=sample.idm)
                self.expect(d("lib close"), ok=1)
                self.expect(d("lib dispose"), ok=1)

    def test_sony_readers_poll_a_code_through_the_pass_through_or_say_they_cannot(self):
        sample = self.sample
        polling_lite = "FFFE0100060600" + "88B40000"
        with self.subTest(model="rcs380: refused"):
            self.put(0, three_systems(), model="rcs380")
            d = self.opened()
            self.expect(d("lib poll FFFF 0"), ok=1, idm=sample.idm)
            d("apdus")
            self.expect(d("lib poll 88B4 0"), ok=0, last=f"{NO_SYSTEM_POLLING},{0x81}")
            self.assertEqual(d("apdus").line, f"count=1 {polling_lite}")
            # Refused once a connection: the next polling of a code sends nothing.
            self.expect(d("lib poll 0003 0"), ok=0, last=f"{NO_SYSTEM_POLLING},{0x81}")
            self.assertEqual(d("apdus").line, "count=0")
            self.expect(d("lib poll FFFF 0"), ok=1, idm=sample.idm)
            self.expect(d("lib read 008B 0 1"), ok=1, data=sample.balance)
            self.expect(d("lib close"), ok=1)
            self.expect(d("lib dispose"), ok=1)
        with self.subTest(model="rcs380_pass_through: taken"):
            self.put(0, three_systems(), model="rcs380_pass_through")
            d = self.opened()
            d("apdus")
            self.expect(d("lib poll 88B4 0"), ok=1, idm=SYSTEM_LITE_IDM, last="0,0")
            d("apdus")
            self.expect(d("lib read 000B 0 14"), ok=1, flags="0000", count=14, data="".join(LITE_BLOCKS))
            reads = d("apdus").line.split(" ", 1)[1].split(",")
            self.assertEqual(len(reads), 6, reads)
            self.assertTrue(all(apdu.startswith("FFFE0100") for apdu in reads), reads)
            self.expect(d("lib poll 12FC 0"), ok=0, last=f"{CARD_SILENT},0")
            # Every system again: the reader's own polling, and Read Binary.
            self.expect(d("lib poll FFFF 0"), ok=1, idm=sample.idm)
            d("apdus")
            self.expect(d("lib read 008B 0 1"), ok=1, data=sample.balance)
            self.assertEqual(d("apdus").line, "count=2 FFA40001028B00,FFB0000000")
            self.expect(d("lib close"), ok=1)
            self.expect(d("lib dispose"), ok=1)


# A FeliCa card that is no transit card (a staff or student card): it
# answers a polling of any system, and refuses each transit service as one
# it has not (status flags 01 A6).
STAFF_IDM, STAFF_PMM = "01120C1A2B3C4D5E", "0120220427674EFF"


def staff_card():
    return vreader.FelicaCard(bytes.fromhex(STAFF_IDM), bytes.fromhex(STAFF_PMM), system_codes=[0xFE00])


def history_only_card():
    """The sample card with its usage history alone."""
    sample = Card(SAMPLE)
    return vreader.FelicaCard(bytes.fromhex(sample.idm), bytes.fromhex(sample.pmm),
                              {0x090F: [bytes.fromhex(block) for block in sample.history]})


# The PC/SC library's dialects as the check names them: in English as the
# library names them, in Japanese as the guides do.
DIALECT_WORDS = {
    "transparent": ("PC/SC transparent exchange", "PC/SC の透過交換"),
    "direct": ("direct transmit (ACS ACR1252)", "直接送信（ACS ACR1252）"),
    "pn532": ("PN532 data exchange (ACS ACR122U)", "PN532 のデータ交換（ACS ACR122U）"),
    "sony": ("storage-card commands (Sony)", "ソニーのストレージカード用コマンド"),
}

# The reader check's options on every platform: (arguments, exit status,
# words its standard output holds for status 0, its standard error else).
CHECK_OPTIONS = (
    (("--help", "--english"), 0, ["--raw", "--trace FILE", "--full-trace FILE", "PELKART_READER", "Exit status",
                                  "transit none"]),
    (("-h", "--japanese"), 0, ["--raw", "--trace ファイル", "PELKART_READER", "終了コード", "transit none"]),
    (("--english", "/?"), 0, ["--help, -h, /?"]),
    (("--english", "--japanese"), 2, ["--english and --japanese cannot be given together"]),
    (("--japanese", "--raw", "--english", "--help"), 2, ["--english and --japanese cannot be given together"]),
    (("--english", "--no-such-option"), 2, ["there is no option --no-such-option", "--help"]),
    (("--japanese", "-x"), 2, ["-x というオプションはありません", "--help"]),
    (("--english", "--raw", "--trace"), 2, ["--trace needs a name after it", "--help"]),
    (("--english", "--trace", "a.txt", "--full-trace", "b.txt"), 2,
     ["--trace and --full-trace cannot be given together"]),
)


def option_checks(test, run, cases):
    """Runs each case of cases through run(arguments) -> (status, stdout,
    stderr), and the help against the usage line: every option the usage
    names is explained in the help, in both languages."""
    usage = None
    for arguments, status, words in cases:
        with test.subTest(arguments=arguments):
            ran_status, out, err = run(arguments)
            test.assertEqual(ran_status, status, out + err)
            for word in words:
                test.assertIn(word, out if status == 0 else err)
            if status == 0:
                for code in "012":
                    test.assertRegex(out, rf"(?m)^ +{code} ", "the help gives each exit status")
            else:
                test.assertEqual(out, "", "a refusal writes nothing to the standard output")
                usage = usage or next((line for line in err.splitlines() if line.startswith("usage: ")), None)
    test.assertIsNotNone(usage, "no refusal gave the usage line")
    for language in ("--english", "--japanese"):
        _, help_text, _ = run(("--help", language))
        for option in re.findall(r"--?[a-z][a-z-]*|/\?", usage.split(" ", 2)[2]):
            test.assertIn(option, help_text, f"{language} help")


class CheckOptions(unittest.TestCase):
    """The reader check's options, its help and its refusals."""

    def test_help_and_refusals(self):
        def run(arguments):
            ran = subprocess.run([CHECK, *arguments], capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, LANG="C"))
            return ran.returncode, ran.stdout, ran.stderr
        option_checks(self, run, CHECK_OPTIONS)


class ReaderCheck(StackTest):
    """What the reader check says of the card: a card without transit
    services read, and the dialect named in both languages."""

    def check(self, *arguments):
        ran = subprocess.run([CHECK, *arguments], capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, LANG="C"))
        return ran.returncode, ran.stdout

    def test_the_check_lists_the_idm_each_common_system_answers_with(self):
        sample = self.sample
        # A card of three systems answers the wildcard as its first system
        # (0003), and each system's code with that system's IDm.
        for dialect in ("transparent", "direct", "pn532"):
            with self.subTest(dialect=dialect):
                self.put(0, three_systems(), dialect)
                _, out = self.check("--english")
                self.assertIn("Systems (the IDm the card answers each polling with):\n"
                              f"  0003  {sample.idm}  transit\n"
                              f"  FE00  {SYSTEM_STAFF_IDM}  common area (staff and student cards)\n"
                              f"  FFFF  {sample.idm}  any card\n", out)
        self.put(0, three_systems(), "direct")
        _, out = self.check("--japanese")
        self.assertIn(f"  FE00  {SYSTEM_STAFF_IDM}  共通領域（社員証、学生証）\n", out)
        # --raw keeps its five lines: the systems are not among them.
        self.put(0, three_systems(), "direct")
        _, out = self.check("--raw")
        self.assertEqual([line.split()[0] for line in out.splitlines()], ["IDm", "PMm", "balance", "gate", "history"])

    def test_a_card_without_transit_services_is_no_failure(self):
        sample = self.sample
        refused = f"-15 {error(CARD_REFUSED, 0xA6)}"
        transit_none = [f"IDm {STAFF_IDM}", f"PMm {STAFF_PMM}", "transit none"]
        # (card, dialect, fault on the reader, exit status, the --raw lines)
        cases = [(staff_card, dialect, None, 0, transit_none) for dialect in ("transparent", "direct", "pn532")]
        cases += [
            # Sony's reader refuses Select File of a service the card lacks (6A 82).
            (staff_card, "sony", None, 0, transit_none),
            # One service refused is not a card of another kind.
            (history_only_card, "direct", None, 1,
             [f"IDm {sample.idm}", f"PMm {sample.pmm}", f"balance error {refused}", f"gate error {refused}",
              "history " + "".join(sample.history)]),
            # Nor is a card whose first transit read failed otherwise.
            (staff_card, "transparent", ("silent", "read"), 1,
             [f"IDm {STAFF_IDM}", f"PMm {STAFF_PMM}", f"balance error -15 {error(CARD_SILENT)}",
              f"gate error {refused}", f"history error {refused}"]),
        ]
        for card, dialect, fault, status, lines in cases:
            with self.subTest(card=card.__name__, dialect=dialect, fault=fault):
                for arguments in (["--raw"], ["--english"], ["--japanese"]):
                    self.put(0, card(), dialect)
                    if fault:
                        self.reader.fault(0, fault[0], command=fault[1])
                    ran_status, out = self.check(*arguments)
                    self.assertEqual(ran_status, status, out)
                    if arguments == ["--raw"]:
                        self.assertEqual(out.splitlines(), lines)
                        continue
                    self.assertIn(f"IDm:     {lines[0][4:]}", out)
                    self.assertIn(f"PMm:     {lines[1][4:]}", out)
                    no_transit = ("This card has no transit services" if arguments == ["--english"]
                                  else "このカードには交通系のサービス（残高、改札の記録、利用履歴）がありません")
                    self.assertEqual(no_transit in out, status == 0, out)
                    failed = "failed" if arguments == ["--english"] else "失敗しました"
                    self.assertEqual(failed in out, status != 0, out)

    def test_the_dialect_in_both_languages(self):
        for dialect, (english, japanese) in DIALECT_WORDS.items():
            with self.subTest(dialect=dialect):
                self.put(0, self.sample.felica(), dialect)
                status, out = self.check("--english")
                self.assertEqual(status, 0, out)
                self.assertIn(f"\nDialect: {english}\n", out)
                status, out = self.check("--japanese")
                self.assertEqual(status, 0, out)
                self.assertIn(f"\n方式:     {japanese}\n", out)


class Threads(StackTest):
    """Calls from several threads run one at a time, each with its own
    records: every thread gets the card's texts."""

    def test_four_threads(self):
        card = self.sample
        self.put(0, card.felica(), "transparent")
        d = self.driver()
        self.expect(d("FelicaRWOpen"), rc=1)
        answer = d("threads 4 25", timeout=300)
        outcomes = sorted(part.strip() for part in answer.line.split("|")[1:])
        self.assertEqual(outcomes, sorted([
            f"100 FelicaIDm rc=1 idm={card.idm} pmm={card.pmm} block=-",
            f"100 FelicaSuicaBalance rc=1 idm={card.idm} pmm=- block={card.balance}",
            f"100 FelicaSuicaRecordAll rc=670 idm={card.idm} pmm=- block={''.join(card.history)}",
        ]), answer.line)
        self.expect(d("FelicaRWClose"), rc=1)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if len(arguments) < 2:
        sys.exit(__doc__)
    DRIVER, CHECK = arguments[0], arguments[1]
    arguments = arguments[2:]
    if len(arguments) >= 2 and not arguments[0].startswith("-"):
        CHECK_WINE, PACKAGE = arguments[0], arguments[1]
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)
