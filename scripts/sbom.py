#!/usr/bin/python3
"""Writes the CycloneDX 1.6 SBOM of one program that a release ships.

    sbom.py --program FILE --link-map MAP --version X.Y.Z --license SPDX-ID
            [--deb-architecture ARCH --depends "DEPENDS"] OUTPUT

The components built into the program are the Debian packages that hold the
archives and objects its link map loaded (lib/linked_packages.py, which the
notices read too),
each with its version, a purl and, where its copyright file says it, its licence as
an SPDX expression. A .deb's program also names the packages its Depends field
(from dpkg-shlibdeps) asks for, as shared libraries it needs at run time. The time
stamp is SOURCE_DATE_EPOCH and the serial number a name-based UUID of the rest of
the document, so that the same inputs give the same bytes.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import sys
import urllib.parse
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from linked_packages import (built_in, copyright_text, field, licences_of,  # noqa: E402
                             machine_readable, query, stanzas)

# Debian's short licence names (copyright-format 1.0) and their SPDX identifiers;
# public-domain has none.
DEBIAN_TO_SPDX = {"Zlib": "Zlib", "ZPL-2.1": "ZPL-2.1", "MIT": "MIT", "Expat": "MIT",
                  "BSD-3-clause": "BSD-3-Clause", "BSD-2-clause": "BSD-2-Clause",
                  "ISC": "ISC", "public-domain": None}
# Free-form copyright files: a phrase that says the licence, and the expression.
FREE_FORM = [
    (r"GCC RUNTIME LIBRARY EXCEPTION\s+Version 3\.1", "GPL-3.0-or-later WITH GCC-exception-3.1"),
    (r"GNU C Library is free software.*?Lesser General Public\s+License.*?version 2\.1",
     "LGPL-2.1-or-later"),
]


def license_of(package):
    """The licence of what the package's upstream sources ship, where its copyright
    file says it: the first Files stanza of a machine-readable one, else a phrase."""
    text = copyright_text(package)
    if machine_readable(text):
        for stanza in stanzas(text)[1:]:
            if "*" in field(stanza, "Files"):
                names = licences_of(stanza)
                spdx = DEBIAN_TO_SPDX.get(names[0]) if names else None
                return {"license": {"id": spdx}} if spdx else None
        return None
    for phrase, expression in FREE_FORM:
        if re.search(phrase, text, re.S):
            return {"expression": expression}
    return None


def upstream_name(package, instance):
    """The upstream's name where the copyright file gives one, else the source package's."""
    found = re.search(r"^Upstream-Name:\s*(.+)$", copyright_text(package), re.M)
    return found.group(1).strip() if found else query(
        "dpkg-query", "-W", "-f=${source:Package}", instance)


def purl(package, version, arch):
    """A Debian package's purl, its name and version percent-encoded (epochs' colons,
    the plus signs of libstdc++ and of security updates)."""
    def quote(text):
        return urllib.parse.quote(text, safe=".-_~")
    return f"pkg:deb/debian/{quote(package)}@{quote(version)}?arch={arch}"


def component(package, arch, linkage):
    instance = f"{package}:{arch}" if arch else package
    version = query("dpkg-query", "-W", "-f=${Version}", instance)
    package_arch = query("dpkg-query", "-W", "-f=${Architecture}", instance)
    reference = purl(package, version, package_arch)
    entry = {"type": "library", "bom-ref": reference, "name": upstream_name(package, instance),
             "version": version, "purl": reference,
             "properties": [{"name": "gzpeek:linkage", "value": linkage},
                            {"name": "gzpeek:debian-package", "value": package}]}
    licence = license_of(package)
    if licence:
        entry["licenses"] = [licence]
    return entry


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--link-map", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--deb-architecture")
    parser.add_argument("--depends", default="")
    parser.add_argument("output")
    args = parser.parse_args()

    with open(args.program, "rb") as file:
        program = file.read()
    main_ref = f"gzpeek@{args.version}"
    application = {"type": "application", "bom-ref": main_ref, "name": "gzpeek",
                   "version": args.version, "licenses": [{"license": {"id": args.license}}],
                   "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(program).hexdigest()},
                              {"alg": "SHA-512", "content": hashlib.sha512(program).hexdigest()}],
                   "properties": [{"name": "gzpeek:file", "value": os.path.basename(args.program)}]}
    if args.deb_architecture:
        application["purl"] = purl("gzpeek", args.version, args.deb_architecture)
    components = [component(name, arch, "static")
                  for name, arch in sorted(built_in(args.link_map))]
    # Depends: "libc6 (>= 2.36), zlib1g (>= 1:1.1.4)"; each is a package of the .deb's
    # architecture, here through multiarch.
    for dependency in filter(None, (d.strip() for d in args.depends.split(","))):
        name = dependency.split()[0]
        components.append(component(name, args.deb_architecture, "shared"))
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    document = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
            .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": application,
        },
        "components": components,
        "dependencies": [{"ref": main_ref, "dependsOn": [c["bom-ref"] for c in components]}]
        + [{"ref": c["bom-ref"], "dependsOn": []} for c in components],
    }
    body = json.dumps(document, indent=2, sort_keys=True)
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "gzpeek-sbom:" + hashlib.sha256(body.encode()).hexdigest())
    document["serialNumber"] = f"urn:uuid:{serial}"
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(json.dumps(document, indent=2, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
