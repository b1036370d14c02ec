#!/usr/bin/python3
"""The PC/SC reader library's Windows builds, as the package ships them, under
Pelkart.dll under Wine, x86 and x64.

Wine's own winscard.dll is stubs (no PC/SC): with it, the library must say
there is no PC/SC service. With the tests' own winscard.dll
(tests/windows/winscard_relay.cpp, beside the driver, taken with
WINEDLLOVERRIDES=winscard=n), every PC/SC call comes to the relay here,
which holds two reader slots as vpcd does: the virtual reader (vreader.py)
connects to them as it connects to vpcd, and every APDU reaches it
unchanged. So the built libraries read the card end to end in each dialect,
and no card, the card taken off mid-read and no reader give the results
they give on Linux.

    pcsc_wine_test.py <package folder> <x86 driver folder> <x64 driver folder> [unittest options]

A driver folder holds pcsc_wine_driver.exe and the tests' winscard.dll.
"""
import contextlib
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.dont_write_bytecode = True
import pcsc_test  # noqa: E402
import vreader  # noqa: E402
from pcsc_test import CARD_REMOVED, DIALECTS, NO_CARD, NO_READER, NO_SERVICE, Card, error  # noqa: E402

PACKAGE = None
DRIVERS = {}
READERS = ("Virtual PCD 00 00", "Virtual PCD 00 01")
IO_TIMEOUT = 10


def message(sock):
    """One vpcd message: a two-byte length, then that many bytes; None when the card left."""
    data = b""
    while len(data) < 2:
        chunk = sock.recv(2 - len(data))
        if not chunk:
            return None
        data += chunk
    size = int.from_bytes(data, "big")
    payload = b""
    while len(payload) < size:
        chunk = sock.recv(size - len(payload))
        if not chunk:
            return None
        payload += chunk
    return payload


class Relay:
    """pcscd and vpcd for the tests' winscard.dll: two slots the virtual reader
    connects to, and a port the winscard.dll asks, a line at a time."""

    def __init__(self):
        self.readers = True
        self.lock = threading.Lock()
        self.slots = [{"sock": None, "generation": 0} for _ in READERS]
        self.port = pcsc_test.free_port_pair()
        self.listeners = []
        for slot in range(2):
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", self.port + slot))
            listener.listen()
            self.listeners.append(listener)
        self.service = socket.socket()
        self.service.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.service.bind(("127.0.0.1", 0))
        self.service.listen()
        self.service_port = self.service.getsockname()[1]
        self.stopped = False
        self.errors = []
        for slot, listener in enumerate(self.listeners):
            threading.Thread(target=self.accept_cards, args=(slot, listener), daemon=True).start()
        threading.Thread(target=self.accept_clients, daemon=True).start()

    def close(self):
        self.stopped = True
        for sock in self.listeners + [self.service]:
            sock.close()
        with self.lock:
            for slot in self.slots:
                if slot["sock"] is not None:
                    slot["sock"].close()

    def accept_cards(self, slot, listener):
        while not self.stopped:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.settimeout(IO_TIMEOUT)
            with self.lock:
                if self.slots[slot]["sock"] is not None:
                    self.slots[slot]["sock"].close()
                self.slots[slot]["sock"] = sock
                self.slots[slot]["generation"] += 1

    def insert(self, reader, slot, card, dialect=None, **options):
        """The card on the virtual reader's slot, and here, as vpcd would have it
        before pcscd reports it present."""
        with self.lock:
            before = self.slots[slot]["generation"]
        reader.insert(slot, card, dialect, **options)
        deadline = time.monotonic() + IO_TIMEOUT
        while time.monotonic() < deadline:
            with self.lock:
                if self.slots[slot]["generation"] > before and self.slots[slot]["sock"] is not None:
                    return
            time.sleep(0.01)
        raise AssertionError(f"the virtual reader's card did not reach slot {slot}")

    def accept_clients(self):
        while not self.stopped:
            try:
                client, _ = self.service.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        with client, client.makefile("rw", newline="\n") as stream:
            for line in stream:
                try:
                    answer = self.answer(line.split())
                except Exception as failure:  # noqa: BLE001 - reported by the test
                    self.errors.append(failure)
                    answer = "80100001"
                stream.write(answer + "\n")
                stream.flush()

    # A slot's card, asked as vpcd asks it; None when it has left.
    def exchange(self, slot, payload, answered=True):
        sock = self.slots[slot]["sock"]
        if sock is None:
            return None
        try:
            sock.sendall(len(payload).to_bytes(2, "big") + payload)
            reply = message(sock) if answered else b""
        except OSError:
            reply = None
        if reply is None:
            sock.close()
            self.slots[slot]["sock"] = None
        return reply

    def answer(self, words):
        removed, no_card = "80100069", "8010000C"
        with self.lock:
            if words[0] == "list":
                return "0 " + "|".join(READERS) if self.readers else "8010002E"
            slot = int(words[1])
            state = self.slots[slot]
            if words[0] == "status":
                atr = self.exchange(slot, b"\x04") if state["sock"] else None
                return f"0 1 {atr.hex().upper()} {state['generation']}" if atr else "0 0"
            if words[0] == "connect":
                if state["sock"] is None or self.exchange(slot, b"\x01", answered=False) is None:
                    return no_card
                atr = self.exchange(slot, b"\x04")
                return f"0 {atr.hex().upper()} {state['generation']}" if atr else no_card
            if state["sock"] is None or int(words[2]) != state["generation"]:
                return removed
            if words[0] == "atr":
                atr = self.exchange(slot, b"\x04")
                return f"0 {atr.hex().upper()}" if atr else removed
            if words[0] == "transmit":
                reply = self.exchange(slot, bytes.fromhex(words[3]))
                # The card left in the middle: an answer of no bytes, as
                # pcsc-lite gives under vpcd.
                return "0" if reply is None else f"0 {reply.hex().upper()}"
        return "80100001"


@contextlib.contextmanager
def relayed_reader():
    """A relay, and the virtual reader on its slots; both closed after."""
    relay = Relay()
    reader = vreader.VirtualReader(ports=(relay.port, relay.port + 1))
    try:
        yield relay, reader
    finally:
        reader.close()
        relay.close()


class WineDriver(pcsc_test.Driver):
    """pcsc_wine_driver.exe under Wine, a command a line."""

    def __init__(self, test, arch, relay=None, library="pcsc", **environment):
        env = dict(os.environ, **environment)
        if relay is not None:
            env.update(WINEDLLOVERRIDES="winscard=n", PELKART_WINSCARD_RELAY=str(relay.service_port))
        else:
            env.pop("WINEDLLOVERRIDES", None)
        self.test = test
        self.process = self.start([str(ROOT / "scripts/wine-run.sh"), str(DRIVERS[arch] / "pcsc_wine_driver.exe"),
                                   PACKAGE, f"{PACKAGE}/{library}"], env)
        self.loaded = self.read(900)

    def __call__(self, command, timeout=60):
        return super().__call__(command, timeout)

    # Wine writes its own notes to stderr: only the exit status counts.
    def close(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        self.process.wait(timeout=120)
        errors = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        self.test.assertEqual(self.process.returncode, 0, errors)


class UnderWine(unittest.TestCase):
    card = Card(pcsc_test.SAMPLE)

    def expect(self, answer, **fields):
        self.assertEqual(answer.get("guard"), "ok", f"a write past a buffer: {answer.line}")
        for key, value in fields.items():
            self.assertEqual(answer.get(key), str(value), f"{key}: {answer.line}")

    def test_wines_own_winscard_has_no_pcsc_service(self):
        for arch in ("x64", "x86"):
            with self.subTest(arch=arch):
                d = WineDriver(self, arch)
                self.assertTrue(d.loaded.lower().endswith(f"pcsc\\{arch}\\felica.dll"), d.loaded)
                # Wine's SCardEstablishContext fails with SCARD_F_INTERNAL_ERROR.
                self.expect(d("FelicaRWOpen"), rc=-10, last=error(NO_SERVICE, 0x01))
                self.expect(d("GetFelicaIDm"), rc=-10, idm="untouched", pmm="untouched", last=error(NO_SERVICE, 0x01))
                self.expect(d("FelicaSuicaRecordAll"), rc=-12, block="empty", idm="untouched")
                d.close()

    def test_the_built_libraries_read_the_card_as_on_linux(self):
        card = self.card
        history = "".join(card.history)
        for arch in ("x64", "x86"):
            with relayed_reader() as (relay, reader):
                d = WineDriver(self, arch, relay)
                self.assertTrue(d.loaded.lower().endswith(f"pcsc\\{arch}\\felica.dll"), d.loaded)
                for dialect in DIALECTS:
                    with self.subTest(arch=arch, dialect=dialect):
                        relay.insert(reader, 0, card.felica(max_blocks=8), dialect)
                        self.expect(d("FelicaRWOpen"), rc=1, last=0)
                        self.expect(d("FelicaIDm"), rc=1, idm=card.idm, pmm=card.pmm)
                        self.expect(d("FelicaSuicaBalance"), rc=1, block=card.balance, idm=card.idm)
                        self.expect(d("FelicaSuicaKaisatsu"), rc=1, block=card.gate)
                        self.expect(d("FelicaSuicaRecord 19"), rc=1, block=card.history[19])
                        self.expect(d("FelicaSuicaRecordAll"), rc=670, block=history)
                        self.expect(d("FelicaSuicaRecordAll_01"), rc=1, block=history)
                        self.expect(d("FelicaRWClose"), rc=1)
                        self.expect(d("GetSuicaRecordAll"), rc=1, block=history, idm=card.idm)
                with self.subTest(arch=arch, fault="no card"):
                    reader.remove(0)
                    self.expect(d("FelicaRWOpen"), rc=1)
                    self.expect(d("FelicaIDm"), rc=-12, idm="untouched", last=error(NO_CARD, 0))
                    self.expect(d("FelicaRWClose"), rc=1)
                with self.subTest(arch=arch, fault="card taken off mid-read, then put back"):
                    relay.insert(reader, 0, card.felica(max_blocks=8), "direct")
                    self.expect(d("FelicaRWOpen"), rc=1)
                    self.expect(d("FelicaSuicaRecordAll"), rc=670)
                    reader.clear_log(0)
                    reader.fault(0, "remove", at=2)  # the second Read of the exchange
                    self.expect(d("FelicaSuicaRecordAll"), rc=-15, block="empty", idm=card.idm,
                                last=error(CARD_REMOVED, 0))
                    relay.insert(reader, 0, card.felica(max_blocks=8), "direct")
                    self.expect(d("FelicaSuicaRecordAll"), rc=670, block=history, last=0)
                    self.expect(d("FelicaRWClose"), rc=1)
                with self.subTest(arch=arch, fault="no reader"):
                    relay.readers = False
                    self.expect(d("FelicaRWOpen"), rc=-11, last=error(NO_READER, 0x2E))
                    relay.readers = True
                d.close()
                self.assertEqual(relay.errors, [])

    def test_the_exports_of_one_system_through_the_pcsc_library(self):
        """Pelkart.dll's exports of one system over the package's PC/SC
        library, as a workbook calls them: a card of three systems (transit
        0003, FE00 with a staff number, a Lite-S system taking four blocks a
        read) and a phone that answers no wildcard."""
        card = self.card
        lite = "".join(pcsc_test.LITE_BLOCKS)
        for arch in ("x64", "x86"):
            with relayed_reader() as (relay, reader):
                d = WineDriver(self, arch, relay)
                for dialect in ("transparent", "direct", "pn532"):
                    with self.subTest(arch=arch, dialect=dialect):
                        relay.insert(reader, 0, pcsc_test.three_systems(), dialect)
                        self.expect(d("FelicaRWOpen"), rc=1, last=0)
                        self.expect(d("FelicaIDmOf 0003"), rc=1, idm=card.idm)
                        self.expect(d("FelicaIDmOf FE00"), rc=1, idm=pcsc_test.SYSTEM_STAFF_IDM)
                        self.expect(d("FelicaReadBlocks FE00 1A8B 0 1"), rc=1, block=pcsc_test.STAFF_NUMBER,
                                    idm=pcsc_test.SYSTEM_STAFF_IDM)
                        # Fourteen user blocks of a system that reads four at once.
                        self.expect(d("FelicaReadBlocks 88B4 000B 0 E"), rc=1, block=lite,
                                    idm=pcsc_test.SYSTEM_LITE_IDM)
                        self.expect(d("FelicaReadBlocks 0003 090F 0 14"), rc=1, block="".join(card.history))
                        self.expect(d("FelicaIDmOf 10000"), rc=-9, idm="untouched", pmm="untouched")
                        self.expect(d("FelicaReadBlocks 0003 090F F8 9"), rc=-9, block="untouched", idm="untouched")
                        self.expect(d("FelicaRWClose"), rc=1)
                        self.expect(d("GetFelicaBlocks 0003 008B 0 1"), rc=1, block=card.balance, idm=card.idm)
                with self.subTest(arch=arch, card="a phone"):
                    relay.insert(reader, 0, pcsc_test.three_systems(phone=True), "direct")
                    self.expect(d("GetFelicaIDmOf 0003"), rc=1, idm=card.idm)
                    self.expect(d("GetFelicaIDmOf FE00"), rc=1, idm=pcsc_test.SYSTEM_STAFF_IDM)
                with self.subTest(arch=arch, reader="a PaSoRi through Sony's driver, refusing the pass-through"):
                    # The wildcard as ever; another system: no card, and the
                    # reader library's words for why.
                    relay.insert(reader, 0, pcsc_test.three_systems(), model="rcs380")
                    self.expect(d("FelicaRWOpen"), rc=1)
                    self.expect(d("FelicaIDmOf FFFF"), rc=1, idm=card.idm)
                    self.expect(d("FelicaIDmOf 88B4"), rc=-12, idm="untouched",
                                last=error(pcsc_test.NO_SYSTEM_POLLING, 0x81))
                    self.expect(d("FelicaReadBlocks 88B4 000B 0 1"), rc=-12, block="empty", idm="untouched",
                                last=error(pcsc_test.NO_SYSTEM_POLLING, 0x81))
                    self.expect(d("FelicaRWClose"), rc=1)
                d.close()
                self.assertEqual(relay.errors, [])

    def test_a_trace_into_a_folder_of_a_japanese_name(self):
        # PELKART_TRACE, a Windows path with characters no code page of the
        # West has: the library writes it through Windows' wide-character
        # functions.
        card = self.card
        for arch in ("x64", "x86"):
            with relayed_reader() as (relay, reader), \
                    tempfile.TemporaryDirectory(prefix="pelkart-wine-trace-") as folder:
                traces = pathlib.Path(folder, "トレース")
                traces.mkdir()
                windows_path = "Z:" + str(traces / "trace.txt").replace("/", "\\")
                relay.insert(reader, 0, card.felica(), model="transparent_plain")
                d = WineDriver(self, arch, relay, PELKART_TRACE=windows_path, LANG="C.UTF-8")
                self.expect(d("FelicaRWOpen"), rc=1)
                self.expect(d("FelicaIDm"), rc=1, idm=card.idm)
                self.expect(d("FelicaRWClose"), rc=1)
                d.close()
                lines = (traces / "trace.txt").read_text().splitlines()
                self.assertTrue(lines[0].startswith(f"# Pelkart PC/SC reader library trace ({arch}), begun "), lines[0])
                events = [line.split(" ", 1)[1] for line in lines if not line.startswith("#")]
                self.assertIn("connect Virtual PCD 00 00", events)
                self.assertIn("> FF C2 00 00 02 81 00", events)
                self.assertIn("dialect PC/SC transparent exchange", events)
                self.assertEqual(events[-1], "return ok")

    def check(self, arch, *arguments, cwd=None, package=None, **environment):
        """The reader check (the program of the package, marked for the Wine
        wrapper) over the package, as a user runs it."""
        program = DRIVERS[arch].parent / "tools/pelkart-check-wine.exe"
        env = {k: v for k, v in os.environ.items() if k != "WINEDLLOVERRIDES"}
        return subprocess.run([str(ROOT / "scripts/wine-run.sh"), str(program), "--package", package or PACKAGE,
                               *arguments],
                              capture_output=True, timeout=900, cwd=cwd, stdin=subprocess.DEVNULL,
                              env=dict(env, **environment))

    def test_the_reader_check(self):
        card = self.card
        for arch in ("x64", "x86"):
            with self.subTest(arch=arch, library="..\\simulator"):
                ran = self.check(arch, "--english", "--library", "..\\simulator", cwd=f"{PACKAGE}/{arch}")
                out = ran.stdout.decode()
                self.assertEqual(ran.returncode, 0, out + ran.stderr.decode())
                self.assertIn("Reader library: the reader simulator", out)
                self.assertIn(f"simulator\\{arch}\\felica.dll", out)
                self.assertIn(f"IDm:     {card.idm}", out)
                self.assertIn("Balance: 2,346 yen", out)
                self.assertIn("2026-12-10  ticket gate, fare", out)
                self.assertIn("Every read succeeded.", out)
            with self.subTest(arch=arch, library="Wine's winscard.dll"):
                # No library named: as PelkartLoad, the package's PC/SC library,
                # since Windows finds no felica.dll for Pelkart.dll.
                for language, words in (("--english", "PC/SC is not available on this PC (PC/SC code 0x80100001)"),
                                        ("--japanese", "この PC では PC/SC が使えません")):
                    ran = self.check(arch, language)
                    out = ran.stdout.decode("utf-8")
                    self.assertEqual(ran.returncode, 1, out)
                    self.assertIn(words, out)
                    self.assertIn(f"pcsc\\{arch}\\felica.dll", out)
                ran = self.check(arch, "--raw", "--library", f"{PACKAGE}/pcsc")
                self.assertEqual(ran.stdout.decode().splitlines(), [f"open error -10 {error(NO_SERVICE, 0x01)}"])

    def test_the_checks_options_and_help(self):
        for arch in ("x64", "x86"):
            bits = "64" if arch == "x64" else "32"
            # The Windows form's own: the reader library and package named,
            # and which check to run.
            cases = pcsc_test.CHECK_OPTIONS + (
                (("--help", "--english"), 0,
                 ["--library FOLDER", "--package FOLDER", f"the {bits}-bit one, for {bits}-bit Office",
                  "x64\\pelkart-check.exe for 64-bit Office", "x86\\pelkart-check.exe for 32-bit Office",
                  f"This one is {arch}\\pelkart-check.exe"]),
                (("--help", "--japanese"), 0,
                 ["--library フォルダー", "--package フォルダー", f"{bits} ビット版 Office 用",
                  "x64\\pelkart-check.exe", "x86\\pelkart-check.exe"]),
                (("--english", "--library"), 2, ["--library needs a name after it"]),
            )

            def run(arguments):
                ran = self.check(arch, *arguments)
                return ran.returncode, ran.stdout.decode(), ran.stderr.decode(errors="replace")
            with self.subTest(arch=arch):
                pcsc_test.option_checks(self, run, cases)

    def test_the_reader_library_and_package_named_in_each_form(self):
        # The package's simulator folder or one of its architecture folders;
        # the package folder or one of its; the wrong architecture's named in
        # words (193); and folders of Japanese names, which no code page of
        # the West holds, handed to the check as Windows holds them.
        with tempfile.TemporaryDirectory(prefix="pelkart-wine-check-") as folder:
            japanese = pathlib.Path(folder, "パッケージ")
            for part in ("x64", "x86"):
                shutil.copytree(pathlib.Path(PACKAGE, part), japanese / part)
            shutil.copytree(pathlib.Path(PACKAGE, "simulator"), pathlib.Path(folder, "読み取り", "シミュレーター"))
            for arch, bits, other, other_bits in (("x64", 64, "x86", 32), ("x86", 32, "x64", 64)):
                simulator = f"{PACKAGE}/simulator"
                taken = f"simulator\\{arch}\\felica.dll (named with --library)"
                # (package, library, language, exit status, words)
                cases = (
                    (PACKAGE, simulator, "--english", 0, [taken]),
                    (PACKAGE, f"{simulator}/{arch}", "--english", 0, [taken]),
                    (PACKAGE, f"{simulator}/{arch}/", "--japanese", 0, [f"simulator\\{arch}\\felica.dll（--library で指定）"]),
                    (f"{PACKAGE}/{arch}", simulator, "--english", 0, [taken, "Every read succeeded."]),
                    (PACKAGE, f"{simulator}/{other}", "--english", 1,
                     [f"simulator\\{other}\\felica.dll is a {other_bits}-bit felica.dll, and this check is the "
                      f"{bits}-bit one (for {bits}-bit Office)", f"or its {arch} folder"]),
                    (PACKAGE, f"{simulator}/{other}", "--japanese", 1,
                     [f"simulator\\{other}\\felica.dll は {other_bits} ビットの felica.dll ですが、このチェックは "
                      f"{bits} ビット版"]),
                    (f"{PACKAGE}/{other}", simulator, "--english", 1,
                     [f"{other}\\Pelkart.dll is the {other_bits}-bit Pelkart.dll, and this check is the {bits}-bit "
                      f"one", f"run {other}\\pelkart-check.exe"]),
                    (PACKAGE, f"{PACKAGE}/vba", "--english", 1, [f"There is no Z:", f"vba\\{arch}\\felica.dll"]),
                    (str(japanese / arch), str(pathlib.Path(folder, "読み取り", "シミュレーター")), "--english", 0,
                     [f"読み取り\\シミュレーター\\{arch}\\felica.dll (named with --library)", "Every read succeeded."]),
                )
                for package, library, language, status, words in cases:
                    with self.subTest(arch=arch, package=package, library=library, language=language):
                        ran = self.check(arch, language, "--library", library, package=package, LANG="C.UTF-8")
                        out = ran.stdout.decode()
                        self.assertEqual(ran.returncode, status, out + ran.stderr.decode(errors="replace"))
                        for word in words:
                            self.assertIn(word, out)

    def test_a_card_without_transit_services(self):
        # The simulator's card of another kind: its IDm and PMm, no services.
        with tempfile.TemporaryDirectory(prefix="pelkart-wine-check-") as folder:
            staff = pathlib.Path(folder, "staff-card.txt")
            staff.write_text(f"idm {pcsc_test.STAFF_IDM}\npmm {pcsc_test.STAFF_PMM}\n")
            history_only = pathlib.Path(folder, "history-only.txt")
            history_only.write_text(f"idm {self.card.idm}\npmm {self.card.pmm}\nservice 090F\n" +
                                    "".join(f"block {block}\n" for block in self.card.history))
            no_service = f"-15 {3001}"  # the simulator's "no such service"
            # (card image, exit status, the --raw lines)
            cases = (
                (staff, 0, [f"IDm {pcsc_test.STAFF_IDM}", f"PMm {pcsc_test.STAFF_PMM}", "transit none"]),
                (history_only, 1, [f"IDm {self.card.idm}", f"PMm {self.card.pmm}", f"balance error {no_service}",
                                   f"gate error {no_service}", "history " + "".join(self.card.history)]),
            )
            for arch in ("x64", "x86"):
                for image, status, lines in cases:
                    card = {"FELICA_SIM_CARD": "Z:" + str(image).replace("/", "\\")}
                    with self.subTest(arch=arch, card=image.name):
                        ran = self.check(arch, "--raw", "--library", f"{PACKAGE}/simulator", **card)
                        self.assertEqual(ran.returncode, status, ran.stdout.decode() + ran.stderr.decode())
                        self.assertEqual(ran.stdout.decode().splitlines(), lines)
                        for language, words in (("--english", "This card has no transit services"),
                                                ("--japanese", "このカードには交通系のサービス")):
                            ran = self.check(arch, language, "--library", f"{PACKAGE}/simulator", **card)
                            self.assertEqual(ran.returncode, status)
                            self.assertEqual(words in ran.stdout.decode(), status == 0, ran.stdout.decode())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    PACKAGE = str(pathlib.Path(sys.argv[1]).resolve())
    DRIVERS["x86"] = pathlib.Path(sys.argv[2]).resolve()
    DRIVERS["x64"] = pathlib.Path(sys.argv[3]).resolve()
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
