#!/usr/bin/python3
"""Writes the notices of the third-party code built into a program:

    third-party-notices.py LINK_MAP PROGRAM_NAME OUTPUT
        [--lf] [--glibc-source DEB --gzpeek-version X.Y.Z --preset NAME]

For every upstream library that its link map loaded from a Debian package
(packaging/linked_packages.py): the library, the package and its version, the files
taken from it, and the parts of the package's copyright file that apply to them. Of a
machine-readable copyright file, that is its header, the stanzas of the upstream
folders the library is built from and the licence paragraphs they name; of GCC's
free-form one, the runtime libraries' terms and the GCC Runtime Library Exception.
Each licence that those point to in /usr/share/common-licenses, which Windows and
other distributions may lack, follows in full at the end, and the pointer names that
text instead. The zlib built in is named with its version from its zlib.h.

The notices are for readers on Windows, with CR LF line ends, unless --lf. A program
with glibc built in ships glibc's complete source beside it: --glibc-source names
that package (glibc-source_VERSION_all.deb), and the notices say what it holds, how
to unpack it, and how to relink gzpeek from its source tarball against another glibc.
"""

import argparse
import os
import re
import subprocess

from linked_packages import (applying_stanzas, copyright_text, libraries,
                             machine_readable)

RULE = "=" * 70
COMMON_LICENSES = "/usr/share/common-licenses/"
# A reference to one of those texts, by its name.
COMMON_LICENSE_PATH = re.compile(re.escape(COMMON_LICENSES) + r"([A-Za-z0-9.+-]+)")


def gcc_part(text):
    """GCC's terms for its runtime libraries, and the Runtime Library Exception."""
    terms = re.search(r"^GCC is Copyright.*?(?=^The libbacktrace library)", text, re.M | re.S)
    exception = re.search(
        r"^GCC RUNTIME LIBRARY EXCEPTION$.*?requirements of the license of GCC\.$",
        text, re.M | re.S)
    if not terms or not exception:
        raise SystemExit("notices: GCC's copyright file has no runtime-library terms or exception")
    return terms.group(0).rstrip() + "\n\n" + exception.group(0)


def applying_part(library, text):
    if machine_readable(text):
        return "\n\n".join(applying_stanzas(text, library["folders"])[0])
    if "GCC RUNTIME LIBRARY EXCEPTION" in text:
        return gcc_part(text)
    return text.rstrip()


def zlib_version(files):
    for path in files:
        if os.path.basename(path) != "libz.a":
            continue
        # PREFIX/lib/libz.a (MinGW-w64) or PREFIX/lib/TRIPLET/libz.a (multiarch).
        lib = os.path.dirname(path)
        for prefix in (os.path.dirname(lib), os.path.dirname(os.path.dirname(lib))):
            header = os.path.join(prefix, "include", "zlib.h")
            if os.path.exists(header):
                with open(header, encoding="utf-8") as text:
                    found = re.search(r'^#define ZLIB_VERSION "([^"]+)"', text.read(), re.M)
                if found:
                    return found.group(1)
    raise SystemExit("notices: the link loaded no libz.a whose zlib.h names a version")


def glibc_source_part(library, deb, gzpeek_version, preset):
    """What the release's glibc-source package DEB holds, and how to relink gzpeek
    against another glibc; LIBRARY is the glibc entry's."""
    name = os.path.basename(deb)
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb],
                             check=True, capture_output=True).stdout
    members = subprocess.run(["tar", "-t"], input=listing,
                             check=True, capture_output=True).stdout.decode()
    tarballs = re.findall(r"^\./usr/src/glibc/(glibc-[^/]+\.tar\.xz)$", members, re.M)
    if len(tarballs) != 1 or "./usr/src/glibc/debian/patches/series" not in members.splitlines():
        raise SystemExit(f"notices: {name} holds no usr/src/glibc/glibc-*.tar.xz "
                         "and debian/patches/series")
    tarball = tarballs[0]
    libc = next(path for path in library["files"] if os.path.basename(path) == "libc.a")
    triplet = os.path.basename(os.path.dirname(libc))
    return [
        "", "glibc's complete source:", "",
        f"{name}, in the same gzpeek release as this",
        "program and listed in its SHA256SUMS, is glibc's complete corresponding source:",
        f"Debian's package of the source that {library['package']} {library['version']} was built",
        "from, exactly as Debian's archive serves it. Unpack it anywhere with binutils and",
        "tar:", "",
        f"  ar x {name}",
        "  tar -xf data.tar.xz", "",
        f"usr/src/glibc/{tarball} is glibc's source with Debian's patches applied: the",
        "tree Debian compiled. usr/src/glibc/debian/ holds Debian's build scripts (rules,",
        "rules.d/) and those patches, in the order of debian/patches/series, to read what",
        "Debian changed in the upstream release; they are in the tree already.", "",
        "To relink gzpeek against a modified glibc, install that glibc into a folder of",
        "its own (here /opt/glibc: configure --prefix=/opt/glibc, make, make install),",
        f"then build gzpeek from its source tarball, gzpeek-{gzpeek_version}.tar.gz, in the same",
        "release, with that glibc's headers and libraries (CMake 3.24 or later, GCC):", "",
        f"  tar -xzf gzpeek-{gzpeek_version}.tar.gz",
        f"  cd gzpeek-{gzpeek_version}",
        "  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGZPEEK_STATIC=ON "
        "-DGZPEEK_BUILD_TESTS=OFF \\",
        # Each path in double quotes: a folder named with a blank works as it stands.
        f'    -DGZPEEK_GLIBC_INCLUDE_DIRS="/opt/glibc/include;/usr/include/{triplet};'
        '/usr/include" \\',
        '    -DGZPEEK_GLIBC_LIBRARY_DIR="/opt/glibc/lib"',
        "  cmake --build build", "",
        "build/bin/gzpeek is then linked with that glibc. The folders after the first",
        f"give the Linux kernel's headers (on Debian, /usr/include/{triplet} and",
        "/usr/include; on most other distributions, /usr/include alone). The release built",
        f"this program with the preset {preset} (Debian's hardening flags), to which",
        "the same two settings may be added."]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("link_map")
    parser.add_argument("program")
    parser.add_argument("output")
    parser.add_argument("--lf", action="store_true")
    parser.add_argument("--glibc-source")
    parser.add_argument("--gzpeek-version")
    parser.add_argument("--preset")
    args = parser.parse_args()
    program = args.program
    linked = libraries(args.link_map)
    everything = [path for library in linked for path in library["files"]]
    lines = [f"Third-party notices for {program}", "",
             f"{program} is linked statically with the libraries below. Each is named",
             "with the Debian package it came from and that package's version, the files",
             "the linker took from it, and the copyright notices and licence terms of the",
             "package's copyright file that apply to them. The full texts of the licences",
             "they refer to follow at the end.", "",
             f"zlib {zlib_version(everything)} is built into {program}: a fix to zlib reaches it",
             "only with a new gzpeek release."]
    glibc = [library for library in linked if library["name"] == "glibc"]
    if bool(glibc) != bool(args.glibc_source):
        raise SystemExit("notices: a program with glibc built in needs --glibc-source, "
                         "and only such a program")
    if args.glibc_source and not (args.gzpeek_version and args.preset):
        raise SystemExit("notices: --glibc-source needs --gzpeek-version and --preset")
    referred = []
    first_with = {}
    for library in linked:
        part = applying_part(library, copyright_text(library["package"]))
        for name in COMMON_LICENSE_PATH.findall(part):
            if name not in referred:
                referred.append(name)
        part = COMMON_LICENSE_PATH.sub(r'the text "\1" at the end of this file', part)
        lines += ["", RULE, f"{library['name']}, from {library['package']} {library['version']}",
                  RULE, "Linked from it:"]
        lines += [f"  {path}" for path in library["files"]]
        if part in first_with:
            lines += ["", f"Copyright and licence: the same as for {first_with[part]} above."]
        else:
            first_with[part] = library["name"]
            lines += ["", "Copyright and licence:", "", part]
        if library["name"] == "glibc":
            lines += glibc_source_part(library, args.glibc_source, args.gzpeek_version, args.preset)
    lines += ["", RULE, "Licence texts", RULE]
    # One text under all the names that Debian links to it (GPL is GPL-3).
    names_of = {}
    for name in referred:
        names_of.setdefault(os.path.realpath(COMMON_LICENSES + name), []).append(name)
    for path, names in names_of.items():
        with open(path, encoding="utf-8") as text:
            lines += ["", f"----- {' = '.join(names)} -----", "", text.read().rstrip()]
    with open(args.output, "w", encoding="utf-8", newline="\n" if args.lf else "\r\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
