"""Compares gzpeek with the usual ways of showing the first 512 bytes of a .gz file.

    bench.py DEB_GZPEEK STATIC_GZPEEK FLOOR DYNAMIC_FLOOR GETC_LOOP SAME_JOB_C WORKDIR
             [--quick] [--svg PATH] [--wine WINE_RUN EXE NAME]...

For each generated input it measures the gzpeek the .deb ships (glibc and zlib
shared, GCC's C++ runtime built in), the static build (the x86_64 tarball's, its own row),
each alternative that shows the same bytes, two floors (C programs that write one
constant line, linked statically and dynamically) and, as the loader's yardstick, a
static C program that only reads the file with fgetc, and as the .deb's limit, gzpeek's
own job written in C against the same shared zlib (bench/same_job.c):
  - whole-process instruction counts from valgrind's callgrind, every process of a
    pipeline summed (the shell that joins them is not counted). Counts repeat from
    run to run, unlike times on a shared machine;
  - median wall time from hyperfine;
and prints a Markdown table with each one's ratio to the .deb's gzpeek. The scaling
rows add instructions per MB of input file and peak RSS. Each --wine adds a Windows
gzpeek.exe run through WINE_RUN, in wall time only (callgrind cannot count inside
Wine, and Wine's own start is most of the time). Then it checks the .deb's gzpeek
against its targets. --svg draws the instruction counts against the file's size.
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
from data_line import shown_data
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


DEB = "gzpeek (.deb build)"
STATIC = "gzpeek (static build)"
GZIP_HEAD = "gzip -dc | head -c 512"
DYNAMIC_FLOOR = "floor (dynamic C, one line)"
SAME_JOB_C = "gzpeek's job in C (shared zlib)"

# The .deb's gzpeek against the others, in instructions: (input, other, most).
TARGETS = [("3-byte text", GZIP_HEAD, 0.4), ("3-byte text", DYNAMIC_FLOOR, 1.6),
           ("600-byte text", GZIP_HEAD, 0.8)]


# The .deb's gzpeek against the same job in C: what C++ costs it, shown, not checked.
LIMIT_INPUTS = ("3-byte text", "600-byte text")


def commands(deb, static, floor, dynamic_floor, getc_loop, same_job, wine):
    """name -> list of pipeline stages (each an argv), for the input in the cwd."""
    read512 = ("import gzip, sys; "
               "sys.stdout.buffer.write(gzip.open('input.txt.gz').read(512))")
    named = {
        DEB: [[deb]],
        STATIC: [[static]],
        GZIP_HEAD: [["gzip", "-dc", "input.txt.gz"], ["head", "-c", "512"]],
        "pigz -dc | head -c 512": [["pigz", "-dc", "input.txt.gz"], ["head", "-c", "512"]],
        "busybox zcat | head -c 512": [["busybox", "zcat", "input.txt.gz"],
                                       ["head", "-c", "512"]],
        "python3 gzip module": [[PYTHON, "-c", read512]],
        "floor (static C, one line)": [[floor]],
        DYNAMIC_FLOOR: [[dynamic_floor]],
        "fgetc loop (static C, reads the file)": [[getc_loop]],
        SAME_JOB_C: [[same_job]],
    }
    for wine_run, exe, name in wine:
        named[name] = [[wine_run, exe]]
    return named


def is_gzpeek(name):
    """Whether the command writes gzpeek's data line."""
    return name.startswith("gzpeek")


def in_wine(name):
    return name.startswith("gzpeek.exe")


def pipeline(stages, prefix=()):
    return " | ".join(" ".join(shlex.quote(w) for w in (*prefix, *stage)) for stage in stages)


def shown_bytes(name, output):
    """The decoded bytes a command shows; gzpeek frames them in its data line."""
    return shown_data(output, in_wine(name)) if is_gzpeek(name) else output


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
    args = sys.argv[1:]
    wine = []
    while "--wine" in args:
        at = args.index("--wine")
        wine.append(tuple(args[at + 1:at + 4]))
        del args[at:at + 4]
    quick = "--quick" in args
    svg = args[args.index("--svg") + 1] if "--svg" in args else None
    programs, workdir = args[:6], args[6]
    series = {}
    become_subreaper()
    all_commands = commands(*map(os.path.abspath, programs),
                            [(os.path.abspath(r), os.path.abspath(e), n) for r, e, n in wine])
    path = os.path.join(workdir, "input.txt.gz")
    ratios = {}

    print(f"| input | file | command | instructions | × {DEB} | median wall | × {DEB} "
          "| instr. per input MB | peak RSS |")
    print("| --- | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    for label, data, scaling in inputs(quick):
        with open(path, "wb") as f:
            f.write(gzip.compress(data, compresslevel=6, mtime=0))
        size = os.path.getsize(path)
        expected = data[:512]

        # Only commands that show the same bytes take part; the floors always do.
        named = {}
        for name, stages in all_commands.items():
            out = subprocess.run(["sh", "-c", pipeline(stages)], cwd=workdir,
                                 capture_output=True).stdout
            if name.startswith(("floor", "fgetc")) or shown_bytes(name, out) == expected:
                named[name] = stages
            else:
                print(f"<!-- {name} shows other bytes for {label}; left out -->")

        counts = {name: instructions(stages, workdir)
                  for name, stages in named.items() if not in_wine(name)}
        for name, count in counts.items():
            series.setdefault(name, []).append((size, count, "incompressible" not in label))
            ratios[(label, name)] = counts[DEB] / count
        runs = 10 if scaling else 100
        walls = {name: wall_median(stages, workdir, runs) for name, stages in named.items()}
        for name in named:
            count = counts.get(name)
            row = [label, f"{size:,} B", name.replace("|", "\\|"),
                   f"{count:,}" if count else "n/a (Wine)",
                   f"{count / counts[DEB]:.2f}" if count else "",
                   f"{walls[name] * 1000:.2f} ms", f"{walls[name] / walls[DEB]:.2f}"]
            if scaling and count:
                rss = peak_rss(["sh", "-c", pipeline(named[name])], workdir)
                row += [f"{count / (size / 1e6):,.0f}", f"{rss / 2**20:.1f} MiB"]
            else:
                row += ["", ""]
            print("| " + " | ".join(row) + " |", flush=True)
        os.remove(path)

    print()
    print(f"Targets for the {DEB}, in instructions:")
    for label, other, most in TARGETS:
        ratio = ratios.get((label, other))
        verdict = "not measured" if ratio is None else (
            f"{ratio:.2f}: " + ("met" if ratio <= most else "MISSED"))
        print(f"- {label}: at most {most} times {other}: {verdict}")
    print()
    print(f"The {DEB} against {SAME_JOB_C}, in instructions (the cost of C++):")
    for label in LIMIT_INPUTS:
        ratio = ratios.get((label, SAME_JOB_C))
        print(f"- {label}: " + ("not measured" if ratio is None else f"{ratio:.2f} times"))
    if svg:
        write_svg(svg, series)


if __name__ == "__main__":
    main()
