// The scripts the browser puts into extensions, run in a fresh script context against a mock
// `chrome` object: the background worker's prelude and the side panel's page shim.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";

const SOURCE_DIR = process.env.KV_SOURCE_DIR ?? join(import.meta.dirname, "..", "..");
// Each script as the browser injects it: the build's joined file, or (run by hand) the same join
// of the sources, api_plumbing.js in front.
const SCRIPTS_DIR = join(SOURCE_DIR, "src/extensions/scripts");
const injected = (name) => process.env.KV_EXTENSION_SCRIPTS_DIR
  ? readFileSync(join(process.env.KV_EXTENSION_SCRIPTS_DIR, name), "utf8")
  : readFileSync(join(SCRIPTS_DIR, "api_plumbing.js"), "utf8") + readFileSync(join(SCRIPTS_DIR, name), "utf8");
const PRELUDE = injected("background_prelude.js");
const SHIM = injected("page_shim.js");
const BASE = "chrome-extension://abcdef/";
const UI_PAGE = "https://korvel.localhost/chrome.html";

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
};

// A worker's `chrome`: two browser windows (7 shows a page of the extension, 8 does not) and one
// UI page tab. `posted` collects what reached the UI page's window.ipc.
function workerChrome() {
  const calls = [];
  const posted = [];
  const windows = { 7: { id: 7, tabs: [{ url: BASE + "popup.html" }] }, 8: { id: 8, tabs: [{ url: "https://a.test/" }] } };
  const chrome = {
    runtime: { getURL: (p) => BASE + p, lastError: undefined },
    tabs: {
      query: (q, cb) => cb(q.url === UI_PAGE ? [{ id: 41 }] : []),
      create: () => calls.push("own tabs.create"),
    },
    scripting: {
      executeScript: (options, cb) => {
        calls.push(`executeScript ${options.target.tabId} ${options.world}`);
        const page = { ipc: { postMessage: (text) => posted.push(JSON.parse(text)) } };
        new Function("window", "func", "args", "return func.apply(null, args)").call(null, page,
          new Function("window", `return (${options.func.toString()})`)(page), options.args);
        cb([]);
      },
    },
    windows: {
      create: () => calls.push("own windows.create"),
      get: (id, options, cb) => (typeof options === "function" ? options : cb)(windows[id]),
      remove: (id, cb) => { calls.push(`own remove ${id}`); cb(); },
      update: (id, props, cb) => { calls.push(`own update ${id}`); cb({ id, own: true }); },
    },
  };
  return { chrome, calls, posted };
}

function runPrelude() {
  const mock = workerChrome();
  vm.runInNewContext(PRELUDE, { chrome: mock.chrome, URL, Promise, JSON, Array });
  return mock;
}

describe("background worker prelude", () => {
  test("a window with a page of the extension opens the side panel; the answer is a popup window", async () => {
    const { chrome, posted, calls } = runPrelude();
    const win = await chrome.windows.create({ url: "popup.html", width: 500 });
    await settle();
    assert.deepEqual(posted, [{ t: "extPopout", url: BASE + "popup.html" }]);
    assert.ok(calls.includes("executeScript 41 MAIN"));
    assert.equal(win.id, -1);
    assert.equal(win.width, 500);
    assert.equal(win.height, 630);
    assert.equal(win.type, "popup");
    assert.deepEqual({ ...win.tabs[0] }, { id: -1, windowId: -1, index: 0, active: true, url: BASE + "popup.html" });
    assert.ok(!calls.includes("own windows.create"));
  });

  test("web addresses open a tab; other addresses show nothing", async () => {
    const { chrome, posted } = runPrelude();
    let answered;
    const returned = chrome.windows.create({ url: ["https://a.test/x", "https://b.test/"] }, (w) => { answered = w; });
    assert.equal(returned, undefined, "with a callback nothing is returned");
    assert.equal(answered.width, 380);
    chrome.windows.create({ url: "file:///etc/passwd" });
    chrome.windows.create({ url: "javascript:alert(1)" });
    await settle();
    assert.deepEqual(posted, [{ t: "extTab", url: "https://a.test/x" }]);
  });

  test("without a URL nothing is shown; the tab's url is the base with options and absent without", async () => {
    const { chrome, posted } = runPrelude();
    const withOptions = await chrome.windows.create({});
    const without = await chrome.windows.create();
    await settle();
    assert.deepEqual(posted, []);
    assert.equal(withOptions.tabs[0].url, BASE);
    assert.equal("url" in without.tabs[0], false);
  });

  test("removing the substitute or an extension window closes the panel; others are the runtime's", async () => {
    const { chrome, posted, calls } = runPrelude();
    assert.equal(await chrome.windows.remove(-1), undefined);
    await chrome.windows.remove(7);
    let called = false;
    chrome.windows.remove(8, (v) => { called = v === undefined; });
    await settle();
    assert.deepEqual(posted, [{ t: "extPopoutClose" }, { t: "extPopoutClose" }]);
    assert.deepEqual(calls.filter((c) => c.startsWith("own")), ["own remove 8"]);
    assert.ok(called);
  });

  test("updating answers the substitute, the extension's window as reported, or the runtime's update", async () => {
    const { chrome, calls } = runPrelude();
    const substitute = await chrome.windows.update(-1, {});
    assert.equal(substitute.id, -1);
    assert.equal(substitute.width, 380);
    const own = await chrome.windows.update(7, { focused: true });
    assert.equal(own.id, 7);
    const foreign = await chrome.windows.update(8, { focused: true });
    assert.equal(foreign.own, true);
    assert.deepEqual(calls.filter((c) => c.startsWith("own")), ["own update 8"]);
  });

  test("tabs.create shows the address and answers a substitute tab", async () => {
    const { chrome, posted, calls } = runPrelude();
    const tab = await chrome.tabs.create({ url: "https://c.test/" });
    const local = await chrome.tabs.create({ url: "options.html" });
    const blank = await chrome.tabs.create({});
    await settle();
    assert.equal(tab.url, "https://c.test/");
    assert.equal(local.url, BASE + "options.html");
    assert.equal("url" in blank, false);
    assert.deepEqual(posted, [{ t: "extTab", url: "https://c.test/" }, { t: "extPopout", url: BASE + "options.html" }]);
    assert.ok(!calls.includes("own tabs.create"));
  });

  test("a worker without tabs or scripting access still answers, and tells nothing", async () => {
    const { chrome } = workerChrome();
    delete chrome.scripting;
    vm.runInNewContext(PRELUDE, { chrome, URL, Promise, JSON, Array });
    delete chrome.tabs;
    const win = await chrome.windows.create({ url: "popup.html" });
    await settle();
    assert.equal(win.id, -1);
  });

  test("a worker without chrome.runtime is left alone", () => {
    assert.doesNotThrow(() => vm.runInNewContext(PRELUDE, {}));
  });
});

// A panel page's globals: its own window, location and `chrome`, the message port window.ipc.
function panelPage({ protocol = "chrome-extension:", top = true, ipc = true } = {}) {
  const posted = [];
  const calls = [];
  const page = {
    URL, Promise, JSON, Array,
    location: { protocol },
    close: () => calls.push("own close"),
    chrome: {
      runtime: { getURL: (p) => BASE + p, lastError: undefined },
      windows: {
        getCurrent: (cb) => cb({ id: 3 }),
        remove: (id, cb) => { calls.push(`own remove ${id}`); cb(); },
        update: () => calls.push("own update"),
        create: () => calls.push("own create"),
      },
    },
  };
  if (ipc) page.ipc = { postMessage: (text) => posted.push(JSON.parse(text)) };
  page.window = page;
  page.top = top ? page : {};
  vm.runInNewContext(SHIM, page);
  return { page, posted, calls };
}

describe("side panel page shim", () => {
  test("opening a window shows the extension's page in the panel or a web address in a tab", async () => {
    const { page, posted } = panelPage();
    const win = await page.chrome.windows.create({ url: "second.html" });
    await page.chrome.windows.create({ url: ["https://a.test/"] });
    await page.chrome.windows.create({ url: "ftp://x.test/" });
    await page.chrome.windows.create();
    assert.deepEqual(win, { id: 3 });
    assert.deepEqual(posted, [
      { t: "extPopout", url: BASE + "second.html" },
      { t: "extTab", url: "https://a.test/" },
      { t: "extPopout", url: BASE },
    ]);
  });

  test("closing the current window or the page closes the panel; other windows are the runtime's", async () => {
    const { page, posted, calls } = panelPage();
    assert.equal(await page.chrome.windows.remove(3), undefined);
    let answered = "not called";
    page.chrome.windows.remove(9, (v) => { answered = v; });
    await settle();
    page.close();
    assert.deepEqual(posted, [{ t: "extPopoutClose" }, { t: "extPopoutClose" }]);
    assert.deepEqual(calls, ["own remove 9"]);
    assert.equal(answered, undefined);
  });

  test("update only answers the current window", async () => {
    const { page, calls } = panelPage();
    let answered;
    assert.equal(page.chrome.windows.update(3, { width: 10 }, (w) => { answered = w; }), undefined);
    await settle();
    assert.deepEqual(answered, { id: 3 });
    assert.deepEqual(calls, []);
  });

  test("does nothing outside an extension's top frame or without the message port", () => {
    for (const options of [{ protocol: "https:" }, { top: false }, { ipc: false }]) {
      const { page } = panelPage(options);
      page.chrome.windows.create({ url: "x.html" });
      page.close();
      assert.deepEqual(page.calls ?? [], []);
    }
    const { page, calls } = panelPage({ protocol: "https:" });
    page.chrome.windows.create({});
    page.close();
    assert.deepEqual(calls, ["own create", "own close"]);
  });
});
