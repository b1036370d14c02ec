#!/usr/bin/python3
"""What the PC/SC reader library costs: for each reading export of Pelkart
over the library, on each reader model of the virtual reader (each named as
its maker names it, so that the library tries that maker's dialect first),
the APDUs a call sends and the CPU time the call spends outside PC/SC
(Pelkart's code and the library's own), beside the CPU time spent inside
PC/SC and the wall time of one APDU through pcscd and the virtual reader.
Run by make bench, which starts its own pcscd (as root) as the PC/SC tests do.

    pcsc_bench.py <pcsc_driver> [<calls>]

The card takes at most 8 blocks a Read (raw frames), the count the library
finds and keeps for the card; the figures are those of a card connection
already made. One call of GetFelicaIDm makes a connection of its own each
time, and so shows what finding the dialect costs (the RC-S300's includes
its two 30 ms pauses around the RF field's switches).
"""
import sys
import unittest

import pathlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests/pcsc"))
sys.dont_write_bytecode = True
import pcsc_test  # noqa: E402
import vreader  # noqa: E402

EXPORTS = ["FelicaIDm", "FelicaSuicaBalance", "FelicaSuicaKaisatsu", "FelicaSuicaRecordAll",
           "FelicaSuicaRecordAll_01", "GetFelicaIDm"]


def bench_model(model, calls, checks):
    name = vreader.MODELS[model][1].get("name") or "Virtual PCD"
    daemon = pcsc_test.Daemon(name=name)
    daemon.start()
    reader = vreader.VirtualReader(ports=(daemon.port, daemon.port + 1))
    try:
        control = pcsc_test.Driver(checks)
        reader.insert(0, pcsc_test.Card(pcsc_test.SAMPLE).felica(max_blocks=8), model=model)
        control(f"wait present 5000 {daemon.reader(0)}")
        driver = pcsc_test.Driver(checks)
        driver("FelicaRWOpen")
        read_binary = None
        for export in EXPORTS:
            driver(export)  # the connection made, the card's Read size found
            if export == "FelicaSuicaRecordAll":
                driver("apdus")
                driver(export)
                listed = driver("apdus").line.split(" ", 1)[1].split(",")
                read_binary = sum(1 for apdu in listed if apdu.startswith("FFB0"))
            figures = driver(f"bench {export} {calls}", timeout=600)
            if figures["failures"] != "0":
                raise SystemExit(f"{model} {export}: {figures.line}")
            print(f"{model:<23} {export:<24} {float(figures['apdus_per_call']):>6.2f} "
                  f"{float(figures['own_cpu_us_per_call']):>8.1f} {float(figures['pcsc_cpu_us_per_call']):>10.1f} "
                  f"{float(figures['wall_us_per_apdu']):>8.0f}", flush=True)
        driver("FelicaRWClose")
        driver.close()
        control.close(check_handles=False)
        return name, read_binary
    finally:
        reader.close()
        daemon.stop()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pcsc_test.DRIVER = sys.argv[1]
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    checks = unittest.TestCase()
    print(f"PC/SC reader library, {calls} calls each; CPU time in microseconds a call")
    print(f"{'reader model':<23} {'export':<24} {'APDUs':>6} {'own CPU':>8} {'PC/SC CPU':>10} {'µs/APDU':>8}")
    storage_card = []
    for model in vreader.MODELS:
        name, read_binary = bench_model(model, calls, checks)
        if vreader.MODELS[model][0] == "sony":
            storage_card.append((model, name, read_binary))
    print()
    for model, name, read_binary in storage_card:
        print(f"storage-card history (FelicaSuicaRecordAll, twenty blocks) on {model} ({name}): "
              f"{read_binary} Read Binary commands")


if __name__ == "__main__":
    main()
