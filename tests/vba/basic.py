"""Runs VBA modules in LibreOffice Basic (VBA mode), headless, for tests.

    import basic
    result = basic.run({"PelkartDecode": text, "MyTest": test_text}, "MyTest.Main")
    basic.assert_checks(self, result)     # in a unittest.TestCase

Each module is the text of a VBA module as VBA exports it (.bas). The runner
drops its `Attribute ...` lines, puts `Option VBASupport 1` first, and adds
two modules of its own: `BasicCheck` (tests/vba/BasicCheck.bas: `Check`,
`CheckContains`, `Emit`) and a generated `BasicRun` that calls each entry
under an error handler. The test code reports through those helpers; they
append to a file named by the environment variable PELKART_BASIC_OUT, which
the runner reads back once LibreOffice has ended.

What LibreOffice does not do, and what the runner makes of it:
- A module that does not compile stops the whole library: no macro runs,
  nothing is written, and LibreOffice waits on an error dialog that nobody
  sees. No line within `start_timeout` seconds -> BasicCompileError.
- Anything else that waits on a dialog (Stop, an error inside an error
  handler) -> BasicTimeout after `timeout` seconds. LibreOffice runs in a
  process group of its own, which the runner kills.
- A run-time error in an entry is caught by the generated handler and comes
  back as Result.error (run() raises it as BasicRuntimeError); the other
  entries of a run_many() still run.
- Off Windows, calling through a `Declare` is run-time error 73: replace the
  Declares with Basic stand-ins.
- LibreOffice Basic gives a Double for Long arithmetic stored straight into
  a Variant, and an omitted Optional argument gets its type's default
  (False, 0) rather than the declared one when the call names another
  argument (`f(x, japanese:=True)`): check TypeName where the type matters,
  and pass optional arguments by position.

A fresh LibreOffice profile is made once per Python process (in a temporary
folder, removed at exit) and copied for each run, so that runs share nothing.
Only the standard library is used.
"""
import atexit
import dataclasses
import html
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
CHECK_MODULE = HERE / "BasicCheck.bas"
OUT_VARIABLE = "PELKART_BASIC_OUT"
RUNNER_MODULES = ("BasicCheck", "BasicRun")

DEFAULT_TIMEOUT = 120.0
DEFAULT_START_TIMEOUT = 30.0
PROFILE_TIMEOUT = 120.0

IDENTIFIER = re.compile(r"[A-Za-z][A-Za-z0-9_]*\Z")


class BasicError(Exception):
    """LibreOffice could not run the modules as asked."""


class BasicCompileError(BasicError):
    """Nothing ran: a module most likely failed to compile."""


class BasicTimeout(BasicError):
    """The run did not end in time (a dialog waiting, or an endless loop)."""


class BasicRuntimeError(BasicError):
    """An entry raised a run-time error that it did not handle."""

    def __init__(self, entry, number, source, description, result):
        super().__init__(f"{entry}: run-time error {number} ({source}): {description}")
        self.entry, self.number, self.source, self.description = entry, number, source, description
        self.result = result


@dataclasses.dataclass
class CheckResult:
    name: str
    passed: bool
    actual: str = ""      # as the Basic side describes it, e.g. 'Long 2346', '"FF"', 'Empty'
    expected: str = ""


@dataclasses.dataclass
class Result:
    entry: str
    lines: list = dataclasses.field(default_factory=list)     # Emit lines, in order
    checks: list = dataclasses.field(default_factory=list)    # CheckResult, in order
    error: BasicRuntimeError = None                           # set when the entry raised
    seconds: float = 0.0                                      # the whole LibreOffice run

    @property
    def failures(self):
        return [c for c in self.checks if not c.passed]


# ---- The profile --------------------------------------------------------------

_profile_lock = threading.Lock()
_profile_dir = None
profile_seconds = None      # how long making the profile took, for the curious


def soffice():
    path = shutil.which("soffice") or shutil.which("libreoffice")
    if path is None:
        raise BasicError("LibreOffice (soffice) is not installed: scripts/deps.sh installs libreoffice-calc-nogui")
    return path


def _run_group(args, timeout, **kwargs):
    """Runs a command in a process group of its own; kills the group on time-out.
    Returns the exit code, or None on time-out."""
    process = subprocess.Popen(args, start_new_session=True, stdin=subprocess.DEVNULL, **kwargs)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    finally:
        _kill_group(process)


def _kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    process.wait()


def profile():
    """A fresh LibreOffice user profile, made once per process."""
    global _profile_dir, profile_seconds
    with _profile_lock:
        if _profile_dir is None:
            root = pathlib.Path(tempfile.mkdtemp(prefix="pelkart-basic-profile-"))
            atexit.register(shutil.rmtree, root, True)
            started = time.monotonic()
            with open(root / "soffice.log", "wb") as log:
                code = _run_group([soffice(), f"-env:UserInstallation={(root / 'profile').as_uri()}",
                                   "--headless", "--terminate_after_init"], PROFILE_TIMEOUT,
                                  stdout=log, stderr=subprocess.STDOUT)
            profile_seconds = time.monotonic() - started
            standard = root / "profile/user/basic/Standard"
            if code is None or not (standard / "script.xlb").exists():
                why = "timed out" if code is None else f"exit code {code}"
                raise BasicError(f"LibreOffice made no profile ({why}): "
                                 + (root / "soffice.log").read_text(errors="replace")[-2000:])
            for module in standard.glob("*.xba"):   # the empty Module1
                module.unlink()
            _profile_dir = root / "profile"
        return _profile_dir


# ---- Modules ------------------------------------------------------------------

def basic_text(vba_text):
    """A VBA module's text as LibreOffice Basic runs it: `Attribute` lines
    dropped, `Option VBASupport 1` first, line ends as LF."""
    lines = vba_text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    lines = [line for line in lines if not re.match(r"\s*Attribute\s", line, re.IGNORECASE)]
    if not any(re.match(r"\s*Option\s+VBASupport\s+1\b", line, re.IGNORECASE) for line in lines):
        lines.insert(0, "Option VBASupport 1")
    return "\n".join(lines)


def _xba(name, text):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">\n'
            f'<script:module xmlns:script="http://openoffice.org/2000/script" script:name="{name}" '
            f'script:language="StarBasic">{html.escape(text, quote=False)}</script:module>\n')


def _xlb(names):
    elements = "".join(f' <library:element library:name="{n}"/>\n' for n in names)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">\n'
            '<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" '
            'library:readonly="false" library:passwordprotected="false">\n'
            f'{elements}</library:library>\n')


def _runner_module(entries):
    """BasicRun: Main calls each entry in a Sub of its own with an error handler."""
    main = ['Sub Main', '    BasicCheckRecord "START", "", "", ""']
    subs = []
    for i, entry in enumerate(entries):
        main.append(f"    RunEntry{i}")
        subs += [f"Private Sub RunEntry{i}()",
                 "    On Error GoTo failed",
                 f'    BasicCheckRecord "BEGIN", "{entry}", "", ""',
                 f"    {entry}",
                 f'    BasicCheckRecord "END", "{entry}", "", ""',
                 "    Exit Sub",
                 "failed:",
                 f'    BasicCheckRecord "ERROR", "{entry}", CStr(Err.Number), Err.Source & vbTab & Err.Description',
                 "End Sub", ""]
    main += ['    BasicCheckRecord "DONE", "", "", ""', "End Sub", ""]
    return "Option VBASupport 1\nOption Explicit\n\n" + "\n".join(main + subs)


# ---- Running ------------------------------------------------------------------

def _with_group(process, error):
    """The error, knowing the process group that the runner kills as it raises."""
    error.process_group = process.pid
    return error


def _unescape(field):
    text = re.sub(r"\\(\\|u[0-9A-Fa-f]{4})",
                  lambda m: "\\" if m.group(1) == "\\" else chr(int(m.group(1)[1:], 16)), field)
    return text.encode("utf-16", "surrogatepass").decode("utf-16")


def _records(path):
    if not path.exists():
        return []
    records = []
    for line in path.read_text(encoding="ascii", errors="replace").splitlines():
        kind, *fields = line.split("\t")
        records.append((kind, [_unescape(f) for f in fields]))
    return records


def run_many(modules, entries, timeout=DEFAULT_TIMEOUT, start_timeout=DEFAULT_START_TIMEOUT):
    """Runs each entry ("Module.Sub") in turn, in one LibreOffice run.

    modules: module name -> VBA text. Returns entry -> Result, in the order
    given; an entry that raised has Result.error set and the next still runs.
    Raises BasicCompileError when nothing ran within start_timeout seconds,
    BasicTimeout when the run outlasts timeout seconds, BasicError otherwise.
    """
    entries = list(entries)
    for name in modules:
        if not IDENTIFIER.match(name):
            raise ValueError(f"module name {name!r}: letters, digits and _ only, a letter first")
        if name in RUNNER_MODULES:
            raise ValueError(f"module name {name!r} is the runner's own")
    for entry in entries:
        module, _, sub = entry.partition(".")
        if module not in modules or not IDENTIFIER.match(sub):
            raise ValueError(f"entry {entry!r}: expected Module.Sub with Module among {sorted(modules)}")

    work = pathlib.Path(tempfile.mkdtemp(prefix="pelkart-basic-run-"))
    try:
        shutil.copytree(profile(), work / "profile")
        standard = work / "profile/user/basic/Standard"
        texts = {name: basic_text(text) for name, text in modules.items()}
        texts["BasicCheck"] = basic_text(CHECK_MODULE.read_text(encoding="ascii"))
        texts["BasicRun"] = _runner_module(entries)
        for name, text in texts.items():
            (standard / f"{name}.xba").write_text(_xba(name, text), encoding="utf-8")
        (standard / "script.xlb").write_text(_xlb(texts), encoding="utf-8")

        out = work / "out.txt"
        env = dict(os.environ, **{OUT_VARIABLE: str(out)})
        log = open(work / "soffice.log", "wb")
        started = time.monotonic()
        process = subprocess.Popen(
            [soffice(), f"-env:UserInstallation={(work / 'profile').as_uri()}", "--headless", "--invisible",
             "--norestore", "--nolockcheck", "macro:///Standard.BasicRun.Main"],
            start_new_session=True, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
        try:
            while process.poll() is None:
                elapsed = time.monotonic() - started
                if elapsed > min(start_timeout, timeout) and not out.exists():
                    raise _with_group(process, BasicCompileError(
                        f"no macro started within {elapsed:.0f} s: a module most likely failed to compile "
                        f"(LibreOffice shows the error in a dialog that nobody sees); modules: "
                        f"{', '.join(modules)}. Open them in LibreOffice's Basic IDE to see the error."))
                if elapsed > timeout:
                    records = _records(out)
                    begun = [f[0] for k, f in records if k == "BEGIN"]
                    raise _with_group(process, BasicTimeout(
                        f"the run did not end within {timeout:.0f} s"
                        + (f", in {begun[-1]}" if begun else "")
                        + ": a dialog waiting (Stop, MsgBox, an error in an error handler) or an endless loop"))
                time.sleep(0.05)
        finally:
            _kill_group(process)
            log.close()
        seconds = time.monotonic() - started

        records = _records(out)
        if not records or records[-1][0] != "DONE":
            raise BasicError(f"LibreOffice ended (exit code {process.returncode}) before the run finished: "
                             + (work / "soffice.log").read_text(errors="replace")[-2000:]
                             + f"\nlast lines: {records[-5:]}")
        results = {entry: Result(entry, seconds=seconds) for entry in entries}
        current = None
        for kind, fields in records:
            if kind == "BEGIN":
                current = results[fields[0]]
            elif kind == "LINE":
                current.lines.append(fields[0])
            elif kind in ("PASS", "FAIL"):
                current.checks.append(CheckResult(fields[0], kind == "PASS", fields[1], fields[2]))
            elif kind == "ERROR":
                source, _, description = fields[2].partition("\t")
                current.error = BasicRuntimeError(fields[0], int(fields[1]), source, description, current)
        return results
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(modules, entry, timeout=DEFAULT_TIMEOUT, start_timeout=DEFAULT_START_TIMEOUT):
    """Runs one entry ("Module.Sub"); returns its Result (Emit lines and
    checks). Raises BasicRuntimeError if the entry raised, and as run_many."""
    result = run_many(modules, [entry], timeout, start_timeout)[entry]
    if result.error is not None:
        raise result.error
    return result


def assert_checks(testcase, result):
    """Fails a unittest test for a run-time error, for a run that made no
    check, and once per failed check (as a subTest named after it)."""
    if result.error is not None:
        passed = sum(c.passed for c in result.checks)
        testcase.fail(f"{result.error} (after {passed} checks passed; failed: "
                      f"{[c.name for c in result.failures]})")
    if not result.checks:
        testcase.fail(f"{result.entry} made no check")
    for check in result.failures:
        with testcase.subTest(check=check.name):
            testcase.fail(f"{check.name}: got {check.actual}, expected {check.expected}")
