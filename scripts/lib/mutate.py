"""Mutation testing of gzpeek's product code: called by scripts/mutate.sh.

Makes single-point mutants of C++ sources (operator swaps, constants off by one,
negated conditions, deleted statements, flipped returns, changed strings), builds
each in one of a few copies of the sources under build/mutate/ and runs the dev
leg's tests on it. A mutant that no test kills is a survivor, unless the project
has judged it equivalent in scripts/lib/mutate-equivalents.txt.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EQUIVALENTS = os.path.join(ROOT, "scripts", "lib", "mutate-equivalents.txt")
WORK = os.path.join(ROOT, "build", "mutate")

RELATIONAL = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ",
              " == ": " != ", " != ": " == "}
LOGICAL = {" && ": " || ", " || ": " && "}
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')
ESCAPE_OR_CHAR = re.compile(r"\\(?:x[0-9a-fA-F]+|[0-7]{1,3}|.)|.")
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
STATEMENT_START = re.compile(r"^\s*(?!case\b|default\b|public\b|private\b|else\b)[\w:(*&!\[]")


class Mutant:
    def __init__(self, path, line, change, original, mutated):
        self.path = path          # relative to the top folder
        self.line = line          # 1-based first line
        self.change = change      # what was done, in words
        self.original = original  # the lines as they were
        self.mutated = mutated    # the lines as the mutant has them

    @property
    def text(self):
        return " ".join(part.strip() for part in self.original)


def code_part(line):
    """The line without its // comment and with string literals blanked."""
    blanked = STRING.sub(lambda m: '"' + "_" * (len(m.group()) - 2) + '"', line)
    cut = blanked.find("//")
    return blanked if cut < 0 else blanked[:cut]


def matching_paren(text, open_at):
    depth = 0
    for index in range(open_at, len(text)):
        if text[index] == "(":
            depth += 1
        elif text[index] == ")":
            depth -= 1
            if depth == 0:
                return index
    return -1


def line_mutants(path, number, line):
    code = code_part(line)
    stripped = code.strip()
    if not stripped or stripped.startswith("#"):
        return

    def at(start, end, replacement, change):
        yield Mutant(path, number, change, [line], [line[:start] + replacement + line[end:]])

    def nth(count, change):
        # The second and later places of one change on a line are told apart.
        return change if count == 0 else "%s #%d" % (change, count + 1)

    for table in (RELATIONAL, LOGICAL):
        for old, new in table.items():
            for count, match in enumerate(re.finditer(re.escape(old), code)):
                yield from at(match.start(), match.end(), new,
                              nth(count, "'%s' -> '%s'" % (old.strip(), new.strip())))
    seen = {}
    for match in NUMBER.finditer(code):
        value = int(match.group(1))
        for new in (value + 1, value - 1):
            if new >= 0:
                change = "%d -> %d" % (value, new)
                yield from at(match.start(), match.end(), str(new),
                              nth(seen.get(change, 0), change))
                seen[change] = seen.get(change, 0) + 1
    for match in re.finditer(r"\b(if|while) \(", code):
        open_at = match.end() - 1
        close_at = matching_paren(code, open_at)
        if close_at > 0:
            condition = line[open_at + 1:close_at]
            yield from at(open_at + 1, close_at, "!(" + condition + ")", "negate condition")
    for old, new in (("return true;", "return false;"), ("return false;", "return true;")):
        where = code.find(old)
        if where >= 0:
            yield from at(where, where + len(old), new, "'%s' -> '%s'" % (old, new))
    for match in STRING.finditer(line):
        if match.start() >= len(code) or code.startswith("#include"):
            continue
        pieces = ESCAPE_OR_CHAR.findall(match.group()[1:-1])
        if pieces:
            shortened = '"' + "".join(pieces[:-1]) + '"'
            yield from at(match.start(), match.end(), shortened,
                          "%s -> %s" % (match.group(), shortened))


def statement_mutants(path, lines):
    """Deletes each whole statement that stands on lines of its own in a function."""
    depth = 0
    previous_end = "{"
    index = 0
    while index < len(lines):
        code = code_part(lines[index]).rstrip()
        starts_statement = (depth > 0 and previous_end in ("{", "}", ";")
                            and STATEMENT_START.match(code))
        if starts_statement and not re.match(r"\s*(for|if|while|switch|do|try|catch)\b", code):
            end = index
            while (end < len(lines) and end < index + 6
                   and not code_part(lines[end]).rstrip().endswith(";")):
                end += 1
            statement = lines[index:end + 1]
            joined = "".join(code_part(part) for part in statement)
            if (end < len(lines) and joined.count("{") == joined.count("}")
                    and joined.count("(") == joined.count(")")):
                yield Mutant(path, index + 1, "delete statement", statement, [""] * len(statement))
        depth += code.count("{") - code.count("}")
        if code.strip():
            previous_end = code.strip()[-1]
        index += 1


def windows_only_lines(lines):
    """Indexes of the lines that only a Windows build compiles: no Linux test sees them."""
    skipped, stack = set(), []  # per open #if: whether it tests _WIN32, whether in its branch
    for index, line in enumerate(lines):
        directive = line.strip()
        if re.match(r"#\s*if", directive):
            about_windows = re.search(r"\b_WIN32\b", directive) is not None
            negated = directive.startswith("#ifndef") or "!defined" in directive
            stack.append([about_windows, about_windows and not negated])
        elif re.match(r"#\s*el", directive) and stack:
            if stack[-1][0]:
                stack[-1][1] = not stack[-1][1]
        elif re.match(r"#\s*endif", directive) and stack:
            stack.pop()
        elif any(windows for _, windows in stack):
            skipped.add(index)
    return skipped


def mutants_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as source:
        lines = source.read().split("\n")
    windows_only = windows_only_lines(lines)
    found = []
    for number, line in enumerate(lines, 1):
        if number - 1 not in windows_only:
            found.extend(line_mutants(path, number, line))
    found.extend(mutant for mutant in statement_mutants(path, lines)
                 if mutant.line - 1 not in windows_only)
    return found


def read_equivalents():
    """Entries of file, change and line text, each with its reason."""
    entries = {}
    if not os.path.exists(EQUIVALENTS):
        return entries
    with open(EQUIVALENTS, encoding="utf-8") as listing:
        blocks = re.split(r"\n\s*\n", listing.read())
    for block in blocks:
        fields = {}
        for row in block.splitlines():
            if row.startswith("#") or ":" not in row:
                continue
            key, value = row.split(":", 1)
            fields[key.strip()] = value.strip()
        if {"file", "change", "line", "why"} <= fields.keys():
            entries[(fields["file"], fields["change"], fields["line"])] = fields["why"]
    return entries


def run(command, cwd, timeout, log):
    try:
        done = subprocess.run(command, cwd=cwd, stdout=log, stderr=subprocess.STDOUT,
                              timeout=timeout, check=False)
        return done.returncode
    except subprocess.TimeoutExpired:
        return "timeout"


def prepare_copy(index, files):
    copy = os.path.join(WORK, str(index))
    os.makedirs(copy, exist_ok=True)
    # A copy kept from an earlier run holds exactly the sources, not files that have
    # since moved or gone: a stale module there would shadow its new place. Its own
    # build/ stays, for a quicker build.
    wanted = set(files)
    for folder, subfolders, names in os.walk(copy):
        if folder == copy and "build" in subfolders:
            subfolders.remove("build")
        for name in names:
            path = os.path.join(folder, name)
            if os.path.relpath(path, copy) not in wanted:
                os.remove(path)
    for path in files:
        target = os.path.join(copy, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if (not os.path.exists(target)
                or open(target, "rb").read() != open(os.path.join(ROOT, path), "rb").read()):
            shutil.copy2(os.path.join(ROOT, path), target)
    log_path = os.path.join(copy, "mutate.log")
    with open(log_path, "w", encoding="utf-8") as log:
        if run(["cmake", "--preset", "dev", "-DGZPEEK_TEST_TIMEOUT=60"], copy, 600, log) != 0 or \
                run(["cmake", "--build", "--preset", "dev", "-j", "4"], copy, 1800, log) != 0:
            sys.exit("mutate: the unmutated sources do not build in %s; see %s" % (copy, log_path))
        if run(["ctest", "--preset", "dev", "-j", "4"], copy, 1800, log) != 0:
            sys.exit("mutate: the unmutated sources fail their tests in %s; see %s"
                     % (copy, log_path))
    return copy


def try_mutant(copy, mutant):
    """Builds and tests one mutant in a copy: 'no build', 'killed' or 'survived'."""
    path = os.path.join(copy, mutant.path)
    with open(path, encoding="utf-8") as source:
        original = source.read()
    lines = original.split("\n")
    first = mutant.line - 1
    lines[first:first + len(mutant.original)] = mutant.mutated
    try:
        with open(path, "w", encoding="utf-8") as source:
            source.write("\n".join(lines))
        with open(os.path.join(copy, "mutant.log"), "w", encoding="utf-8") as log:
            if run(["cmake", "--build", "--preset", "dev", "-j", "4"], copy, 600, log) != 0:
                return "no build"
            status = run(["ctest", "--preset", "dev", "-j", "4", "--stop-on-failure",
                          "--timeout", "60"], copy, 900,
                         log)
            return "survived" if status == 0 else "killed"
    finally:
        with open(path, "w", encoding="utf-8") as source:
            source.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", help="product sources (default: app/ and gzip/)")
    parser.add_argument("--copies", type=int, default=max(1, min(4, (os.cpu_count() or 2) // 3)))
    parser.add_argument("--list", action="store_true", help="only list the mutants")
    options = parser.parse_args()

    sources = subprocess.run(["scripts/lib/source-files.sh"], cwd=ROOT, check=True,
                             capture_output=True).stdout.decode().split("\0")
    sources = [path for path in sources if path]
    files = options.files or [path for path in sources
                              if re.match(r"(app|gzip)/.*\.(cpp|h)$", path)]
    for path in files:
        if path not in sources:
            sys.exit("mutate: %s is not one of the sources" % path)
    mutants = [mutant for path in files for mutant in mutants_of(path)]
    if options.list:
        for mutant in mutants:
            print("%s:%d: %s" % (mutant.path, mutant.line, mutant.change))
        print("%d mutants" % len(mutants))
        return 0

    started = time.monotonic()
    equivalents = read_equivalents()
    copies = [prepare_copy(index, sources) for index in range(options.copies)]
    free = list(copies)
    lock = threading.Lock()

    def attempt(mutant):
        with lock:
            copy = free.pop()
        try:
            return mutant, try_mutant(copy, mutant)
        finally:
            with lock:
                free.append(copy)

    counts = {"no build": 0, "killed": 0, "survived": 0, "equivalent": 0}
    survivors, equivalent = [], []
    with concurrent.futures.ThreadPoolExecutor(len(copies)) as pool:
        for mutant, outcome in pool.map(attempt, mutants):
            if outcome == "survived":
                why = equivalents.get((mutant.path, mutant.change, mutant.text))
                if why:
                    outcome = "equivalent"
                    equivalent.append((mutant, why))
                else:
                    survivors.append(mutant)
            counts[outcome] += 1
    for mutant, why in equivalent:
        print("equivalent %s:%d: %s (%s)" % (mutant.path, mutant.line, mutant.change, why))
    for mutant in survivors:
        print("%s:%d: %s" % (mutant.path, mutant.line, mutant.change))
        print("    %s" % mutant.text)
    print("mutants %d, did not compile %d, killed %d, survived %d, equivalent %d, in %.0f s"
          % (len(mutants), counts["no build"], counts["killed"], counts["survived"],
             counts["equivalent"], time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
