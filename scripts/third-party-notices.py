#!/usr/bin/python3
"""Writes the notices of the third-party code built into a program, for readers on
Windows, with CR LF line ends:

    third-party-notices.py LINK_MAP PROGRAM_NAME OUTPUT

For every Debian package that holds an archive or object its link map loaded
(lib/linked_packages.py): the package, its version, the files taken from it, and
the parts of its copyright file that apply to them. Of a machine-readable copyright
file, that is its header, the stanzas of the upstream folders the libraries are built
from (SOURCES_OF; "Files: *" for any other package) and the licence paragraphs they
name; of GCC's free-form one, the runtime libraries' terms and the GCC Runtime
Library Exception. Each licence that those point to in /usr/share/common-licenses,
which Windows lacks, follows in full at the end, and the pointer names that text
instead. The zlib built in is named with its version from its zlib.h.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from linked_packages import (built_in, copyright_text, field, licences_of,  # noqa: E402
                             machine_readable, query, stanzas)

# The upstream folders that the linked files are built from, by package: MinGW-w64's
# C runtime and import libraries, and winpthreads without its tests.
MINGW_SOURCES = ("mingw-w64-crt/", "mingw-w64-libraries/winpthreads/")
NOT_BUILT_IN = ("mingw-w64-libraries/winpthreads/tests_pthread/",)
SOURCES_OF = {"mingw-w64-i686-dev": MINGW_SOURCES, "mingw-w64-x86-64-dev": MINGW_SOURCES}
RULE = "=" * 70
COMMON_LICENSES = "/usr/share/common-licenses/"


def machine_readable_part(package, text):
    """The header, the stanzas whose files the linked ones come from, and the
    standalone licence paragraphs those name."""
    sources = SOURCES_OF.get(package, ())
    parts = stanzas(text)
    kept, named = [parts[0]], []
    for stanza in parts[1:]:
        files = field(stanza, "Files")
        if any(f == "*" or (sources and f.startswith(sources) and not f.startswith(NOT_BUILT_IN))
               for f in files):
            kept.append(stanza)
            named += licences_of(stanza)
    for stanza in parts[1:]:
        if not field(stanza, "Files") and set(licences_of(stanza)) & set(named):
            kept.append(stanza)
    return "\n\n".join(kept)


def gcc_part(text):
    """GCC's terms for its runtime libraries, and the Runtime Library Exception."""
    terms = re.search(r"^GCC is Copyright.*?(?=^The libbacktrace library)", text, re.M | re.S)
    exception = re.search(
        r"^GCC RUNTIME LIBRARY EXCEPTION$.*?requirements of the license of GCC\.$", text, re.M | re.S)
    if not terms or not exception:
        raise SystemExit("notices: GCC's copyright file has no runtime-library terms or exception")
    return terms.group(0).rstrip() + "\n\n" + exception.group(0)


def applying_part(package, text):
    if machine_readable(text):
        return machine_readable_part(package, text)
    if "GCC RUNTIME LIBRARY EXCEPTION" in text:
        return gcc_part(text)
    return text.rstrip()


def zlib_version(files):
    for path in files:
        if os.path.basename(path) == "libz.a":
            header = os.path.join(os.path.dirname(os.path.dirname(path)), "include", "zlib.h")
            with open(header, encoding="utf-8") as text:
                found = re.search(r'^#define ZLIB_VERSION "([^"]+)"', text.read(), re.M)
            if found:
                return found.group(1)
    raise SystemExit("notices: the link loaded no libz.a whose zlib.h names a version")


def main():
    link_map, program, output = sys.argv[1:4]
    packages = built_in(link_map)
    everything = [path for files in packages.values() for path in files]
    lines = [f"Third-party notices for {program}", "",
             f"{program} is linked statically with the components below. Each is named",
             "by the Debian package it came from, with that package's version, the files",
             "the linker took from it, and the copyright notices and licence terms of its",
             "copyright file that apply to them. The full texts of the licences they",
             "refer to follow at the end.", "",
             f"zlib {zlib_version(everything)} is built into {program}: a fix to zlib reaches it",
             "only with a new gzpeek release."]
    referred = []
    first_with = {}
    for (package, arch), files in sorted(packages.items()):
        instance = f"{package}:{arch}" if arch else package
        version = query("dpkg-query", "-W", "-f=${Version}", instance)
        part = applying_part(package, copyright_text(package))
        for name in re.findall(re.escape(COMMON_LICENSES) + r"([A-Za-z0-9.+-]+)", part):
            if name not in referred:
                referred.append(name)
        part = re.sub(re.escape(COMMON_LICENSES) + r"([A-Za-z0-9.+-]+)",
                      r'the text "\1" at the end of this file', part)
        lines += ["", RULE, f"{package} {version}", RULE, "Linked from it:"]
        lines += [f"  {path}" for path in files]
        if part in first_with:
            lines += ["", f"Copyright and licence: the same as for {first_with[part]} above."]
        else:
            first_with[part] = package
            lines += ["", "Copyright and licence:", "", part]
    lines += ["", RULE, "Licence texts", RULE]
    # One text under all the names that Debian links to it (GPL is GPL-3).
    names_of = {}
    for name in referred:
        names_of.setdefault(os.path.realpath(COMMON_LICENSES + name), []).append(name)
    for path, names in names_of.items():
        with open(path, encoding="utf-8") as text:
            lines += ["", f"----- {' = '.join(names)} -----", "", text.read().rstrip()]
    # A text for Windows users: CR LF line ends.
    with open(output, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
