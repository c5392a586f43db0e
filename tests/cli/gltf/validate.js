// Validates each .glb named on the command line with Khronos' glTF validator
// and prints one line of JSON per file: its name, the counts of errors,
// warnings and infos, and the messages.
const fs = require("fs");
const validator = require("gltf-validator");

async function main() {
  for (const name of process.argv.slice(2)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(name)), {maxIssues: 20});
    const issues = report.issues;
    console.log(JSON.stringify({
      file: name, errors: issues.numErrors, warnings: issues.numWarnings, infos: issues.numInfos,
      messages: issues.messages.map((m) => `${m.code} ${m.message} ${m.pointer || ""}`),
    }));
  }
}
main().catch((error) => { console.error(String(error)); process.exit(2); });
