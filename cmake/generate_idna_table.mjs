// Turns the UTS #46 mapping table (JSON rows [code point or [first, last], status, mapping?]) into
// the C++ tables of src/base/url/idna_table.h: ranges sorted by first code point, runs of one
// status without a mapping merged, and the mappings as one array of code points.
//   node generate_idna_table.mjs <mappingTable.json> <source description> <output.inc>
import { readFileSync, writeFileSync } from "node:fs";

const [input, source, output] = process.argv.slice(2);
const rows = JSON.parse(readFileSync(input, "utf8"));
// Row status numbers of the table, and our own names for them.
const statusName = { 1: "kMapped", 2: "kValid", 3: "kDisallowed", 6: "kDeviation", 7: "kIgnored" };

const ranges = [];
const mappings = [];
for (const [span, status, mapping] of rows) {
  const [first, last] = Array.isArray(span) ? span : [span, span];
  const name = statusName[status];
  if (!name) throw new Error(`unknown status ${status} at ${first}`);
  let offset = 0, length = 0;
  // Deviations keep their own code point in non-transitional processing: their mapping is unused.
  if (status === 1) {
    offset = mappings.length;
    for (const ch of mapping) mappings.push(ch.codePointAt(0));
    length = mappings.length - offset;
  }
  const prev = ranges[ranges.length - 1];
  if (prev && prev.name === name && status !== 1 && prev.last + 1 === first) {
    prev.last = last;
  } else {
    ranges.push({ first, last, name, offset, length });
  }
}
for (let i = 1; i < ranges.length; i++) {
  if (ranges[i].first !== ranges[i - 1].last + 1) throw new Error(`gap before ${ranges[i].first}`);
}
if (ranges[0].first !== 0 || ranges[ranges.length - 1].last !== 0x10ffff) throw new Error("table does not cover all code points");

const out = [];
out.push(`// Generated from ${source}; do not edit.`);
out.push(`inline constexpr IdnaRange kIdnaRanges[] = {`);
for (const r of ranges) out.push(`  {0x${r.first.toString(16)}, 0x${r.last.toString(16)}, IdnaStatus::${r.name}, ${r.offset}, ${r.length}},`);
out.push(`};`);
out.push(`inline constexpr char32_t kIdnaMappings[] = {`);
for (let i = 0; i < mappings.length; i += 12) {
  out.push("  " + mappings.slice(i, i + 12).map((c) => `0x${c.toString(16)}`).join(", ") + ",");
}
out.push(`};`);
writeFileSync(output, out.join("\n") + "\n");
