#!/usr/bin/python3
"""Validates CycloneDX 1.6 JSON documents as a scanner reads them: against the schema
that schema/ holds (README.md there says where it comes from), with Debian's
python3-jsonschema. A licence id that is not an SPDX identifier fails through the
schema's SPDX enumeration; a time that is not RFC 3339's date-time fails too.

    validate.py FILE.cdx.json...

Prints one line per document; exits 1 if any is not valid, or if none is given.
"""

import gzip
import hashlib
import json
import re
import sys
from pathlib import Path

import jsonschema

SCHEMAS = Path(__file__).resolve().parent / "schema"
# The bom schema refers to its neighbours by their file names, beside its own $id.
BASE = "http://cyclonedx.org/schema/"
NEIGHBOURS = ("spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json")
BOM = "bom-1.6.SNAPSHOT.schema.json"
DATE_TIME = re.compile(
    r"\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])[Tt]([01]\d|2[0-3]):[0-5]\d:([0-5]\d|60)"
    r"(\.\d+)?([Zz]|[+-]([01]\d|2[0-3]):[0-5]\d)")


def read_schema(name):
    """The schema file NAME, kept as NAME.gz, once its digest is the one SHA256SUMS
    records (of the file itself, as the npm package holds it)."""
    recorded = {}
    for line in (SCHEMAS / "SHA256SUMS").read_text().splitlines():
        digest, file = line.split(maxsplit=1)
        recorded[file] = digest
    data = gzip.decompress((SCHEMAS / (name + ".gz")).read_bytes())
    if hashlib.sha256(data).hexdigest() != recorded.get(name):
        sys.exit(f"validate.py: schema/{name} is not the file that schema/SHA256SUMS records")
    return json.loads(data)


def validator():
    """A draft-07 validator of the bom schema, its neighbours and date-time known."""
    bom = read_schema(BOM)
    store = {BASE + name: read_schema(name) for name in NEIGHBOURS}
    formats = jsonschema.FormatChecker(formats=())

    # IRIs and international e-mail addresses go unchecked, as the schema's own
    # libraries take them.
    @formats.checks("date-time")
    def is_date_time(value):
        return not isinstance(value, str) or DATE_TIME.fullmatch(value) is not None

    resolver = jsonschema.RefResolver.from_schema(bom, store=store)
    jsonschema.Draft7Validator.check_schema(bom)
    return jsonschema.Draft7Validator(bom, resolver=resolver, format_checker=formats)


def main(files):
    if not files:
        print("usage: validate.py FILE.cdx.json...", file=sys.stderr)
        return 1
    check = validator()
    failed = False
    for file in files:
        document = json.loads(Path(file).read_text(encoding="utf-8"))
        errors = sorted(check.iter_errors(document), key=lambda error: list(error.path))
        if document.get("specVersion") != "1.6":
            print(f"{file}: specVersion {document.get('specVersion')}, not 1.6", file=sys.stderr)
            failed = True
        elif errors:
            print(f"{file}: not valid CycloneDX 1.6:", file=sys.stderr)
            for error in errors:
                where = "/".join(str(part) for part in error.path)
                message = error.message
                if len(message) > 200:  # an enumeration's whole list, say
                    message = message[:200] + "..."
                print(f"  at /{where}: {message}", file=sys.stderr)
            failed = True
        else:
            print(f"{file}: valid CycloneDX 1.6")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
