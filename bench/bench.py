"""Compares gzpeek with the usual ways of showing the first 512 bytes of a .gz file.

    bench.py GZPEEK FLOOR GETC_LOOP WORKDIR [--quick] [--svg PATH]

For each generated input it measures gzpeek, each alternative that shows the same
bytes, a floor (a static C program that writes one constant line) and, as the
loader's yardstick, a static C program that only reads the file with fgetc:
  - whole-process instruction counts from valgrind's callgrind, every process of a
    pipeline summed (the shell that joins them is not counted). Counts repeat from
    run to run, unlike times on a shared machine;
  - median wall time from hyperfine;
and prints a Markdown table with each one's ratio to gzpeek. The scaling rows add
instructions per MB of input file and peak RSS. --svg draws the instruction counts
against the file's size, one line per command.
"""
import ctypes
import glob
import gzip
import json
import os
import random
import shlex
import subprocess
import sys
import tempfile

from chart import write_svg
from peak_rss import peak_rss

PYTHON = "/usr/bin/python3"
VALGRIND = ["valgrind", "--tool=callgrind", "--quiet"]


def text_bytes(size, seed):
    """Deterministic English-like text: words and punctuation, with line breaks."""
    rng = random.Random(seed)
    words = ("the of and to in is that for it as with was on be by this are or from at "
             "file data line byte stream header member window block code length table "
             "gzip deflate zlib inflate decoder output input first bytes show peek").split()
    out, length = [], 0
    while length < size:
        word = rng.choice(words) + (",\n" if rng.random() < 0.02 else " ")
        out.append(word)
        length += len(word)
    return "".join(out).encode()[:size]


def inputs(quick):
    """(name, decoded bytes, is a scaling row) for every benchmark input."""
    rows = [
        ("3-byte text", b"abc", False),
        ("600-byte text", text_bytes(600, 1), False),
        ("100 KB text", text_bytes(100_000, 2), False),
        ("64 KB incompressible", random.Random(3).randbytes(64 * 1024), False),
    ]
    for mb in (1, 10) if quick else (1, 10, 100):
        rows.append((f"{mb} MB text", text_bytes(mb * 1_000_000, 10 + mb), True))
    return rows


def commands(gzpeek, floor, getc_loop):
    """name -> list of pipeline stages (each an argv), for the input in the cwd."""
    read512 = ("import gzip, sys; "
               "sys.stdout.buffer.write(gzip.open('input.txt.gz').read(512))")
    return {
        "gzpeek": [[gzpeek]],
        "gzip -dc | head -c 512": [["gzip", "-dc", "input.txt.gz"], ["head", "-c", "512"]],
        "pigz -dc | head -c 512": [["pigz", "-dc", "input.txt.gz"], ["head", "-c", "512"]],
        "busybox zcat | head -c 512": [["busybox", "zcat", "input.txt.gz"],
                                       ["head", "-c", "512"]],
        "python3 gzip module": [[PYTHON, "-c", read512]],
        "floor (static C, one line)": [[floor]],
        "fgetc loop (static C, reads the file)": [[getc_loop]],
    }


def pipeline(stages, prefix=()):
    return " | ".join(" ".join(shlex.quote(w) for w in (*prefix, *stage)) for stage in stages)


def shown_bytes(name, output):
    """The decoded bytes a command shows; gzpeek frames them in its data line."""
    if name == "gzpeek":
        assert output.startswith(b'Data: "') and output.endswith(b'"\n'), output[:40]
        return output[7:-2]
    return output


def become_subreaper():
    """Makes orphaned descendants (busybox zcat's helper, which the shell does not
    wait for) children of this process, so that wait_for_orphans can reap them."""
    PR_SET_CHILD_SUBREAPER = 36
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("prctl(PR_SET_CHILD_SUBREAPER) failed")


def wait_for_orphans():
    """Waits until every descendant has ended and written its callgrind output."""
    try:
        while True:
            os.wait()
    except ChildProcessError:
        pass


def instructions(stages, workdir):
    """Instructions of every process of the pipeline, summed."""
    with tempfile.TemporaryDirectory() as outdir:
        prefix = (*VALGRIND, f"--callgrind-out-file={outdir}/cg.%p")
        subprocess.run(["sh", "-c", pipeline(stages, prefix)], cwd=workdir,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_orphans()
        totals = []
        for path in glob.glob(f"{outdir}/cg.*"):
            with open(path) as f:
                totals += [int(line.split()[1]) for line in f
                           if line.startswith("summary:")]
        # busybox zcat forks a helper: every process counts, so expect at least one each.
        if len(totals) < len(stages):
            sys.exit(f"expected {len(stages)} callgrind totals, got {len(totals)}")
        return sum(totals)


def wall_median(stages, workdir, runs):
    """Median wall time in seconds from hyperfine. A single program runs without a
    shell; a pipeline needs one, whose start-up hyperfine measures and subtracts."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        argv = ["hyperfine", "--style", "none", "--warmup", "5", "--runs", str(runs),
                "--export-json", report.name]
        if len(stages) == 1:
            argv.append("--shell=none")
        subprocess.run(argv + [pipeline(stages)], cwd=workdir, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return json.load(open(report.name))["results"][0]["median"]


def main():
    gzpeek, floor, getc_loop, workdir, *flags = sys.argv[1:]
    quick = "--quick" in flags
    svg = flags[flags.index("--svg") + 1] if "--svg" in flags else None
    series = {}
    become_subreaper()
    all_commands = commands(*map(os.path.abspath, (gzpeek, floor, getc_loop)))
    path = os.path.join(workdir, "input.txt.gz")

    print("| input | file | command | instructions | × gzpeek | median wall | × gzpeek "
          "| instr. per input MB | peak RSS |")
    print("| --- | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    for label, data, scaling in inputs(quick):
        with open(path, "wb") as f:
            f.write(gzip.compress(data, compresslevel=6, mtime=0))
        size = os.path.getsize(path)
        expected = data[:512]

        # Only commands that show the same bytes take part; the floor always does.
        named = {}
        for name, stages in all_commands.items():
            out = subprocess.run(["sh", "-c", pipeline(stages)], cwd=workdir,
                                 capture_output=True).stdout
            if name.startswith(("floor", "fgetc")) or shown_bytes(name, out) == expected:
                named[name] = stages
            else:
                print(f"<!-- {name} shows other bytes for {label}; left out -->")

        counts = {name: instructions(stages, workdir) for name, stages in named.items()}
        for name, count in counts.items():
            series.setdefault(name, []).append((size, count, "incompressible" not in label))
        runs = 10 if scaling else 100
        walls = {name: wall_median(stages, workdir, runs) for name, stages in named.items()}
        for name in named:
            row = [label, f"{size:,} B", name.replace("|", "\\|"), f"{counts[name]:,}",
                   f"{counts[name] / counts['gzpeek']:.2f}",
                   f"{walls[name] * 1000:.2f} ms", f"{walls[name] / walls['gzpeek']:.2f}"]
            if scaling:
                rss = peak_rss(["sh", "-c", pipeline(named[name])], workdir)
                row += [f"{counts[name] / (size / 1e6):,.0f}", f"{rss / 2**20:.1f} MiB"]
            else:
                row += ["", ""]
            print("| " + " | ".join(row) + " |", flush=True)
        os.remove(path)
    if svg:
        write_svg(svg, series)


if __name__ == "__main__":
    main()
