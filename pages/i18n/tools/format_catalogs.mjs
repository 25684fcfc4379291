// Rewrites the string catalogs in their stored layout: every key in the order of en.json,
// one key per line, one space of indentation, CRLF line breaks and a final line break.
// Usage: node pages/i18n/tools/format_catalogs.mjs [--check]
// With --check nothing is written; the exit code is 1 when a catalog is not in layout or
// its keys differ from the English catalog.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const CATALOG_ORDER = ["fr", "en", "es", "de", "it", "pt", "nl", "pl", "tr", "ru", "uk", "ja", "zh", "ko", "ar"];

// The stored text of a catalog object: JSON with one space per level, CRLF line breaks.
export function serializeCatalog(catalog) {
  return JSON.stringify(catalog, null, 1).replace(/\n/g, "\r\n") + "\r\n";
}

function main() {
  const dir = join(dirname(fileURLToPath(import.meta.url)), "..");
  const checkOnly = process.argv.includes("--check");
  const english = JSON.parse(readFileSync(join(dir, "en.json"), "utf8"));
  const order = Object.keys(english);
  let failed = false;
  for (const code of CATALOG_ORDER) {
    const path = join(dir, `${code}.json`);
    if (!existsSync(path)) {
      console.error(`${code}: no catalog`);
      failed = true;
      continue;
    }
    const raw = readFileSync(path, "utf8");
    const catalog = JSON.parse(raw);
    const missing = order.filter((k) => !(k in catalog));
    const extra = Object.keys(catalog).filter((k) => !(k in english));
    if (missing.length || extra.length) {
      console.error(`${code}: missing [${missing.join(", ")}] extra [${extra.join(", ")}]`);
      failed = true;
      continue;
    }
    const ordered = Object.fromEntries(order.map((k) => [k, catalog[k]]));
    const text = serializeCatalog(ordered);
    if (text === raw) continue;
    if (checkOnly) {
      console.error(`${code}: not in the stored layout`);
      failed = true;
    } else {
      writeFileSync(path, text);
    }
  }
  process.exit(failed ? 1 : 0);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
