"""Times gzpeek's loader on large files, against a plain fgetc loop and the limit.

    large_input.py WORKDIR SIZE_MIB... --deb GZPEEK --static GZPEEK --fgetc PROGRAM
                   --one-read PROGRAM [--wine WINE_RUN EXE32 EXE64] [--svg PATH]

Each input is SIZE_MIB MiB of random bytes compressed with gzip -1, so the file is
as large as its data and the disk's page cache holds it after the first run. gzpeek
decodes only its first 512 bytes; what grows with the file is the loader, which
reads every byte. Every program runs on the same files in one run, each taking its
turn RUNS times, best of RUNS: the .deb's gzpeek, the static build, both gzpeek.exe
under Wine (each run after one that starts Wine's server, so the time is gzpeek's),
a static C loop of fgetc, and the limit: one read() of the whole file into one
buffer of its size. gzpeek's output is checked, then the targets on the largest
input: the 32-bit gzpeek.exe at most 1.5 times the .deb's gzpeek, the .deb's gzpeek
at most 3 times the limit, and the peak RSS of each Linux gzpeek at most 1.05 times
the file plus 2 MiB. --svg draws the times as bars.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

from chart import write_bars_svg
from data_line import data_line
from peak_rss import peak_rss

RUNS = 5
MIB = 1 << 20
DEB = "gzpeek (.deb build)"
STATIC = "gzpeek (static build)"
EXE32 = "gzpeek.exe (32-bit, Wine)"
EXE64 = "gzpeek.exe (64-bit, Wine)"
FGETC = "fgetc loop (static C)"
ONE_READ = "one read() of the whole file (static C)"
# (program, yardstick, most) on the largest input, in wall time.
TARGETS = [(EXE32, DEB, 1.5), (DEB, ONE_READ, 3.0)]


def make_input(path, mib, seed):
    """Writes mib MiB of random bytes through gzip -1; returns the first 512."""
    rng = random.Random(seed)
    with open(path, "wb") as out:
        gzip = subprocess.Popen(["gzip", "-1", "-n", "-c"], stdin=subprocess.PIPE, stdout=out)
        head = b""
        for _ in range(mib):  # randbytes takes at most 256 MiB at once
            chunk = rng.randbytes(MIB)
            head = head or chunk[:512]
            gzip.stdin.write(chunk)
        gzip.stdin.close()
        if gzip.wait() != 0:
            sys.exit("gzip -1 failed")
    return head


def timed(argv, workdir):
    """Runs argv in workdir; returns (seconds, completed process). The output goes to
    files, not pipes: Wine's background processes inherit a pipe and hold it open for
    seconds after the program has ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        returncode = subprocess.run(argv, cwd=workdir, stdout=out, stderr=err).returncode
        seconds = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(argv, returncode, out.read(), err.read())
    return seconds, done


def best_times(programs, workdir, idle, expected):
    """{program: the least of RUNS wall times}, the programs taking turns, so that a
    slower spell of a shared machine falls on all of them alike. Exits when a gzpeek
    shows other than its expected line."""
    best = {}
    for _ in range(RUNS):
        for name, argv in programs.items():
            if name.startswith("gzpeek.exe"):
                timed(argv, idle)  # Wine's server up, so the time is gzpeek's
            seconds, done = timed(argv, workdir)
            wrong = done.returncode != 0 or done.stdout != expected[name]
            if name.startswith("gzpeek") and wrong:
                sys.exit(f"{name} ended with {done.returncode} and wrote {done.stdout[:60]!r} "
                         f"{done.stderr[:200]!r}")
            best[name] = min(best.get(name, seconds), seconds)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workdir")
    parser.add_argument("sizes", nargs="+")
    for option in ("--deb", "--static", "--fgetc", "--one-read"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wine", nargs=3, metavar=("WINE_RUN", "EXE32", "EXE64"))
    parser.add_argument("--svg")
    args = parser.parse_args()
    sizes = [int(word) for size in args.sizes for word in size.split()]

    programs = {DEB: [args.deb], STATIC: [args.static]}
    if args.wine:
        wine_run, exe32, exe64 = map(os.path.abspath, args.wine)
        programs[EXE32] = [wine_run, exe32]
        programs[EXE64] = [wine_run, exe64]
    programs[FGETC] = [args.fgetc]
    programs[ONE_READ] = [args.one_read]
    programs = {name: [os.path.abspath(argv[0]), *argv[1:]] for name, argv in programs.items()}
    idle = os.path.join(args.workdir, "idle")
    os.makedirs(idle, exist_ok=True)
    path = os.path.join(args.workdir, "input.txt.gz")

    times, rss = {}, {}
    for seed, mib in enumerate(sizes):
        head = make_input(path, mib, seed)
        size = os.path.getsize(path)
        expected = {name: data_line(head, text_mode=name.startswith("gzpeek.exe"))
                    for name in programs}
        for name, seconds in best_times(programs, args.workdir, idle, expected).items():
            times[(mib, name)] = seconds
        for name in (DEB, STATIC):
            rss[(mib, name)] = (peak_rss(programs[name], args.workdir), size)
        os.remove(path)

    print(f"Best of {RUNS} wall times; each ratio is to the {DEB} on the same file.")
    print()
    print("| program | " + " | ".join(f"{mib} MiB | × .deb" for mib in sizes) + " |")
    print("| --- |" + " ---: | ---: |" * len(sizes))
    for name in programs:
        cells = [f"{times[(mib, name)]:.3f} s | {times[(mib, name)] / times[(mib, DEB)]:.2f}"
                 for mib in sizes]
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
    print("| program | input | peak RSS | RSS / file | target (1.05 × file + 2 MiB) |")
    print("| --- | ---: | ---: | ---: | --- |")
    for (mib, name), (peak, size) in rss.items():
        met = peak <= 1.05 * size + 2 * MIB
        print(f"| {name} | {mib} MiB | {peak / MIB:.0f} MiB | {peak / size:.3f} | "
              f"{'met' if met else 'MISSED'} |")
    print()
    largest = sizes[-1]
    print(f"Targets on the {largest} MiB file, in wall time:")
    for name, yardstick, most in TARGETS:
        if (largest, name) not in times:
            print(f"- {name}: at most {most} times {yardstick}: not measured")
            continue
        ratio = times[(largest, name)] / times[(largest, yardstick)]
        print(f"- {name}: at most {most} times {yardstick}: {ratio:.2f}: "
              + ("met" if ratio <= most else "MISSED"))
    if args.svg:
        write_bars_svg(args.svg, f"Wall time to show the first 512 bytes, best of {RUNS}",
                       {f"{mib} MiB": {name: times[(mib, name)] for name in programs}
                        for mib in sizes})


if __name__ == "__main__":
    main()
