#!/usr/bin/python3
"""Writes the notices of the third-party code built into a program, for readers on
Windows, with CR LF line ends:

    third-party-notices.py LINK_MAP PROGRAM_NAME OUTPUT

For every upstream library that its link map loaded from a Debian package
(packaging/linked_packages.py): the library, the package and its version, the files
taken from it, and the parts of the package's copyright file that apply to them. Of a
machine-readable copyright file, that is its header, the stanzas of the upstream
folders the library is built from and the licence paragraphs they name; of GCC's
free-form one, the runtime libraries' terms and the GCC Runtime Library Exception.
Each licence that those point to in /usr/share/common-licenses, which Windows lacks,
follows in full at the end, and the pointer names that text instead. The zlib built
in is named with its version from its zlib.h.
"""

import os
import re
import sys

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
        r"^GCC RUNTIME LIBRARY EXCEPTION$.*?requirements of the license of GCC\.$", text, re.M | re.S)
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
        if os.path.basename(path) == "libz.a":
            header = os.path.join(os.path.dirname(os.path.dirname(path)), "include", "zlib.h")
            with open(header, encoding="utf-8") as text:
                found = re.search(r'^#define ZLIB_VERSION "([^"]+)"', text.read(), re.M)
            if found:
                return found.group(1)
    raise SystemExit("notices: the link loaded no libz.a whose zlib.h names a version")


def main():
    link_map, program, output = sys.argv[1:4]
    linked = libraries(link_map)
    everything = [path for library in linked for path in library["files"]]
    lines = [f"Third-party notices for {program}", "",
             f"{program} is linked statically with the libraries below. Each is named",
             "with the Debian package it came from and that package's version, the files",
             "the linker took from it, and the copyright notices and licence terms of the",
             "package's copyright file that apply to them. The full texts of the licences",
             "they refer to follow at the end.", "",
             f"zlib {zlib_version(everything)} is built into {program}: a fix to zlib reaches it",
             "only with a new gzpeek release."]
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
