// The browser UI page: tab strip, navigation bar, bookmarks bar, drawer, context menu and
// toasts. It keeps no browser data of its own: it draws the last "state" from the host, sends
// every request to the host as one JSON message, and announces which overlay mode it needs so
// the host can size the UI web view over the active tab.
//
// Every text that comes from outside (titles, addresses, names) is set with textContent or
// attributes, never as markup; only the constant icon and artwork markup of KV is parsed.
//
// Tables tie the page together: RECEIVERS (one function per host message), ACTIONS (one per
// action name), CLICK_ROUTES (document clicks, nearest element first, in priority order) and
// PANEL_VIEWS (one drawing function per drawer panel).
//
// The source is one file per concern under pages/chrome/, joined by the build in the order
// pages/CMakeLists.txt lists them into the served chrome.js: they share one function scope,
// which this file opens and host_messages.js closes.
(() => {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const el = {
    bar: $('bar'), tabstrip: $('tabstrip'), tabs: $('tabs'), newTab: $('new-tab'),
    fill: $('strip-fill'), toast: $('toast'),
    back: $('nav-back'), forward: $('nav-forward'), reload: $('nav-reload'), home: $('nav-home'),
    omnibox: $('omnibox'), omniInput: $('omni-input'), findbar: $('findbar'),
    omniBadge: $('omni-badge'), omniZoom: $('omni-zoom'), omniStar: $('omni-star'),
    findInput: $('find-input'), findStatus: $('find-status'), findPrev: $('find-prev'),
    findNext: $('find-next'), findClose: $('find-close'),
    updateBtn: $('update-btn'), openExtensions: $('open-extensions'),
    openDownloads: $('open-downloads'), dlBadge: $('dl-badge'),
    openBookmarks: $('open-bookmarks'), openHistory: $('open-history'), openMenu: $('open-menu'),
    bookmarksBar: $('bookmarks-bar'),
    layer: $('layer'), backdrop: $('backdrop'), shot: $('shot'), suggest: $('suggest'),
    suggestList: $('suggest-list'), suggestFoot: $('suggest-foot'),
    drawer: $('drawer'), drawerTitle: $('drawer-title'), drawerClose: $('drawer-close'),
    drawerBody: $('drawer-body'),
    context: $('context'), settings: $('settings'), onboardingPage: $('onboarding'),
    ask: $('ask'), askForm: $('ask-form'), askText: $('ask-text'), askInput: $('ask-input'),
    askOk: $('ask-ok'), askCancel: $('ask-cancel')
  };

  const TOAST_MS = 2200;
  const BAR_H = 88;
  const BOOKMARKS_BAR_H = 34;

  // ---- Page state -----------------------------------------------------------------------------

  const EMPTY_STATE = Object.freeze({
    tabs: [], active: null, settings: {}, bookmarks: [], langs: [], closed: 0,
    fullscreen: false, barBookmarks: false, update: {}
  });
  let state = EMPTY_STATE;
  let overlay = 'none';        // the mode last announced to the host
  let panel = null;            // the open drawer panel
  let downloads = [];
  let history = [];
  let exts = { supported: false, status: 'idle', catalog: [], installed: [], busy: [], open: null };
  let onboarding = null;       // the running first-run flow
  let omniFocused = false;
  // The address field's suggestions: the last request's number and text, the host's last
  // local items and remote phrases, the rows shown and the highlighted one.
  let suggest = { seq: 0, q: '', local: [], remote: [], items: [], selected: 0 };
  let suggestTimer = 0;
  let siteInfo = null;          // the site panel's data, for the address it was asked for
  // The find bar: the shown match position, the direction of the last step (0 for a new text)
  // and the last text sent.
  let findIndex = 0;
  let findDirection = 0;
  let lastFind = null;
  let findTimer = 0;
  let dragId = null;
  let toastTimer = 0;
  let bookmarksKey = '';

  // ---- Messages -------------------------------------------------------------------------------

  function send(message) {
    try {
      window.ipc.postMessage(JSON.stringify(message));
    } catch (e) {
      // Never visible: the next full state makes up for a lost message.
    }
  }

  function activeTab() {
    return state.tabs.find((tab) => tab.id === state.active) || null;
  }

  // Fills what a state lacks so drawing never trips over a missing member.
  function normaliseState(msg) {
    const s = Object.assign({}, EMPTY_STATE, msg);
    if (!Array.isArray(s.tabs)) s.tabs = [];
    if (!Array.isArray(s.bookmarks)) s.bookmarks = [];
    if (!s.settings || typeof s.settings !== 'object') s.settings = {};
    if (!s.update || typeof s.update !== 'object') s.update = {};
    return s;
  }

  // ---- Icons ----------------------------------------------------------------------------------

  // Each icon is parsed once and cloned after: panel lists draw many of them.
  const iconPrototypes = new Map();

  function iconNode(name) {
    let prototype = iconPrototypes.get(name);
    if (prototype === undefined) {
      const t = document.createElement('template');
      t.innerHTML = KV.icon(name);
      prototype = t.content.firstChild || null;
      iconPrototypes.set(name, prototype);
    }
    return prototype ? prototype.cloneNode(true) : document.createTextNode('');
  }

  function hydrateIcons(scope) {
    for (const node of (scope || document).querySelectorAll('[data-icon]')) {
      if (node.dataset.iconDrawn) continue;
      node.insertBefore(iconNode(node.dataset.icon), node.firstChild);
      node.dataset.iconDrawn = '1';
    }
  }

  function setIcon(node, name) {
    const old = node.querySelector('svg.icon');
    const fresh = iconNode(name);
    if (old) old.replaceWith(fresh); else node.insertBefore(fresh, node.firstChild);
  }

  function hostOf(url) {
    try {
      return new URL(url).hostname.replace(/^www\./, '');
    } catch (e) {
      return '';
    }
  }

  // The site icon of a host from the favicon service, or the named icon when icons are off
  // or the image fails to load.
  function siteIcon(host, fallback, lazy) {
    const src = KV.favicon(host, state.settings.favicons !== false);
    if (!src) return iconNode(fallback);
    const img = document.createElement('img');
    img.className = 'favicon';
    img.alt = '';
    img.decoding = 'async';
    // Long panel lists load the icons of the rows in view only.
    if (lazy) img.loading = 'lazy';
    img.referrerPolicy = 'no-referrer';
    img.addEventListener('error', () => img.replaceWith(iconNode(fallback)), { once: true });
    img.src = src;
    return img;
  }

  // ---- Overlay --------------------------------------------------------------------------------

  function setOverlay(mode, keepFocus) {
    root.style.setProperty('--bar-h', el.bar.offsetHeight + 'px');
    el.layer.hidden = mode === 'none';
    if (mode === overlay) return;
    if (mode !== 'float') {
      el.shot.hidden = true;
      el.shot.removeAttribute('src');
    }
    root.classList.toggle('floating', mode === 'float');
    overlay = mode;
    send({ t: 'overlay', mode: mode, keepFocus: keepFocus });
  }

  // The one rule that picks the overlay mode from what the page shows.
  function syncOverlay(keepFocus) {
    let mode = 'none';
    if (onboarding || !el.settings.hidden) mode = 'full';
    else if (!el.context.hidden || !el.suggest.hidden || askShown()) mode = 'float';
    else if (panel) mode = 'drawer';
    setOverlay(mode, keepFocus);
  }

  // ---- Drawing --------------------------------------------------------------------------------

  function render() {
    KV.applyLook(state.settings);
    KV.translate();
    const height = state.fullscreen ? 0 : BAR_H + (state.barBookmarks ? BOOKMARKS_BAR_H : 0);
    root.style.setProperty('--bar-h', height + 'px');
    el.bar.hidden = !!state.fullscreen;
    renderTabs();
    renderNav();
    renderBookmarksBar();
    if (panel === 'bookmarks' || panel === 'menu') drawPanel();
    renderDownloadsDot();
    renderUpdatePill();
  }
