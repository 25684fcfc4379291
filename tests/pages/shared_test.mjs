// The pure parts of the shared page script (window.KV), run under Node with a minimal window:
// language choice, text lookup with placeholders and fallbacks, escaping, site-icon addresses,
// the icon set and the artwork ids. The DOM-facing parts are tested in the real engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const root = process.env.KV_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const source = fs.readFileSync(path.join(root, 'pages/shared.js'), 'utf8');
const english = JSON.parse(fs.readFileSync(path.join(root, 'pages/i18n/en.json'), 'utf8'));

function fakeRoot() {
  const attributes = {};
  const style = {};
  return {
    attributes, style: { setProperty: (k, v) => { style[k] = v; }, values: style },
    setAttribute: (k, v) => { attributes[k] = String(v); }
  };
}

// A fresh KV over the given catalogs, browser languages and colour-scheme preference.
function load({ catalogs, languages = ['en-US'], prefersLight = false, window: extra = {} } = {}) {
  const documentElement = fakeRoot();
  const window = {
    I18N: catalogs,
    matchMedia: (q) => ({ matches: q.includes('light') ? prefersLight : !prefersLight }),
    ...extra
  };
  const context = {
    window,
    navigator: { languages, language: languages[0] },
    document: { documentElement }
  };
  vm.runInNewContext(source, context);
  return { KV: window.KV, documentElement };
}

const CATALOGS = {
  fr: { 'tab.new': 'Nouvel onglet', 'blank': '' },
  en: { 'tab.new': 'New tab', 'only.en': 'English only', 'blank': 'not blank',
        'import.done': english['import.done'] },
  de: { 'tab.new': 'Neuer Tab' },
  pt: { 'tab.new': 'Nova guia' },
  ar: { 'tab.new': 'علامة تبويب جديدة' }
};

test('pickLang: wanted language, then the browser languages, then English, then the first', () => {
  const cases = [
    { name: 'region stripped', wanted: 'pt-BR', languages: ['en'], expected: 'pt' },
    { name: 'underscore form', wanted: 'de_AT', languages: ['en'], expected: 'de' },
    { name: 'upper case', wanted: 'FR', languages: ['en'], expected: 'fr' },
    { name: 'empty wanted uses the browser list', wanted: '', languages: ['de-CH', 'en'], expected: 'de' },
    { name: 'unavailable everywhere gives English', wanted: 'sw', languages: ['sw'], expected: 'en' },
    { name: 'second browser language', wanted: undefined, languages: ['sw', 'pt-PT'], expected: 'pt' },
    { name: 'empty browser entries are skipped', wanted: null, languages: ['', 'ar'], expected: 'ar' }
  ];
  for (const c of cases) {
    const { KV } = load({ catalogs: CATALOGS, languages: c.languages });
    assert.equal(KV.pickLang(c.wanted), c.expected, c.name);
  }
  const { KV } = load({ catalogs: CATALOGS, languages: ['sw'] });
  assert.equal(KV.pickLang('sw', ['ja', 'ko']), 'ja', 'no English: the first available code');
  assert.equal(KV.pickLang('ko-KR', ['ja', 'ko']), 'ko', 'an explicit list replaces the catalogs');
});

test('t: current catalog, then English, then the key; empty texts count as present', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.equal(KV.lang, 'en', 'English until a look is applied');
  KV.applyLook({ ui_lang: 'fr' });
  assert.equal(KV.lang, 'fr');
  assert.equal(KV.t('tab.new'), 'Nouvel onglet');
  assert.equal(KV.t('only.en'), 'English only');
  assert.equal(KV.t('blank'), '');
  assert.equal(KV.t('no.such.key'), 'no.such.key');
  assert.equal(KV.t('toString'), 'toString', 'inherited object members are not texts');
  const bare = load({ catalogs: undefined }).KV;
  assert.equal(bare.t('tab.new'), 'tab.new', 'no catalogs at all: every text is its key');
});

test('t: replaces every occurrence of each placeholder with the value as text', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.equal(KV.t('import.done', { b: 3, h: 0, d: 12 }),
               'Favorites: 3 · History: 0 · Downloads: 12');
  const { KV: kv2 } = load({ catalogs: { en: { k: '{v}+{v} {w} $& {x}' } } });
  assert.equal(kv2.t('k', { v: 'a$1', w: null }), 'a$1+a$1 null $& {x}',
               'values are inserted literally; names not given stay');
});

test('applyLook: theme, accent colours, direction and language on the root', () => {
  const cases = [
    { settings: {}, theme: 'dark', glow: 'rgb(var(--ink))', onGlow: 'var(--bg)', dir: 'ltr' },
    { settings: { theme: 'light', accent: 'emerald' }, theme: 'light', glow: '#34d399', onGlow: '#ffffff', dir: 'ltr' },
    { settings: { accent: 'unknown' }, theme: 'dark', glow: 'rgb(var(--ink))', onGlow: 'var(--bg)', dir: 'ltr' },
    { settings: { accent: 'korvel', ui_lang: 'ar' }, theme: 'dark', glow: 'rgb(var(--ink))', onGlow: 'var(--bg)', dir: 'rtl' },
    { settings: { theme: 'system' }, prefersLight: true, theme: 'light', glow: 'rgb(var(--ink))', onGlow: 'var(--bg)', dir: 'ltr' },
    { settings: { theme: 'system' }, prefersLight: false, theme: 'dark', glow: 'rgb(var(--ink))', onGlow: 'var(--bg)', dir: 'ltr' }
  ];
  for (const c of cases) {
    const { KV, documentElement } = load({ catalogs: CATALOGS, prefersLight: c.prefersLight });
    KV.applyLook(c.settings);
    const label = JSON.stringify(c.settings);
    assert.equal(documentElement.attributes['data-theme'], c.theme, label);
    assert.equal(documentElement.style.values['--glow'], c.glow, label);
    assert.equal(documentElement.style.values['--on-glow'], c.onGlow, label);
    assert.equal(documentElement.attributes.dir, c.dir, label);
    assert.equal(documentElement.attributes.lang, KV.lang, label);
  }
});

test('ACCENTS: the seven accents in order', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.deepEqual(Object.entries(KV.ACCENTS), [
    ['korvel', 'ink'], ['indigo', '#8c96ff'], ['emerald', '#34d399'], ['amber', '#fbbf24'],
    ['rose', '#fb7185'], ['cyan', '#22d3ee'], ['violet', '#c084fc']]);
});

test('escapeHtml: the five markup characters become references, nothing else changes', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.equal(KV.escapeHtml(`<a href="x" title='y'>&amp;</a>`),
               '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;');
  assert.equal(KV.escapeHtml('é — 日本 `x` \u2028'), 'é — 日本 `x` \u2028');
  assert.equal(KV.escapeHtml(null), '');
  assert.equal(KV.escapeHtml(undefined), '');
  assert.equal(KV.escapeHtml(0), '0');
});

test('favicon: the service address for a host, empty without a host or with icons off', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.equal(KV.favicon('example.test', true), 'https://icons.duckduckgo.com/ip3/example.test.ico');
  assert.equal(KV.favicon('a b/c?d#é', true),
               'https://icons.duckduckgo.com/ip3/a%20b%2Fc%3Fd%23%C3%A9.ico');
  assert.equal(KV.favicon('', true), '');
  assert.equal(KV.favicon('example.test', false), '');
  const hosted = load({ catalogs: CATALOGS, window: { KV_FAVICON_ORIGIN: 'http://127.0.0.1:8123' } }).KV;
  assert.equal(hosted.favicon('x.test', true), 'http://127.0.0.1:8123/ip3/x.test.ico',
               'the origin the host provides');
  const bad = load({ catalogs: CATALOGS, window: { KV_FAVICON_ORIGIN: 'javascript:alert(1)//' } }).KV;
  assert.equal(bad.favicon('x.test', true), 'https://icons.duckduckgo.com/ip3/x.test.ico',
               'anything but a plain http(s) origin is not used');
});

const ICON_NAMES = ['back', 'forward', 'reload', 'stop', 'home', 'plus', 'puzzle', 'close', 'lock',
  'unlock', 'search', 'star', 'history', 'download', 'menu', 'bookmarks', 'settings', 'mask',
  'globe', 'zoomIn', 'zoomOut', 'find', 'print', 'fullscreen', 'code', 'reopen', 'folder', 'trash',
  'edit', 'check', 'up', 'down', 'shield', 'palette', 'keyboard', 'info', 'language', 'sliders',
  'arrow', 'duck'];

test('icon: forty hidden line drawings on a 24-unit grid, nothing for other names', () => {
  const { KV } = load({ catalogs: CATALOGS });
  assert.equal(new Set(ICON_NAMES).size, 40);
  const drawings = new Set();
  for (const name of ICON_NAMES) {
    const svg = KV.icon(name);
    assert.match(svg, /^<svg class="icon" viewBox="0 0 24 24" aria-hidden="true"/, name);
    assert.match(svg, /stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/, name);
    assert.match(svg, /<(path|circle|rect) /, name);
    drawings.add(svg);
  }
  assert.equal(drawings.size, 40, 'every name has its own drawing');
  for (const name of ['', 'Back', 'toString', '__proto__', '<script>']) {
    assert.equal(KV.icon(name), '', name);
  }
});

test('mark and wordmark: mask ids from one counter, so copies never collide', () => {
  const { KV } = load({ catalogs: CATALOGS });
  const parts = [KV.mark(), KV.wordmark(), KV.mark()];
  const ids = parts.map((svg) => svg.match(/<mask id="([^"]+)"/)[1]);
  assert.deepEqual(ids, ['kvk1', 'kvw2', 'kvk3']);
  parts.forEach((svg, i) => assert.ok(svg.includes(`url(#${ids[i]})`), 'uses its own mask'));
  assert.match(parts[0], /viewBox="0 0 72 72"/);
  assert.match(parts[1], /role="img" aria-label="Korvel"/);
  assert.match(KV.space(), /^<div class="kv-space" aria-hidden="true"><div class="kv-stars"><\/div><div class="kv-planet"><\/div><div class="kv-shade"><\/div><\/div>$/);
});
