"""Times gzpeek on large inputs: a small gzip member followed by zero bytes.

The decoder stops at the member's end, so what grows with the size is the loader,
which reads every byte. The files are sparse, so the figures are the loader's own
work rather than the disk's.

    large_input.py GZPEEK WORKDIR SIZE_MIB...
"""
import gzip
import os
import sys
import subprocess
import time

from peak_rss import peak_rss

RUNS = 3


def run_once(gzpeek, workdir):
    """Runs gzpeek in workdir; returns (seconds, peak RSS in bytes, stdout)."""
    start = time.perf_counter()
    out = subprocess.run([gzpeek], cwd=workdir, capture_output=True, check=True).stdout
    seconds = time.perf_counter() - start
    return seconds, peak_rss([gzpeek], workdir), out


def main():
    gzpeek, workdir, *sizes = sys.argv[1:]
    gzpeek = os.path.abspath(gzpeek)
    sizes = [int(word) for arg in sizes for word in arg.split()]
    member = gzip.compress(b"abc", mtime=0)
    path = os.path.join(workdir, "input.txt.gz")

    print("| input | best of %d | ns per byte | peak RSS | RSS / input |" % RUNS)
    print("| ---: | ---: | ---: | ---: | ---: |")
    for mib in sizes:
        size = mib << 20
        with open(path, "wb") as f:
            f.write(member)
            f.truncate(size)
        runs = [run_once(gzpeek, workdir) for _ in range(RUNS)]
        if any(out != b'Data: "abc"\n' for _, _, out in runs):
            sys.exit("unexpected output: %r" % runs[0][2])
        best = min(seconds for seconds, _, _ in runs)
        rss = max(peak for _, peak, _ in runs)
        print("| %d MiB | %.3f s | %.2f | %.0f MiB | %.2f |"
              % (mib, best, best * 1e9 / size, rss / 2**20, rss / size))
        os.remove(path)


if __name__ == "__main__":
    main()
