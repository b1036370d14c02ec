#!/usr/bin/python3
"""scripts/wine-run.sh runs a program again only when Wine itself failed to
start it, says so, and otherwise passes the program's exit status on.

    wine_run_test.py <wine_probe.exe>

wine_probe.exe (64-bit, linked with wine_started.c) prints a line and exits
with the status it is given. A stand-in for Wine's loader, first on PATH,
counts its calls and records the environment it was given; told to, it fails
the way Wine does (a message on stderr, no program started) on its first
calls, then hands over to the real loader.
"""
import os
import pathlib
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
WRAPPER = ROOT / "scripts/wine-run.sh"
PROBE = None  # wine_probe.exe, from the command line

FAKE_LOADER = """#!/bin/sh
# Wine's loader failing to start the program on its first $FAKE_FAILURES calls.
calls=$(($(cat "$FAKE_DIR/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$FAKE_DIR/calls"
printf '%s\\n' "WINEPREFIX=$WINEPREFIX" "WINELOADER=${WINELOADER-}" "WINEARCH=${WINEARCH-unset}" >"$FAKE_DIR/environment"
if [ "$calls" -le "${FAKE_FAILURES:-0}" ]; then
    [ -z "$FAKE_MESSAGE" ] || echo "$FAKE_MESSAGE" >&2
    exit "${FAKE_STATUS:-1}"
fi
exec "$REAL_LOADER" "$@"
"""

START_FAILURE = "wine: could not load kernel32.dll, status c0000135"


class WineRunWrapper(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="pelkart-wine-run-test.")
        self.fake = pathlib.Path(self.dir.name)
        for name, real in (("wine64", "/usr/lib/wine/wine64"), ("wine", "/usr/bin/wine")):
            path = self.fake / name
            path.write_text(FAKE_LOADER.replace("$REAL_LOADER", real))
            path.chmod(path.stat().st_mode | stat.S_IXUSR)

    def tearDown(self):
        self.dir.cleanup()

    def run_wrapper(self, program, *arguments, failures=0, message=START_FAILURE, status=1, **environment):
        env = dict(os.environ, PATH=f"{self.fake}:{os.environ['PATH']}", FAKE_DIR=str(self.fake),
                   FAKE_FAILURES=str(failures), FAKE_MESSAGE=message, FAKE_STATUS=str(status), **environment)
        return subprocess.run([str(WRAPPER), str(program), *arguments], env=env,
                              capture_output=True, text=True, timeout=300)

    def calls(self):
        return int((self.fake / "calls").read_text())

    def environment(self):
        lines = (self.fake / "environment").read_text().splitlines()
        return dict(line.split("=", 1) for line in lines)

    def test_a_start_that_wine_failed_is_reported_and_tried_once_more(self):
        run = self.run_wrapper(PROBE, "0", failures=1)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.calls(), 2)
        self.assertIn(f"wine-run: Wine failed to start wine_probe.exe (exit status 1: {START_FAILURE}); "
                      "trying once more", run.stderr)
        self.assertIn(START_FAILURE, run.stderr)  # Wine's own words, shown too
        self.assertEqual(run.stdout, "wine_probe ran\n")

    def test_wine_failing_to_start_it_twice_fails_and_says_so(self):
        for status in (1, 0):  # even a status of 0 from Wine is no pass
            with self.subTest(status=status):
                (self.fake / "calls").unlink(missing_ok=True)
                run = self.run_wrapper(PROBE, "0", failures=2, status=status)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(self.calls(), 2)
                self.assertEqual(run.stderr.count("trying once more"), 1, run.stderr)
                self.assertIn("wine-run: Wine failed to start wine_probe.exe a second time", run.stderr)
                self.assertEqual(run.stdout, "")

    def test_a_program_that_started_is_never_run_again_and_its_status_comes_through(self):
        # 77 is what CTest reads as skipped.
        for status in (0, 1, 3, 77):
            with self.subTest(status=status):
                (self.fake / "calls").unlink(missing_ok=True)
                run = self.run_wrapper(PROBE, str(status))
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(self.calls(), 1)
                self.assertEqual(run.stdout, "wine_probe ran\n")
                self.assertNotIn("wine-run:", run.stderr)

    def test_no_start_without_a_word_from_wine_fails_at_once(self):
        # Wine's note that it updated the prefix says nothing of a failure.
        notes = ("", 'wine: configuration in L"/somewhere" has been updated.')
        for message in notes:
            for status in (0, 5):
                with self.subTest(message=message, status=status):
                    (self.fake / "calls").unlink(missing_ok=True)
                    run = self.run_wrapper(PROBE, "0", failures=2, message=message, status=status)
                    self.assertEqual(run.returncode, status or 1, run.stderr)
                    self.assertEqual(self.calls(), 1)
                    self.assertIn(f"wine-run: wine_probe.exe ended (exit status {status}) without reporting "
                                  "that it started, and Wine gave no reason; not run again", run.stderr)
                    self.assertNotIn("trying once more", run.stderr)

    def test_each_architecture_has_its_own_prefix_under_build_whatever_the_caller_set(self):
        inherited = dict(WINEPREFIX="/tmp/a-prefix-of-the-callers", WINEARCH="win32", WINELOADER="/bin/false")
        # The x86 case starts no 32-bit program: the stand-in records and fails.
        image = self.fake / "x86.exe"
        header = bytearray(0x48)
        header[0:2] = b"MZ"
        header[60:64] = (0x40).to_bytes(4, "little")
        header[0x40:0x48] = b"PE\0\0" + (0x14C).to_bytes(2, "little") + b"\0\0"
        image.write_bytes(header)
        for program, loader, prefix in ((PROBE, "wine64", "build/wine-prefix-x64"),
                                        (image, "wine", "build/wine-prefix")):
            with self.subTest(loader=loader):
                self.run_wrapper(program, failures=1, message="", **inherited)
                environment = self.environment()
                self.assertEqual(environment["WINEPREFIX"], str(ROOT / prefix))
                self.assertEqual(environment["WINEARCH"], "unset")
                self.assertEqual(environment["WINELOADER"], str(self.fake / loader) if loader == "wine64" else "")


if __name__ == "__main__":
    PROBE = pathlib.Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
