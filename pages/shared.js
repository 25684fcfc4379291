// The small library every internal page shares, as the global `KV`: text lookup in the string
// catalogs (window.I18N), the language choice, theme and accent, translation of marked
// elements, the icon set, the product artwork, site-icon addresses and HTML escaping.
// Catalogs and icons are constant; the only state is the current language and the counter
// that keeps artwork mask ids unique within a document.
(function () {
  'use strict';

  var DEFAULT_FAVICON_ORIGIN = 'https://icons.duckduckgo.com';
  var RTL_LANGS = ['ar', 'he', 'fa', 'ur'];
  var ACCENTS = Object.freeze({
    korvel: 'ink',
    indigo: '#8c96ff',
    emerald: '#34d399',
    amber: '#fbbf24',
    rose: '#fb7185',
    cyan: '#22d3ee',
    violet: '#c084fc'
  });

  // Line drawings on a 24-unit grid; the outer <svg> supplies stroke, caps and joins.
  var ICONS = {
    back: '<path d="M15 5l-7 7 7 7"/>',
    forward: '<path d="M9 5l7 7-7 7"/>',
    reload: '<path d="M20 12a8 8 0 1 1-2.34-5.66"/><path d="M20 4v5h-5"/>',
    stop: '<path d="M6 6l12 12M18 6L6 18"/>',
    home: '<path d="M4 11l8-7 8 7"/><path d="M6 9.5V20h12V9.5"/><path d="M10 20v-5h4v5"/>',
    plus: '<path d="M12 5v14M5 12h14"/>',
    puzzle: '<path d="M6 6h4a2 2 0 1 1 4 0h4v4a2 2 0 1 1 0 4v4h-4a2 2 0 1 0-4 0H6v-4a2 2 0 1 0 0-4z"/>',
    close: '<path d="M7 7l10 10M17 7L7 17"/>',
    lock: '<rect x="5" y="11" width="14" height="9" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/>',
    unlock: '<rect x="5" y="11" width="14" height="9" rx="2"/><path d="M8 11V8a4 4 0 0 1 7.5-1.9"/>',
    search: '<circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/>',
    star: '<path d="M12 3.6l2.3 5.8 6.3.4-4.9 4 1.6 6.1-5.3-3.4-5.3 3.4 1.6-6.1-4.9-4 6.3-.4z"/>',
    history: '<path d="M4 12a8 8 0 1 0 2.34-5.66"/><path d="M4 4v4.5h4.5"/><path d="M12 8v4l3 2"/>',
    download: '<path d="M12 4v11"/><path d="M7 10l5 5 5-5"/><path d="M5 20h14"/>',
    menu: '<circle cx="5" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="19" cy="12" r="1"/>',
    bookmarks: '<path d="M7 4h10v16l-5-4-5 4z"/>',
    settings: '<path d="M18 10.5l2.5.2v2.6l-2.5.2-.7 1.7 1.6 1.9-1.8 1.8-1.9-1.6-1.7.7-.2 2.5h-2.6l-.2-2.5-1.7-.7-1.9 1.6-1.8-1.8 1.6-1.9-.7-1.7-2.5-.2v-2.6l2.5-.2.7-1.7-1.6-1.9 1.8-1.8 1.9 1.6 1.7-.7.2-2.5h2.6l.2 2.5 1.7.7 1.9-1.6 1.8 1.8-1.6 1.9z"/><circle cx="12" cy="12" r="2.6"/>',
    mask: '<path d="M3 8.5c3-1.2 6-1 9 .8 3-1.8 6-2 9-.8 0 5-2.2 7.8-5 7.8-2 0-3-1.8-4-1.8s-2 1.8-4 1.8c-2.8 0-5-2.8-5-7.8z"/><circle cx="8" cy="11.8" r="1.3"/><circle cx="16" cy="11.8" r="1.3"/>',
    globe: '<circle cx="12" cy="12" r="8"/><path d="M4 12h16"/><path d="M12 4c2.4 2.2 3.5 5 3.5 8s-1.1 5.8-3.5 8c-2.4-2.2-3.5-5-3.5-8s1.1-5.8 3.5-8z"/>',
    zoomIn: '<path d="M12 6v12M6 12h12"/>',
    zoomOut: '<path d="M6 12h12"/>',
    find: '<circle cx="10" cy="10" r="5.5"/><path d="M14 14l5.5 5.5"/><path d="M7.5 10h5"/>',
    print: '<path d="M7 9V4h10v5"/><rect x="4" y="9" width="16" height="7" rx="2"/><path d="M7 14h10v6H7z"/>',
    fullscreen: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>',
    code: '<path d="M8 8l-4 4 4 4M16 8l4 4-4 4M14 5l-4 14"/>',
    reopen: '<path d="M4 12a8 8 0 1 0 2.34-5.66"/><path d="M4 4v4.5h4.5"/>',
    folder: '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    trash: '<path d="M4 7h16M10 4h4M6 7l1 13h10l1-13M10 11v5M14 11v5"/>',
    edit: '<path d="M4 20l1-4L16 5l3 3L8 19z"/><path d="M14 7l3 3"/>',
    check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    up: '<path d="M6 15l6-6 6 6"/>',
    down: '<path d="M6 9l6 6 6-6"/>',
    shield: '<path d="M12 3l7 3v6c0 4.5-3 7.5-7 9-4-1.5-7-4.5-7-9V6z"/>',
    palette: '<path d="M12 3a9 9 0 1 0 0 18c1.2 0 2-.8 2-1.8 0-.5-.2-.9-.5-1.3s-.5-.8-.5-1.3c0-1 .8-1.6 1.8-1.6H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z"/><circle cx="7.5" cy="11" r="1"/><circle cx="10.5" cy="7.5" r="1"/><circle cx="15" cy="8" r="1"/>',
    keyboard: '<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M7 10h.01M10.3 10h.01M13.7 10h.01M17 10h.01M7 14h10"/>',
    info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/>',
    language: '<path d="M4 5h8M8 3v2M6 5c0 4 2.5 7 5 8M10 5c-.5 3.5-3 7-6 8.5"/><path d="M13 20l3.5-9 3.5 9M14.2 17h4.6"/>',
    sliders: '<path d="M4 6h3M11 6h9M4 12h9M17 12h3M4 18h5M13 18h7"/><circle cx="9" cy="6" r="2"/><circle cx="15" cy="12" r="2"/><circle cx="11" cy="18" r="2"/>',
    arrow: '<path d="M5 12h14M13 6l6 6-6 6"/>',
    duck: '<circle cx="12" cy="12" r="9"/><circle cx="14" cy="9.5" r="1"/><path d="M8.5 14.5c1.8 1.6 4.6 1.8 6.8.4"/>'
  };

  var current = 'en';
  var artworkCounter = 0;

  function catalogs() {
    var all = window.I18N;
    return all && typeof all === 'object' ? all : {};
  }

  function has(object, key) {
    return object != null && Object.prototype.hasOwnProperty.call(object, key);
  }

  // The text of `key` in the current language, else in English, else the key itself; an
  // empty text counts as present. Each "{name}" of `vars` is replaced by the value's text.
  function t(key, vars) {
    var all = catalogs();
    var text;
    if (has(all[current], key)) text = all[current][key];
    else if (has(all.en, key)) text = all.en[key];
    else text = key;
    text = String(text);
    if (vars) {
      Object.keys(vars).forEach(function (name) {
        text = text.split('{' + name + '}').join(String(vars[name]));
      });
    }
    return text;
  }

  function baseLang(code) {
    return String(code).toLowerCase().split(/[-_]/)[0];
  }

  // The first of the wanted language and the browser's languages whose base is available;
  // else English when available; else the first available code.
  function pickLang(wanted, available) {
    var codes = available || Object.keys(catalogs());
    var browser = (navigator.languages && navigator.languages.length)
      ? Array.prototype.slice.call(navigator.languages)
      : [navigator.language];
    var candidates = [wanted].concat(browser);
    for (var i = 0; i < candidates.length; i++) {
      if (!candidates[i]) continue;
      var base = baseLang(candidates[i]);
      if (codes.indexOf(base) >= 0) return base;
    }
    return codes.indexOf('en') >= 0 ? 'en' : codes[0];
  }

  function resolvedTheme(theme) {
    if (theme !== 'system') return theme;
    var light = window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches;
    return light ? 'light' : 'dark';
  }

  function applyLook(settings) {
    var s = settings || {};
    var root = document.documentElement;
    root.setAttribute('data-theme', resolvedTheme(s.theme || 'dark'));
    var colour = has(ACCENTS, s.accent) ? ACCENTS[s.accent] : 'ink';
    if (colour === 'ink') {
      root.style.setProperty('--glow', 'rgb(var(--ink))');
      root.style.setProperty('--on-glow', 'var(--bg)');
    } else {
      root.style.setProperty('--glow', colour);
      root.style.setProperty('--on-glow', '#ffffff');
    }
    var lang = pickLang(s.ui_lang);
    if (lang) current = lang;
    root.setAttribute('lang', current);
    root.setAttribute('dir', RTL_LANGS.indexOf(current) >= 0 ? 'rtl' : 'ltr');
  }

  function translate(scope) {
    var root = scope || document;
    function each(attribute, apply) {
      var list = Array.prototype.slice.call(root.querySelectorAll('[' + attribute + ']'));
      if (root.getAttribute && root.hasAttribute(attribute)) list.unshift(root);
      list.forEach(function (el) { apply(el, t(el.getAttribute(attribute))); });
    }
    each('data-i18n', function (el, text) { el.textContent = text; });
    each('data-i18n-title', function (el, text) {
      el.title = text;
      el.setAttribute('aria-label', text);
    });
    each('data-i18n-placeholder', function (el, text) { el.placeholder = text; });
  }

  function icon(name) {
    if (!has(ICONS, name)) return '';
    return '<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" ' +
      'stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">' +
      ICONS[name] + '</svg>';
  }

  // The mark: the letter K crossed by a tilted orbit; where the orbit's near half passes in
  // front, a mask cuts a gap into the letter so the crossing reads as depth.
  function mark() {
    var id = 'kvk' + (++artworkCounter);
    var near = '<path d="M6 38a30 8.5 0 0 0 60 0"/>';
    var far = '<path d="M6 38a30 8.5 0 0 1 60 0"/>';
    return '<svg class="kv-mark" viewBox="0 0 72 72" aria-hidden="true" focusable="false">' +
      '<defs><mask id="' + id + '" maskUnits="userSpaceOnUse" x="0" y="0" width="72" height="72">' +
      '<rect width="72" height="72" fill="#fff"/>' +
      '<g transform="rotate(-18 36 38)" fill="none" stroke="#000" stroke-width="6.5">' + near +
      '</g></mask></defs>' +
      '<g fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round">' +
      '<g transform="rotate(-18 36 38)" stroke-width="2.4" opacity=".7">' + far + '</g>' +
      '<g mask="url(#' + id + ')" stroke-width="8.5">' +
      '<path d="M25 16v40M27 39l22-23M37 29l13 27"/></g>' +
      '<g transform="rotate(-18 36 38)" stroke-width="2.4">' + near + '</g></g>' +
      '<path fill="currentColor" d="M60 6.5l1.1 3.9 3.9 1.1-3.9 1.1L60 16.5l-1.1-3.9-3.9-1.1 3.9-1.1z"/>' +
      '</svg>';
  }

  // The wordmark: the product name in geometric strokes; the O carries the orbit of the mark,
  // its near half cut into the letter through a mask.
  function wordmark() {
    var id = 'kvw' + (++artworkCounter);
    var near = '<path d="M25 16a15 4.5 0 0 0 30 0"/>';
    return '<svg class="kv-wordmark" viewBox="0 0 164 32" role="img" aria-label="Korvel" focusable="false">' +
      '<defs><mask id="' + id + '" maskUnits="userSpaceOnUse" x="-4" y="-4" width="172" height="40">' +
      '<rect x="-4" y="-4" width="172" height="40" fill="#fff"/>' +
      '<g transform="rotate(-18 40 16)" fill="none" stroke="#000" stroke-width="4.5">' + near +
      '</g></mask></defs>' +
      '<g fill="none" stroke="currentColor" stroke-width="4" stroke-linejoin="miter">' +
      '<g mask="url(#' + id + ')">' +
      '<path d="M2 2v28M2 16h6l12-14M8 16l12 14"/>' +
      '<path d="M38 2h4a8 8 0 0 1 8 8v12a8 8 0 0 1-8 8h-4a8 8 0 0 1-8-8V10a8 8 0 0 1 8-8z"/>' +
      '<path d="M58 30V2h12a8 8 0 0 1 0 16H58M68 18l10 12"/>' +
      '<path d="M86 2l10 28 10-28"/>' +
      '<path d="M134 2h-20v28h20M114 16h16"/>' +
      '<path d="M142 2v28h18"/></g>' +
      '<g transform="rotate(-18 40 16)" stroke-width="1.6">' + near + '</g></g></svg>';
  }

  function space() {
    return '<div class="kv-space" aria-hidden="true"><div class="kv-stars"></div>' +
      '<div class="kv-planet"></div><div class="kv-shade"></div></div>';
  }

  // The favicon service's origin: the host may provide it as window.KV_FAVICON_ORIGIN.
  function faviconOrigin() {
    var o = window.KV_FAVICON_ORIGIN;
    if (typeof o === 'string' && /^https?:\/\/[^\/?#\s]+$/.test(o)) return o;
    return DEFAULT_FAVICON_ORIGIN;
  }

  function favicon(host, enabled) {
    if (!enabled || !host) return '';
    return faviconOrigin() + '/ip3/' + encodeURIComponent(host) + '.ico';
  }

  var HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  function escapeHtml(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/[&<>"']/g, function (c) { return HTML_ESCAPES[c]; });
  }

  var KV = {
    t: t,
    mark: mark,
    wordmark: wordmark,
    space: space,
    applyLook: applyLook,
    translate: translate,
    icon: icon,
    favicon: favicon,
    escapeHtml: escapeHtml,
    pickLang: pickLang,
    resolvedTheme: resolvedTheme,
    ACCENTS: ACCENTS
  };
  Object.defineProperty(KV, 'lang', { get: function () { return current; }, enumerable: true });
  window.KV = KV;
})();
