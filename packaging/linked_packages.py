"""What a program's link map says is built into it: the archives and objects the
linker loaded from outside the build (the build's own inputs have relative paths),
the Debian package that holds each, the upstream library each belongs to, and the
reading of those packages' copyright files. The third-party notices and the SBOM
both take their libraries and licences from here, so that the two cannot disagree."""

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


# The upstream library of each linked file, by its package and its name, where the
# package's own name would not say it: MinGW-w64's winpthreads beside its C runtime,
# glibc's start-up code from the cross toolchains' packages too, and GCC's runtime
# libraries. For each, the folders of the copyright file's Files patterns that it is
# built from ("*": the stanza for every file that no other names). The first match
# counts.
LIBRARY_OF_FILE = [
    (r"mingw-w64-.*-dev", r"lib(win)?pthread\.a", "winpthreads",
     ("mingw-w64-libraries/winpthreads/",)),
    (r"mingw-w64-.*-dev", r".*", "MinGW-w64 runtime", ("*", "mingw-w64-crt/")),
    (r"libc6-dev(-.*-cross)?", r".*", "glibc", ("*",)),
    (r".*", r"lib(std|sup)c\+\+\.a", "libstdc++", ("*",)),
    (r".*", r"libgcc(_eh)?\.a|crt(begin|end)\w*\.o", "libgcc", ("*",)),
    (r".*", r"libssp(_nonshared)?\.a", "libssp", ("*",)),
]
# Folders that a matching pattern names but whose files are not built into a library.
NOT_BUILT_IN = ("mingw-w64-libraries/winpthreads/tests_pthread/",)


def library_of(package, instance, path):
    """(name, folders) of the upstream library that the linked file PATH belongs to."""
    base = os.path.basename(path)
    for package_pattern, file_pattern, name, folders in LIBRARY_OF_FILE:
        if re.fullmatch(package_pattern, package) and re.fullmatch(file_pattern, base):
            return name, folders
    return upstream_name(package, instance), ("*",)


def libraries(link_map):
    """The upstream libraries built into the program, sorted by package and name: each
    a dict of name, package, arch, instance (package:arch, or the package alone),
    version, folders and files."""
    found = {}
    for (package, arch), files in built_in(link_map).items():
        instance = f"{package}:{arch}" if arch else package
        version = query("dpkg-query", "-W", "-f=${Version}", instance)
        for path in files:
            name, folders = library_of(package, instance, path)
            library = found.setdefault((package, name), {
                "name": name, "package": package, "arch": arch, "instance": instance,
                "version": version, "folders": folders, "files": []})
            library["files"].append(path)
    return [found[key] for key in sorted(found)]


def upstream_name(package, instance):
    """The upstream's name where the copyright file gives one, else the source package's."""
    found = re.search(r"^Upstream-Name:\s*(.+)$", copyright_text(package), re.M)
    return found.group(1).strip() if found else query(
        "dpkg-query", "-W", "-f=${source:Package}", instance)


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


def license_line(stanza):
    """The words of a stanza's License line, or None where it has none."""
    found = re.search(r"^License:(.*)$", stanza, re.M)
    return found.group(1).split() if found else None


def licences_of(stanza):
    """The licence names on a stanza's License line ("BSD-2-clause and ISC": both)."""
    return [w for w in license_line(stanza) or [] if w.lower() not in ("and", "or", "with")]


def applying_stanzas(text, folders):
    """Of a machine-readable copyright file: its header, the Files stanzas that apply
    to a library built from FOLDERS, and the standalone licence paragraphs those name;
    then the licence lines of those stanzas, each as its words."""
    parts = stanzas(text)
    kept, lines = [parts[0]], []
    for stanza in parts[1:]:
        files = field(stanza, "Files")
        if any(("*" in folders and f == "*")
               or (f.startswith(tuple(d for d in folders if d != "*"))
                   and not f.startswith(NOT_BUILT_IN))
               for f in files):
            kept.append(stanza)
            line = license_line(stanza)
            if line is not None:
                lines.append(line)
    named = {name for line in lines for name in line}
    for stanza in parts[1:]:
        if not field(stanza, "Files") and set(licences_of(stanza)) & named:
            kept.append(stanza)
    return kept, lines
