"""What a program's link map says is built into it: the archives and objects the
linker loaded from outside the build (the build's own inputs have relative paths),
the Debian package that holds each, and the reading of those packages' copyright
files. The third-party notices and the SBOM both take their components and licences
from here, so that the two cannot disagree."""

import os
import re
import subprocess


def query(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


def package_of(path):
    """The package that holds PATH, as (name, architecture or "")."""
    owner = query("dpkg", "-S", path).splitlines()[0].split(": ")[0].split(", ")[0]
    name, _, arch = owner.partition(":")
    return name, arch


def built_in(link_map):
    """{(package, arch): [file, ...]} for every archive and object of LINK_MAP that
    lies outside the build, each file by its real path, sorted."""
    files = set()
    with open(link_map, encoding="utf-8") as text:
        for line in text:
            found = re.match(r"LOAD (/\S+\.(a|o))$", line.rstrip("\n"))
            if found:
                path = found.group(1)
                if not os.path.exists(path):
                    raise SystemExit(f"{link_map}: the link input {path} does not exist")
                files.add(os.path.realpath(path))
    if not files:
        raise SystemExit(f"{link_map} names no archive or object from outside the build")
    packages = {}
    for path in sorted(files):
        packages.setdefault(package_of(path), []).append(path)
    return packages


def copyright_text(package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace") as text:
        return text.read()


def machine_readable(text):
    """Whether a copyright file follows Debian's copyright-format 1.0."""
    return text.startswith("Format: ")


def stanzas(text):
    return [s for s in re.split(r"\n\s*\n", text.strip("\n")) if s.strip()]


def field(stanza, name):
    """The value of NAME in a copyright stanza, continuation lines joined."""
    found = re.search(rf"^{name}:(.*(?:\n[ \t].*)*)", stanza, re.M)
    return found.group(1).split() if found else []


def licences_of(stanza):
    """The licence names on a stanza's License line ("BSD-2-clause and ISC": both)."""
    found = re.search(r"^License:(.*)$", stanza, re.M)
    words = found.group(1).split() if found else []
    return [w for w in words if w.lower() not in ("and", "or", "with")]
