// Checks the 15 string catalogs of the browser's pages: the fixed set and order of catalogs and
// keys, placeholders, the stored layout, the fixed English texts, complete translations and the
// i18n.js script the asset server assembles from them.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const SOURCE_DIR = process.env.KV_SOURCE_DIR ?? resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const CATALOG_DIR = join(SOURCE_DIR, "pages", "i18n");

const CATALOG_ORDER = ["fr", "en", "es", "de", "it", "pt", "nl", "pl", "tr", "ru", "uk", "ja", "zh", "ko", "ar"];

// Every key in stored order, grouped by prefix.
const KEY_GROUPS = [
  ["tab", "new private close closeOthers duplicate"],
  ["nav", "back forward reload stop home"],
  ["omnibox", "placeholder searchDdg goTo powered secure insecure"],
  ["kind", "bookmark history"],
  ["bookmark", "add remove"],
  ["find", "placeholder none"],
  ["menu", "title newTab newPrivate reopen zoom fullscreen find print history bookmarks downloads " +
    "showBookmarksBar hideBookmarksBar devtools settings"],
  ["panel", "close"],
  ["history", "title search clear confirmClear empty remove today yesterday"],
  ["bookmarks", "title search empty up rename remove"],
  ["downloads", "title openFolder clear empty progress done failed open folder"],
  ["toast", "bookmarked cleared download"],
  ["settings", "general generalText appearance appearanceText search searchText languages languagesText " +
    "privacy privacyText shortcuts shortcutsText about aboutText homepage homepageHint restore bookmarksBar " +
    "zoom theme accent favicons engine safe suggestions region uiLang contentLang sameAsUi https httpsHint " +
    "clearOnExit clearOnExitHint clearNow clearHistory clearSite clearSiteHint clearDownloads clearButton " +
    "version onboarding onboardingButton restart restartNow"],
  ["theme", "dark light system"],
  ["accent", "korvel indigo emerald amber rose cyan violet"],
  ["safe", "strict moderate off"],
  ["region", "none search"],
  ["language", "search"],
  ["shortcut", "newTab private close reopen address switch find bookmark history downloads zoom fullscreen settings"],
  ["onboarding", "step welcome welcomeText chooseLang allLangsHint lookTitle lookText searchTitle searchText " +
    "suggestionsHint langTitle langText privacyTitle privacyText doneTitle doneText back next skip finish"],
  ["newtab", "placeholder search hint empty morning afternoon evening night"],
  ["update", "title check checking none available install downloading ready restart error auto autoHint button"],
  ["site", "title secureText insecureText invalid invalidText private privateText certificate loading error " +
    "problem issuedTo issuedBy validity validRange names fingerprint connection"],
  ["update", "managed download store"],
  ["extensions", "title note install installing working open starting remove removeConfirm installed failed " +
    "updateReady loading unavailable retry empty unsupported"],
  ["onboarding", "extTitle extText"],
  ["settings", "import importText"],
  ["import", "searching none from bookmarks history downloads button working done locked failed note"],
  ["onboarding", "importTitle importText"],
  ["settings", "clearConfirm"],
  ["passkey", "title insert touch pin pinAgain account cancel ok"],
  ["dialog", "cancel save"],
];
const EXPECTED_KEYS = KEY_GROUPS.flatMap(([prefix, names]) => names.split(" ").map((n) => `${prefix}.${n}`));

// The only keys with placeholders; every other text has none.
const PLACEHOLDERS = {
  "settings.version": ["v"],
  "onboarding.step": ["n", "total"],
  "onboarding.allLangsHint": ["n"],
  "update.available": ["v"],
  "update.ready": ["v"],
  "update.managed": ["v"],
  "update.downloading": ["p"],
  "update.error": ["e"],
  "site.validRange": ["from", "to"],
  "extensions.removeConfirm": ["name"],
  "import.done": ["b", "h", "d"],
  "passkey.insert": ["site"],
  "passkey.touch": ["site"],
  "passkey.pin": ["site"],
  "passkey.pinAgain": ["site"],
  "passkey.account": ["site"],
};

// English texts that are fixed word for word.
const GIVEN_ENGLISH = {
  "tab.new": "New tab",
  "menu.devtools": "Developer tools",
  "settings.https": "Always use HTTPS",
  "import.bookmarks": "Favorites",
  "omnibox.placeholder": "Search with DuckDuckGo or enter an address",
  "omnibox.searchDdg": "DuckDuckGo search",
  "omnibox.goTo": "Open site",
  "omnibox.powered": "Private search by DuckDuckGo",
  "find.none": "No results",
  "history.confirmClear": "Clear all browsing history?",
  "bookmarks.empty": "No bookmarks yet. Press Ctrl+D or the star to save a page.",
  "downloads.progress": "Downloading",
  "downloads.done": "Completed",
  "downloads.failed": "Failed",
  "toast.bookmarked": "Added to bookmarks",
  "toast.cleared": "Data cleared",
  "toast.download": "Download started",
  "settings.searchText": "DuckDuckGo search engine, region and filtering.",
  "settings.aboutText": "A fast, private browser by Korvel, with search powered by DuckDuckGo.",
  "settings.homepageHint": "Leave empty to use the Korvel new tab page.",
  "settings.engine": "Searches use DuckDuckGo: no tracking, no profiling.",
  "settings.clearOnExitHint": "History, cookies and cache are erased when the browser closes.",
  "settings.clearSiteHint": "You will be signed out of most websites.",
  "settings.version": "Version {v}",
  "settings.restart": "Restart the browser to apply the new language.",
  "accent.korvel": "Korvel",
  "region.none": "All regions",
  "onboarding.step": "Step {n} of {total}",
  "onboarding.welcome": "Welcome to Korvel",
  "onboarding.welcomeText":
    "A fast, private browser with DuckDuckGo search. Let's set it up your way in under a minute.",
  "onboarding.allLangsHint":
    "The interface is translated into {n} languages; websites and search adapt to every other language.",
  "onboarding.suggestionsHint": "Suggestions as you type, sent anonymously to DuckDuckGo.",
  "newtab.hint": "Powered by DuckDuckGo",
  "newtab.morning": "Good morning",
  "newtab.afternoon": "Good afternoon",
  "newtab.evening": "Good evening",
  "newtab.night": "Good night",
  "update.checking": "Checking…",
  "update.none": "Korvel Browser is up to date.",
  "update.available": "Version {v} available",
  "update.downloading": "Downloading… {p}%",
  "update.ready": "Version {v} is ready: restart to finish.",
  "update.error": "Update failed: {e}",
  "update.autoHint": "Downloaded in the background and verified by signature.",
  "update.managed": "Version {v} is available: install it from the website.",
  "update.store": "Updates are installed by the Microsoft Store.",
  "site.validRange": "From {from} to {to}",
  "site.fingerprint": "SHA-256 fingerprint",
  "extensions.note": "Only extensions reviewed by Korvel, signed and updated automatically.",
  "extensions.removeConfirm": "Remove {name}? Its data in the browser will be deleted.",
  "extensions.installed": "Extension installed",
  "extensions.failed": "The extension could not be installed",
  "extensions.updateReady": "Update ready, applied on next restart",
  "onboarding.extText":
    "Extensions reviewed by Korvel, installed in one click. You can add or remove them at any time from the Extensions button.",
  "import.done": "Favorites: {b} · History: {h} · Downloads: {d}",
  "import.locked": "The other browser is locking its data. Close it, then try again.",
  "import.failed": "The data could not be read.",
  "import.note": "Passwords and cookies are never imported.",
};

// Names that stay as they are in every language: they must occur as often as in English.
const KEPT_NAMES = ["Korvel", "DuckDuckGo"];

// Texts that may equal the English one, with the reason. Anything else identical to English is
// an untranslated text.
const SAME_AS_ENGLISH = [
  { key: "accent.korvel", langs: CATALOG_ORDER, why: "the product name itself" },
  { key: "menu.title", langs: ["fr", "it"], why: "the same word in these languages" },
  { key: "menu.zoom", langs: ["fr", "es", "it", "pt"], why: "the loanword these languages use" },
  { key: "menu.downloads", langs: ["de", "nl", "pt"], why: "the loanword these languages' software uses" },
  { key: "downloads.title", langs: ["de", "nl", "pt"], why: "the loanword these languages' software uses" },
  { key: "import.downloads", langs: ["de", "nl", "pt"], why: "the loanword these languages' software uses" },
  { key: "update.title", langs: ["de", "nl"], why: "the loanword these languages' software uses" },
  { key: "settings.privacy", langs: ["it", "nl"], why: "the loanword these languages use" },
  { key: "settings.version", langs: ["fr", "de"], why: "the same word in these languages" },
  { key: "settings.general", langs: ["es"], why: "the same word in Spanish" },
  { key: "site.problem", langs: ["de", "pl"], why: "the same word in these languages" },
  { key: "theme.system", langs: ["de"], why: "the same word in German" },
  { key: "passkey.ok", langs: ["fr", "de", "it", "pt", "nl", "pl", "ja"], why: "the button word these languages' dialogs use" },
  { key: "extensions.title", langs: ["fr"], why: "the same word in French" },
  { key: "accent.indigo", langs: ["fr", "de"], why: "the same colour name in these languages" },
  { key: "accent.cyan", langs: ["fr", "de"], why: "the same colour name in these languages" },
  { key: "accent.rose", langs: ["fr"], why: "the same colour name in French" },
  { key: "accent.violet", langs: ["fr"], why: "the same colour name in French" },
  { key: "accent.amber", langs: ["nl"], why: "the same colour name in Dutch" },
];

// Latin-letter words a catalog in a non-Latin script may contain: kept names and technical tokens.
const LATIN_TOKENS = new Set([
  "Korvel", "Browser", "DuckDuckGo", "Microsoft", "Store", "HTTPS", "SHA", "Ctrl",
  // The web term these languages' software keeps in Latin letters ("файлы cookie", "Cookie とサイトデータ").
  "cookie", "Cookie",
  // The security-key terms these languages keep in Latin letters ("PIN-код", "PIN を入力", "OK").
  "PIN", "OK",
]);

// Scripts the texts of these catalogs are written in (at least one letter of it per text).
const SCRIPTS = {
  ru: /\p{Script=Cyrillic}/u,
  uk: /\p{Script=Cyrillic}/u,
  ja: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u,
  zh: /\p{Script=Han}/u,
  ko: /\p{Script=Hangul}/u,
  ar: /\p{Script=Arabic}/u,
};

function serializeCatalog(catalog) {
  return JSON.stringify(catalog, null, 1).replace(/\n/g, "\r\n") + "\r\n";
}

function placeholdersOf(text) {
  return [...text.matchAll(/\{([a-z]+)\}/g)].map((m) => m[1]).sort();
}

// i18n.js as the asset server builds it: every catalog's stored text, trimmed, under its code.
function assembleI18nScript(rawByCode) {
  const entries = CATALOG_ORDER.map((code) => `"${code}":${rawByCode[code].trim()}`);
  return `window.I18N={${entries.join(",")}};`;
}

const raw = {};
const catalogs = {};
for (const code of CATALOG_ORDER) {
  try {
    raw[code] = readFileSync(join(CATALOG_DIR, `${code}.json`), "utf8");
    catalogs[code] = JSON.parse(raw[code]);
  } catch (err) {
    raw[code] = null;
    catalogs[code] = null;
  }
}
const english = catalogs.en ?? {};

function eachCatalog(fn) {
  for (const code of CATALOG_ORDER) {
    assert.ok(catalogs[code], `${code}.json is missing or not valid JSON`);
    fn(code, catalogs[code]);
  }
}

function sameAsEnglishAllowed(code, key) {
  return SAME_AS_ENGLISH.some((entry) => entry.key === key && entry.langs.includes(code));
}

describe("catalog set", () => {
  test("the folder holds exactly the 15 catalogs", () => {
    const found = readdirSync(CATALOG_DIR).filter((name) => name.endsWith(".json")).sort();
    assert.deepEqual(found, CATALOG_ORDER.map((code) => `${code}.json`).sort());
  });

  test("the expected key list has 245 distinct keys", () => {
    assert.equal(EXPECTED_KEYS.length, 245);
    assert.equal(new Set(EXPECTED_KEYS).size, 245);
  });

  test("every catalog has exactly the expected keys in the expected order", () => {
    eachCatalog((code, catalog) => assert.deepEqual(Object.keys(catalog), EXPECTED_KEYS, code));
  });
});

describe("stored layout", () => {
  test("each file is its own canonical serialisation: one space indent, CRLF, final line break", () => {
    eachCatalog((code, catalog) => {
      assert.equal(raw[code], serializeCatalog(catalog), `${code}.json differs from its stored layout`);
    });
  });

  test("files start with a brace, hold one key per line and no bare line feed or byte order mark", () => {
    eachCatalog((code) => {
      const text = raw[code];
      assert.ok(text.startsWith("{\r\n"), code);
      assert.ok(text.endsWith("\r\n}\r\n"), code);
      assert.equal(text.replace(/\r\n/g, "").includes("\n"), false, `${code}: bare LF`);
      assert.equal(text.includes("\r\r"), false, `${code}: stray CR`);
      const lines = text.split("\r\n").slice(1, -2);
      assert.equal(lines.length, EXPECTED_KEYS.length, code);
      for (const line of lines) assert.match(line, /^ "[A-Za-z]+\.[A-Za-z]+": ".*",?$/, `${code}: ${line}`);
    });
  });
});

// Runs `check(code, catalog, report)` over every catalog and fails once with every problem found,
// so one run lists all the texts to mend.
function expectNoProblems(check, codes = CATALOG_ORDER) {
  const found = [];
  for (const code of codes) {
    if (!catalogs[code]) {
      found.push(`${code}: catalog missing or not valid JSON`);
      continue;
    }
    check(code, catalogs[code], (key, what) => found.push(`${code} ${key}: ${what}`));
  }
  assert.deepEqual(found, []);
}

describe("texts", () => {
  test("the fixed English texts are word for word", () => {
    expectNoProblems((code, catalog, report) => {
      for (const [key, text] of Object.entries(GIVEN_ENGLISH)) {
        if (catalog[key] !== text) report(key, `${JSON.stringify(catalog[key])} instead of ${JSON.stringify(text)}`);
      }
    }, ["en"]);
  });

  test("no text is empty, padded or holding control characters", () => {
    expectNoProblems((code, catalog, report) => {
      for (const [key, text] of Object.entries(catalog)) {
        if (typeof text !== "string") report(key, "not a text");
        else if (text.trim() === "") report(key, "empty");
        else if (text !== text.trim()) report(key, "white space at an end");
        else if (/\s{2}|[\u0000-\u001f\u007f]/.test(text)) report(key, "doubled white space or a control character");
      }
    });
  });

  test("every language carries the placeholders of its key, and no other braces", () => {
    expectNoProblems((code, catalog, report) => {
      for (const key of EXPECTED_KEYS) {
        const text = catalog[key] ?? "";
        const want = [...(PLACEHOLDERS[key] ?? [])].sort();
        if (placeholdersOf(text).join() !== want.join()) report(key, `placeholders of ${JSON.stringify(text)}`);
        if (/[{}]/.test(text.replace(/\{[a-z]+\}/g, ""))) report(key, "stray brace");
      }
    });
  });

  test("product and search-service names stand in every language where English has them", () => {
    const count = (text, name) => (text ?? "").split(name).length - 1;
    expectNoProblems((code, catalog, report) => {
      for (const key of EXPECTED_KEYS) {
        for (const name of KEPT_NAMES) {
          if (count(catalog[key], name) !== count(english[key], name)) report(key, `${name} count`);
        }
      }
    });
  });

  test("no text is left in English outside the documented exceptions", () => {
    expectNoProblems((code, catalog, report) => {
      if (code === "en") return;
      for (const key of EXPECTED_KEYS) {
        if (!sameAsEnglishAllowed(code, key) && catalog[key] === english[key]) report(key, "still English");
      }
    });
  });

  test("every exception to the translation rule has a reason and is still needed", () => {
    const found = [];
    for (const entry of SAME_AS_ENGLISH) {
      if (!entry.why) found.push(`${entry.key}: no reason given`);
      for (const code of entry.langs) {
        if (code !== "en" && catalogs[code]?.[entry.key] !== english[entry.key]) found.push(`${code} ${entry.key}`);
      }
    }
    assert.deepEqual(found, []);
  });

  test("catalogs in other scripts use their script in every text and no stray Latin words", () => {
    expectNoProblems((code, catalog, report) => {
      for (const key of EXPECTED_KEYS) {
        const text = (catalog[key] ?? "").replace(/\{[a-z]+\}/g, "");
        if (!sameAsEnglishAllowed(code, key) && !SCRIPTS[code].test(text)) report(key, `not in its script: ${text}`);
        for (const word of text.match(/[A-Za-z]{2,}/g) ?? []) {
          if (!LATIN_TOKENS.has(word)) report(key, `Latin word "${word}"`);
        }
      }
    }, Object.keys(SCRIPTS));
  });

  test("close languages are told apart by their own letters", () => {
    const all = (code) => Object.values(catalogs[code] ?? {}).join(" ");
    assert.match(all("uk"), /[іїєґ]/);
    assert.doesNotMatch(all("uk"), /[ыэъё]/);
    assert.doesNotMatch(all("ru"), /[іїєґ]/);
    assert.doesNotMatch(all("zh"), /[\p{Script=Hiragana}\p{Script=Katakana}]/u);
    assert.match(all("ja"), /[\p{Script=Hiragana}\p{Script=Katakana}]/u);
  });

  test("typography: a real ellipsis, and French spaces before high punctuation are non-breaking", () => {
    expectNoProblems((code, catalog, report) => {
      for (const [key, text] of Object.entries(catalog)) {
        if (text.includes("...")) report(key, "three dots instead of an ellipsis");
        if (code !== "fr") continue;
        const bare = text.replace(/\{[a-z]+\}/g, "x");
        if (/ [?!:;»%]|« /.test(bare)) report(key, "breaking space at punctuation");
        if (/[^\s\u00a0\u202f][?!:;%](?!\/)/.test(bare)) report(key, "punctuation without a non-breaking space");
      }
    });
  });
});

describe("i18n.js", () => {
  const script = () => assembleI18nScript(raw);

  test("has the shape the pages expect", () => {
    const text = script();
    assert.ok(text.startsWith('window.I18N={"fr":{\r\n'));
    assert.ok(text.endsWith("\r\n}};"));
    const codes = [...text.matchAll(/\},"([a-z]{2})":\{\r\n|^window\.I18N=\{"([a-z]{2})":/g)]
      .map((m) => m[1] ?? m[2]);
    assert.deepEqual(codes, CATALOG_ORDER);
  });

  test("evaluates to every catalog, in order, with the stored texts", () => {
    const sandbox = { window: {} };
    vm.runInNewContext(script(), sandbox);
    const i18n = sandbox.window.I18N;
    assert.deepEqual(Object.keys(i18n), CATALOG_ORDER);
    for (const code of CATALOG_ORDER) {
      assert.deepEqual(Object.keys(i18n[code]), EXPECTED_KEYS, code);
      for (const key of EXPECTED_KEYS) assert.equal(i18n[code][key], catalogs[code][key], `${code} ${key}`);
    }
  });
});
