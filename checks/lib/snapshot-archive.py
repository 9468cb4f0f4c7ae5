#!/usr/bin/python3
"""Lays out the Debian archive that a release root was made from, as Debian's snapshot
archive lays out a past state of it: one address a suite, archive/debian/STAMP/ for
bookworm and bookworm-updates and archive/debian-security/STAMP/ for bookworm-security,
STAMP the second after that suite's Release Date. Each holds the root's own InRelease
file, Debian's signature kept, the index files that apt kept beside it (uncompressed,
as their InRelease lists them, by name and by hash), and pool/ with the .debs that the
root installed, at the paths the indices give.

    snapshot-archive.py ROOT OUT URL

Writes OUT, then prints the root's sources as a rebuilder of that state writes them,
one line a suite, with URL (where OUT is served) in front of each address.
"""

import email.utils
import hashlib
import os
import re
import shutil
import sys
from datetime import timedelta, timezone
from pathlib import Path

SUITES = ("bookworm", "bookworm-updates", "bookworm-security")


def digest(path):
    with open(path, "rb") as data:
        return hashlib.file_digest(data, "sha256").hexdigest()


def place_file(source, place):
    """PLACE, the file SOURCE: a hard link where the file system allows."""
    place.parent.mkdir(parents=True, exist_ok=True)
    try:
        os.link(source, place)
    except OSError:
        shutil.copyfile(source, place)


def main(root, out, url):
    lists = root / "var/lib/apt/lists"
    # The .debs the root installed, and the glibc-source package it keeps, by digest.
    debs = {}
    for deb in list((root / "var/cache/apt/archives").glob("*.deb")) + list(
            (root / "var/cache/gzpeek/glibc-source").glob("*/*.deb")):
        debs[digest(deb)] = deb
    if not debs:
        sys.exit(f"snapshot-archive.py: {root} keeps no .deb")
    linked = set()
    sources = []
    for suite in SUITES:
        found = list(lists.glob(f"*_dists_{suite}_InRelease"))
        if len(found) != 1:
            sys.exit(f"snapshot-archive.py: {root} has no one InRelease of {suite}")
        in_release = found[0]
        text = in_release.read_text(encoding="utf-8")
        date = re.search(r"^Date: (.*)$", text, re.M).group(1)
        taken = email.utils.parsedate_to_datetime(date) + timedelta(seconds=1)
        stamp = taken.astimezone(timezone.utc).strftime("%Y%m%dT%H%M%SZ")
        archive = "debian-security" if suite.endswith("-security") else "debian"
        top = out / "archive" / archive / stamp
        dists = top / "dists" / suite
        dists.mkdir(parents=True, exist_ok=True)
        (dists / "InRelease").write_bytes(in_release.read_bytes())
        sums = text.split("\nSHA256:\n", 1)[1]
        listed = {name: sha for sha, name in re.findall(r"^ ([0-9a-f]{64}) +\d+ (\S+)$", sums,
                                                        re.M)}
        prefix = in_release.name[: -len("InRelease")]
        for index in lists.glob(prefix + "*"):
            if index == in_release:
                continue
            name = index.name[len(prefix):].replace("_", "/")
            sha = digest(index)
            if listed.get(name) != sha:
                sys.exit(f"snapshot-archive.py: {index.name} is not the {name} its InRelease lists")
            place_file(index, dists / name)
            place_file(index, (dists / name).parent / "by-hash" / "SHA256" / sha)
            packages = index.read_text(encoding="utf-8", errors="replace")
            for filename, sha_deb in re.findall(
                    r"^Filename: (\S+)\n(?:[^\n]+\n)*?SHA256: ([0-9a-f]{64})$", packages, re.M):
                if sha_deb in debs:
                    linked.add(sha_deb)
                    if not (top / filename).exists():
                        place_file(debs[sha_deb], top / filename)
        sources.append(f"deb [check-valid-until=no] {url}/archive/{archive}/{stamp}/ {suite} main")
    missing = sorted(str(debs[sha].name) for sha in set(debs) - linked)
    if missing:
        sys.exit(f"snapshot-archive.py: no index of {root} lists {', '.join(missing)}")
    print("\n".join(sources))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: snapshot-archive.py ROOT OUT URL")
    main(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3].rstrip("/"))
