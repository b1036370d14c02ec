#!/usr/bin/python3
"""What the PC/SC reader library costs: for each reading export of Pelkart
over the library, in each reader dialect, the APDUs a call sends and the
CPU time the call spends outside PC/SC (Pelkart's code and the library's own),
beside the CPU time spent inside PC/SC and the wall time of one APDU through
pcscd and the virtual reader. Run by make bench, which starts its own pcscd
(as root) as the PC/SC tests do.

    pcsc_bench.py <pcsc_driver> [<calls>]

The card takes at most 8 blocks a Read, the count the library finds and keeps
for the card; the figures are those of a card connection already made. One
call of GetFelicaIDm makes a connection of its own each time, and so shows
what finding the dialect costs.
"""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests/pcsc"))
sys.dont_write_bytecode = True
import pcsc_test  # noqa: E402
import vreader  # noqa: E402

EXPORTS = ["FelicaIDm", "FelicaSuicaBalance", "FelicaSuicaKaisatsu", "FelicaSuicaRecordAll",
           "FelicaSuicaRecordAll_01", "GetFelicaIDm"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pcsc_test.DRIVER = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    checks = unittest.TestCase()
    daemon = pcsc_test.Daemon()
    daemon.start()
    reader = vreader.VirtualReader(ports=(daemon.port, daemon.port + 1))
    control = pcsc_test.Driver(checks)
    try:
        print(f"PC/SC reader library, {calls} calls each; CPU time in microseconds a call")
        print(f"{'dialect':<12} {'export':<24} {'APDUs':>6} {'own CPU':>8} {'PC/SC CPU':>10} {'µs/APDU':>8}")
        for dialect in pcsc_test.DIALECTS:
            if reader.connected(0):
                reader.remove(0)
                control(f"wait absent 5000 {pcsc_test.READER_0}")
            reader.insert(0, pcsc_test.Card(pcsc_test.SAMPLE).felica(max_blocks=8), dialect)
            control(f"wait present 5000 {pcsc_test.READER_0}")
            driver = pcsc_test.Driver(checks)
            driver("FelicaRWOpen")
            for export in EXPORTS:
                driver(export)  # the connection made, the card's Read size found
                figures = driver(f"bench {export} {calls}", timeout=600)
                if figures["failures"] != "0":
                    raise SystemExit(f"{dialect} {export}: {figures.line}")
                print(f"{dialect:<12} {export:<24} {float(figures['apdus_per_call']):>6.2f} "
                      f"{float(figures['own_cpu_us_per_call']):>8.1f} {float(figures['pcsc_cpu_us_per_call']):>10.1f} "
                      f"{float(figures['wall_us_per_apdu']):>8.0f}")
            driver("FelicaRWClose")
            driver.close()
    finally:
        control.close(check_handles=False)
        reader.close()
        daemon.stop()


if __name__ == "__main__":
    main()
