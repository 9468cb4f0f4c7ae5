// Validates CycloneDX 1.6 JSON documents against the schema that
// @cyclonedx/cyclonedx-library ships, as a scanner reads them; a licence id that is
// not an SPDX identifier fails through the schema's SPDX enumeration.
//
//   node validate.cjs FILE.cdx.json...
//
// Run from the folder where `npm ci` installed this package's dependencies.
"use strict";
const fs = require("fs");
const path = require("path");
const Ajv = require("ajv");
const addFormats = require("ajv-formats");

const schemas = path.join(
  path.dirname(require.resolve("@cyclonedx/cyclonedx-library/package.json")), "res", "schema");
const read = (name) => JSON.parse(fs.readFileSync(path.join(schemas, name), "utf8"));

const ajv = new Ajv({ strict: false, allErrors: true });
addFormats(ajv);
// Formats that ajv-formats lacks: IRIs and international e-mail addresses, as the
// schema's own validator in the library takes them, unchecked.
ajv.addFormat("iri-reference", true);
ajv.addFormat("idn-email", true);
// The bom schema refers to its neighbours by their file names, not by their $id.
for (const name of ["spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json"]) {
  ajv.addSchema(read(name), `http://cyclonedx.org/schema/${name}`);
}
const validate = ajv.compile(read("bom-1.6.SNAPSHOT.schema.json"));

let failed = false;
for (const file of process.argv.slice(2)) {
  const document = JSON.parse(fs.readFileSync(file, "utf8"));
  if (document.specVersion !== "1.6") {
    console.error(`${file}: specVersion ${document.specVersion}, not 1.6`);
    failed = true;
  } else if (!validate(document)) {
    console.error(`${file}: ${ajv.errorsText(validate.errors, { separator: "\n  " })}`);
    failed = true;
  } else {
    console.log(`${file}: valid CycloneDX 1.6`);
  }
}
if (process.argv.length < 3) {
  console.error("usage: node validate.cjs FILE.cdx.json...");
  failed = true;
}
process.exit(failed ? 1 : 0);
