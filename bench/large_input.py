"""Times gzpeek on large inputs: a small gzip member followed by zero bytes.

The decoder stops at the member's end, so what grows with the size is the loader,
which reads every byte. The files are sparse, so the figures are the loader's own
work rather than the disk's.

    large_input.py GZPEEK WORKDIR SIZE_MIB... [--windows WINE_RUN GZPEEK_EXE SIZE_MIB...]

The Linux rows check the memory target: peak RSS at most 1.05 times the file plus
2 MiB. The Windows rows run the 32-bit gzpeek.exe under Wine, whose strings hold at
most 1 GiB - 1 bytes: a file up to that shows its data, a larger one gets the
one-line message at once.
"""
import gzip
import os
import subprocess
import sys
import tempfile
import time

from peak_rss import peak_rss

RUNS = 3
MIB = 1 << 20


def make_input(path, size):
    with open(path, "wb") as f:
        f.write(gzip.compress(b"abc", mtime=0))
        f.truncate(size)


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


def linux_rows(gzpeek, workdir, sizes):
    path = os.path.join(workdir, "input.txt.gz")
    print("| input | best of %d | ns per byte | peak RSS | RSS / input | target (1.05 × input + 2 MiB) |"
          % RUNS)
    print("| ---: | ---: | ---: | ---: | ---: | --- |")
    for mib in sizes:
        size = mib * MIB
        make_input(path, size)
        runs = [timed([gzpeek], workdir) for _ in range(RUNS)]
        if any(done.returncode != 0 or done.stdout != b'Data: "abc"\n' for _, done in runs):
            sys.exit("unexpected result: %r" % (runs[0][1],))
        best = min(seconds for seconds, _ in runs)
        rss = peak_rss([gzpeek], workdir)
        met = "met" if rss <= 1.05 * size + 2 * MIB else "MISSED"
        print("| %d MiB | %.3f s | %.2f | %.0f MiB | %.3f | %s |"
              % (mib, best, best * 1e9 / size, rss / MIB, rss / size, met))
        os.remove(path)


def windows_rows(wine_run, gzpeek_exe, workdir, sizes):
    path = os.path.join(workdir, "input.txt.gz")
    idle = os.path.join(workdir, "idle")
    os.makedirs(idle, exist_ok=True)
    print()
    print("| 32-bit Windows (Wine) | time | exit status | what it wrote |")
    print("| ---: | ---: | ---: | --- |")
    for mib in sizes:
        make_input(path, mib * MIB)
        timed([wine_run, gzpeek_exe], idle)  # Wine's server up, so the time is gzpeek's
        seconds, done = timed([wine_run, gzpeek_exe], workdir)
        wrote = (done.stdout or done.stderr).decode(errors="replace").strip()
        print("| %d MiB | %.1f s | %d | `%s` |" % (mib, seconds, done.returncode, wrote))
        os.remove(path)


def main():
    args = sys.argv[1:]
    windows = []
    if "--windows" in args:
        at = args.index("--windows")
        args, windows = args[:at], args[at + 1:]
    gzpeek, workdir, *sizes = args
    linux_rows(os.path.abspath(gzpeek), workdir, [int(w) for a in sizes for w in a.split()])
    if windows:
        wine_run, gzpeek_exe, *win_sizes = windows
        windows_rows(os.path.abspath(wine_run), os.path.abspath(gzpeek_exe), workdir,
                     [int(w) for a in win_sizes for w in a.split()])


if __name__ == "__main__":
    main()
