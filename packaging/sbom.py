#!/usr/bin/python3
"""Writes the CycloneDX 1.6 SBOM of one program that a release ships.

    sbom.py --program FILE --link-map MAP --version X.Y.Z --license SPDX-ID
            [--deb-architecture ARCH --depends "DEPENDS"] OUTPUT

The components built into the program are the upstream libraries whose archives
and objects its link map loaded (packaging/linked_packages.py, which the notices read
too), each with the version and purl of the Debian package it came from and the
licences of the copyright stanzas that apply to it, the notices' own, as one SPDX
expression. A .deb's program also names the packages its Depends field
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
import urllib.parse
import uuid

from linked_packages import (applying_stanzas, copyright_text, libraries,
                             machine_readable, query, upstream_name)

# Debian's short licence names (copyright-format 1.0), as lower case, and their SPDX
# identifiers. Any other is a LicenseRef- of its own name (public-domain, Lucent, ...).
DEBIAN_TO_SPDX = {"zlib": "Zlib", "zpl-2.1": "ZPL-2.1", "mit": "MIT", "expat": "MIT",
                  "bsd-3-clause": "BSD-3-Clause", "bsd-2-clause": "BSD-2-Clause",
                  # The NetBSD text is the two-clause BSD licence; SPDX deprecated its id.
                  "bsd-2-clause-netbsd": "BSD-2-Clause", "isc": "ISC"}
# Free-form copyright files: a phrase that says the licence, and the expression.
FREE_FORM = [
    (r"GCC RUNTIME LIBRARY EXCEPTION\s+Version 3\.1", "GPL-3.0-or-later WITH GCC-exception-3.1"),
    (r"GNU C Library is free software.*?Lesser General Public\s+License.*?version 2\.1",
     "LGPL-2.1-or-later"),
]


def spdx_id(name):
    return DEBIAN_TO_SPDX.get(name.lower()) or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", name)


def license_of(library):
    """The licences of what the library is built from, as one SPDX expression: of a
    machine-readable copyright file, every License line of the stanzas that apply to
    it, joined by AND; of a free-form one, the licence that a phrase of it says."""
    text = copyright_text(library["package"])
    if machine_readable(text):
        terms = []
        for words in applying_stanzas(text, library["folders"])[1]:
            if "or" in (w.lower() for w in words):  # a choice stays one term
                ids = (w.upper() if w.lower() in ('and', 'or') else spdx_id(w) for w in words)
                line = [f"({' '.join(ids)})"]
            else:
                line = [spdx_id(w) for w in words if w.lower() != "and"]
            terms += [term for term in line if term not in terms]
        return {"expression": " AND ".join(terms)} if terms else None
    for phrase, expression in FREE_FORM:
        if re.search(phrase, text, re.S):
            return {"expression": expression}
    return None


def purl(package, version, arch):
    """A Debian package's purl, its name and version percent-encoded (epochs' colons,
    the plus signs of libstdc++ and of security updates)."""
    def quote(text):
        return urllib.parse.quote(text, safe=".-_~")
    return f"pkg:deb/debian/{quote(package)}@{quote(version)}?arch={arch}"


def component(library, linkage):
    """The component of a library, a dict as linked_packages.libraries() gives."""
    name, package, version = library["name"], library["package"], library["version"]
    package_arch = query("dpkg-query", "-W", "-f=${Architecture}", library["instance"])
    reference = purl(package, version, package_arch)
    # One package may hold several libraries: each its own reference.
    entry = {"type": "library", "bom-ref": f"{reference}#{urllib.parse.quote(name)}",
             "name": name, "version": version, "purl": reference,
             "properties": [{"name": "gzpeek:linkage", "value": linkage},
                            {"name": "gzpeek:debian-package", "value": package}]}
    licence = license_of(library)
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
    components = [component(library, "static") for library in libraries(args.link_map)]
    # Depends: "libc6 (>= 2.36), zlib1g (>= 1:1.1.4)"; each is a package of the .deb's
    # architecture, here through multiarch.
    for dependency in filter(None, (d.strip() for d in args.depends.split(","))):
        package = dependency.split()[0]
        instance = f"{package}:{args.deb_architecture}"
        library = {"name": upstream_name(package, instance), "package": package,
                   "instance": instance, "folders": ("*",),
                   "version": query("dpkg-query", "-W", "-f=${Version}", instance)}
        components.append(component(library, "shared"))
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
    digest = hashlib.sha256(body.encode()).hexdigest()
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "gzpeek-sbom:" + digest)
    document["serialNumber"] = f"urn:uuid:{serial}"
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(json.dumps(document, indent=2, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
