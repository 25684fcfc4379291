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
    context: $('context'), settings: $('settings'), onboardingPage: $('onboarding')
  };

  const TOAST_MS = 2200;
  const BAR_H = 88;
  const BOOKMARKS_BAR_H = 34;

  // ---- Page state ---------------------------------------------------------------------------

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

  function iconNode(name) {
    const t = document.createElement('template');
    t.innerHTML = KV.icon(name);
    return t.content.firstChild || document.createTextNode('');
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
  function siteIcon(host, fallback) {
    const src = KV.favicon(host, state.settings.favicons !== false);
    if (!src) return iconNode(fallback);
    const img = document.createElement('img');
    img.className = 'favicon';
    img.alt = '';
    img.decoding = 'async';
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
    else if (!el.context.hidden || !el.suggest.hidden) mode = 'float';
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

  function tabLabel(tab) {
    if (tab.newtab) return KV.t(tab.private ? 'tab.private' : 'tab.new');
    return tab.title || tab.host || tab.url || '';
  }

  function tabIconKey(tab) {
    if (tab.loading && !tab.newtab) return 'spin';
    if (tab.private) return 'mask';
    if (tab.newtab) return 'globe';
    const src = KV.favicon(tab.host, state.settings.favicons !== false);
    return src ? 'site:' + tab.host : 'globe';
  }

  function createTabNode(id) {
    const node = document.createElement('div');
    node.className = 'tab';
    node.setAttribute('role', 'tab');
    node.draggable = true;
    node.dataset.id = String(id);
    const icon = document.createElement('span');
    icon.className = 'ticon';
    const label = document.createElement('span');
    label.className = 'label';
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'x';
    close.tabIndex = -1;
    close.appendChild(iconNode('close'));
    node.append(icon, label, close);
    return node;
  }

  function updateTabNode(node, tab, narrow) {
    const label = tabLabel(tab);
    node.classList.toggle('private', !!tab.private);
    node.classList.toggle('narrow', narrow);
    node.setAttribute('aria-selected', tab.id === state.active ? 'true' : 'false');
    node.title = label;
    node.querySelector('.label').textContent = label;
    node.querySelector('.x').setAttribute('aria-label', KV.t('tab.close'));
    const key = tabIconKey(tab);
    if (node.dataset.iconKey === key) return;
    node.dataset.iconKey = key;
    const box = node.querySelector('.ticon');
    box.textContent = '';
    if (key === 'spin') {
      const spinner = document.createElement('span');
      spinner.className = 'spinner';
      box.appendChild(spinner);
    } else if (key.startsWith('site:')) {
      box.appendChild(siteIcon(tab.host, 'globe'));
    } else {
      box.appendChild(iconNode(key));
    }
  }

  // Tab elements are kept per id and updated in place, so a state that arrives during a drag
  // or a hover does not replace the element under the pointer.
  const tabNodes = new Map();

  function renderTabs() {
    const tabs = state.tabs;
    const available = el.tabstrip.getBoundingClientRect().width - 140;
    const perTab = tabs.length ? available / tabs.length : 220;
    const narrow = perTab < 96;
    const seen = new Set();
    let previous = null;
    for (const tab of tabs) {
      let node = tabNodes.get(tab.id);
      if (!node) {
        node = createTabNode(tab.id);
        tabNodes.set(tab.id, node);
      }
      updateTabNode(node, tab, narrow);
      const expected = previous ? previous.nextSibling : el.tabs.firstChild;
      if (node !== expected) el.tabs.insertBefore(node, expected);
      previous = node;
      seen.add(tab.id);
    }
    for (const [id, node] of tabNodes) {
      if (seen.has(id)) continue;
      node.remove();
      tabNodes.delete(id);
    }
  }

  function setTitleKey(node, key) {
    node.dataset.i18nTitle = key;
    node.title = KV.t(key);
    node.setAttribute('aria-label', node.title);
  }

  // The buttons of the navigation bar and the field's text follow the active tab.
  function renderNav() {
    const tab = activeTab();
    if (omniFocused && !document.hasFocus()) {
      omniFocused = false;
      closeSuggest();
    }
    if (!omniFocused) el.omniInput.value = tab ? tab.url || '' : '';
    renderBadge(tab);
    renderStar(tab);
    renderZoomChip(tab);
    el.back.disabled = !(tab && tab.back);
    el.forward.disabled = !(tab && tab.forward);
    const stoppable = !!(tab && tab.loading && !tab.newtab);
    if (el.reload.dataset.mode !== String(stoppable)) {
      el.reload.dataset.mode = String(stoppable);
      setIcon(el.reload, stoppable ? 'stop' : 'reload');
    }
    setTitleKey(el.reload, stoppable ? 'nav.stop' : 'nav.reload');
  }

  // The badge tells private, secure and insecure pages apart; it is a search sign otherwise.
  function renderBadge(tab) {
    let kind = '';
    let icon = 'search';
    if (tab && tab.private) {
      kind = 'private';
      icon = 'mask';
    } else if (tab && !tab.newtab && tab.url) {
      kind = tab.secure ? 'secure' : 'insecure';
      icon = tab.secure ? 'lock' : 'unlock';
    }
    const badge = el.omniBadge;
    badge.classList.remove('private', 'secure', 'insecure');
    if (kind) badge.classList.add(kind);
    badge.classList.toggle('open', panel === 'site');
    if (badge.dataset.shown !== icon) {
      badge.dataset.shown = icon;
      setIcon(badge, icon);
    }
    if (tab && !tab.newtab) {
      badge.title = KV.t(tab.secure ? 'omnibox.secure' : 'omnibox.insecure');
      badge.setAttribute('aria-label', badge.title);
    } else {
      badge.removeAttribute('title');
      badge.removeAttribute('aria-label');
    }
    if (panel === 'site' && (!siteInfo || !tab || siteInfo.url !== tab.url)) requestSiteInfo();
  }

  function renderStar(tab) {
    el.omniStar.hidden = !isSiteTab(tab) || !!tab.private;
    const on = !!(tab && tab.bookmarked);
    el.omniStar.classList.toggle('on', on);
    setTitleKey(el.omniStar, on ? 'bookmark.remove' : 'bookmark.add');
  }

  // The chip shows a zoom that differs from the default and resets it when pressed.
  function renderZoomChip(tab) {
    const zoom = tab && Number.isFinite(tab.zoom) ? tab.zoom : 1;
    const setting = state.settings.default_zoom;
    const usual = Number.isFinite(setting) ? setting : 1;
    el.omniZoom.textContent = Math.round(zoom * 100) + '%';
    el.omniZoom.hidden = !tab || Math.abs(zoom - usual) < 0.001;
  }

  function renderBookmarksBar() {
    const show = !!state.barBookmarks;
    el.bookmarksBar.hidden = !show;
    const key = show ? JSON.stringify([state.bookmarks, state.settings.favicons !== false]) : '';
    if (key === bookmarksKey) return;
    bookmarksKey = key;
    el.bookmarksBar.textContent = '';
    if (!show) return;
    for (const bookmark of state.bookmarks) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'bm';
      button.dataset.url = String(bookmark.url || '');
      button.title = (bookmark.title || '') + '\n' + (bookmark.url || '');
      const title = document.createElement('span');
      title.textContent = bookmark.title || '';
      button.append(siteIcon(hostOf(bookmark.url), 'bookmarks'), title);
      el.bookmarksBar.appendChild(button);
    }
  }

  function renderDownloadsDot() {
    el.dlBadge.hidden = !downloads.some((item) => item && item.state === 'progress');
  }

  function renderUpdatePill() {
    const update = state.update;
    const ready = update.status === 'ready';
    el.updateBtn.hidden = !ready;
    if (ready) el.updateBtn.title = KV.t('update.ready', { v: update.version || '' });
  }

  // ---- Toast ----------------------------------------------------------------------------------

  function toast(key) {
    if (typeof key !== 'string') return;
    el.toast.textContent = KV.t(key);
    el.toast.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => el.toast.classList.remove('show'), TOAST_MS);
  }

  // ---- Tab strip interactions -----------------------------------------------------------------

  function tabIdOf(node) {
    return Number(node.dataset.id);
  }

  function indexOfTab(id) {
    return state.tabs.findIndex((tab) => tab.id === id);
  }

  function clearDropMarks() {
    for (const node of el.tabs.querySelectorAll('.drop-before, .dragging')) {
      node.classList.remove('drop-before', 'dragging');
    }
  }

  el.tabs.addEventListener('dragstart', (e) => {
    const node = e.target instanceof Element ? e.target.closest('.tab') : null;
    if (!node) return;
    dragId = tabIdOf(node);
    node.classList.add('dragging');
    if (e.dataTransfer) {
      e.dataTransfer.effectAllowed = 'move';
      e.dataTransfer.setData('text/plain', node.title);
    }
  });

  el.tabs.addEventListener('dragover', (e) => {
    const node = e.target instanceof Element ? e.target.closest('.tab') : null;
    if (dragId === null || !node) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    for (const other of el.tabs.querySelectorAll('.drop-before')) {
      if (other !== node) other.classList.remove('drop-before');
    }
    if (tabIdOf(node) !== dragId) node.classList.add('drop-before');
  });

  el.tabs.addEventListener('drop', (e) => {
    const node = e.target instanceof Element ? e.target.closest('.tab') : null;
    if (dragId === null || !node) return;
    e.preventDefault();
    const to = indexOfTab(tabIdOf(node));
    if (to >= 0) send({ t: 'move', id: dragId, to: to });
    clearDropMarks();
  });

  el.tabs.addEventListener('dragend', () => {
    dragId = null;
    clearDropMarks();
  });

  // ---- Context menu ---------------------------------------------------------------------------

  const CONTEXT_ITEMS = [
    ['duplicate', 'plus', 'tab.duplicate'],
    ['bookmark', 'star', 'bookmark.add'],
    null,
    ['closeOthers', 'close', 'tab.closeOthers'],
    ['close', 'close', 'tab.close']
  ];

  function showContext(id, x, y) {
    const menu = el.context;
    menu.textContent = '';
    for (const item of CONTEXT_ITEMS) {
      if (!item) {
        const line = document.createElement('div');
        line.className = 'sep';
        line.setAttribute('role', 'separator');
        menu.appendChild(line);
        continue;
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'item';
      button.setAttribute('role', 'menuitem');
      button.dataset.cmd = item[0];
      button.dataset.id = String(id);
      const text = document.createElement('span');
      text.textContent = KV.t(item[2]);
      button.append(iconNode(item[1]), text);
      menu.appendChild(button);
    }
    menu.style.left = Math.max(0, Math.min(x, window.innerWidth - 240)) + 'px';
    menu.style.top = y + 'px';
    menu.hidden = false;
    syncOverlay(true);
  }

  function closeContext() {
    if (el.context.hidden) return false;
    el.context.hidden = true;
    el.context.textContent = '';
    syncOverlay(false);
    return true;
  }

  function chooseContext(button) {
    const cmd = button.dataset.cmd;
    const id = Number(button.dataset.id);
    closeContext();
    if (cmd === 'bookmark') {
      send({ t: 'activate', id: id });
      send({ t: 'key', a: 'bookmark' });
    } else {
      send({ t: cmd, id: id });
    }
  }

  document.addEventListener('contextmenu', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (target && target.closest('input, textarea, select, [contenteditable="true"]')) return;
    e.preventDefault();
    const tab = target && target.closest('.tab');
    if (tab) showContext(tabIdOf(tab), e.clientX, e.clientY);
  });

  el.backdrop.addEventListener('mousedown', () => {
    if (!closeContext()) closePanel();
  });

  // ---- Links ----------------------------------------------------------------------------------

  function openLink(url, e, middle) {
    const newTab = !!(e.ctrlKey || e.metaKey || middle);
    send({ t: 'open', url: url, newTab: newTab, background: newTab && !e.shiftKey });
  }

  // ---- Drawer panels --------------------------------------------------------------------------

  const PANEL_TITLES = {
    menu: 'menu.title', history: 'history.title', bookmarks: 'bookmarks.title',
    downloads: 'downloads.title', extensions: 'extensions.title', site: 'site.title'
  };

  function isExtensionPanel(name) {
    return typeof name === 'string' && name.startsWith('ext:');
  }

  function extensionName(slug) {
    const installed = (exts.installed || []).find((e) => e && e.slug === slug);
    const listed = (exts.catalog || []).find((e) => e && e.slug === slug);
    return (installed && installed.name) || (listed && listed.name) || slug;
  }

  function openPanel(name, url) {
    if (panel === name && !url) {
      closePanel();
      return;
    }
    closeSuggest();
    if (isExtensionPanel(panel) && panel !== name) send({ t: 'extClose' });
    panel = name;
    el.drawer.hidden = false;
    drawPanel();
    syncOverlay(true);
    if (name === 'history') {
      send({ t: 'history', q: '' });
    } else if (name === 'extensions') {
      if (exts.status === 'idle' || exts.status === 'error') send({ t: 'extCatalog' });
    } else if (isExtensionPanel(name)) {
      const top = Math.round(el.drawerBody.getBoundingClientRect().top);
      send({ t: 'extOpen', slug: name.slice(4), url: url || '', top: top });
      return;
    }
    setTimeout(() => {
      const field = el.drawerBody.querySelector('input');
      if (field && panel === name) field.focus();
    }, 30);
  }

  function closePanel() {
    if (!panel) return false;
    if (isExtensionPanel(panel)) send({ t: 'extClose' });
    panel = null;
    el.drawer.hidden = true;
    el.drawerBody.textContent = '';
    syncOverlay(false);
    return true;
  }

  function drawPanel() {
    if (!panel) return;
    el.drawerTitle.textContent = isExtensionPanel(panel)
      ? extensionName(panel.slice(4)) : KV.t(PANEL_TITLES[panel] || '');
    const draw = PANEL_VIEWS[panel];
    el.drawerBody.textContent = '';
    if (draw) draw(el.drawerBody);
  }

  // The menu panel: action buttons with their shortcuts.
  function menuItem(action, icon, key, shortcut) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'mi';
    button.dataset.action = action;
    const text = document.createElement('span');
    text.className = 'mi-text';
    text.textContent = KV.t(key);
    button.append(iconNode(icon), text);
    if (shortcut) {
      const kbd = document.createElement('kbd');
      kbd.textContent = shortcut;
      button.appendChild(kbd);
    }
    return button;
  }

  function menuSeparator() {
    const line = document.createElement('div');
    line.className = 'msep';
    line.setAttribute('role', 'separator');
    return line;
  }

  function zoomRow() {
    const tab = activeTab();
    const row = document.createElement('div');
    row.className = 'mzoom';
    const text = document.createElement('span');
    text.className = 'mi-text';
    text.textContent = KV.t('menu.zoom');
    const value = document.createElement('span');
    value.className = 'zoom-value';
    const zoom = tab && typeof tab.zoom === 'number' ? tab.zoom : 1;
    value.textContent = Math.round(zoom * 100) + '%';
    const button = (action, icon, titleKey) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'tool small';
      b.dataset.action = action;
      if (titleKey) setTitleKey(b, titleKey);
      b.appendChild(iconNode(icon));
      return b;
    };
    row.append(iconNode('search'), text, button('zoomOut', 'zoomOut'), value,
               button('zoomIn', 'zoomIn'), button('fullscreen', 'fullscreen', 'menu.fullscreen'));
    return row;
  }

  function drawMenu(body) {
    const reopen = menuItem('reopen', 'reopen', 'menu.reopen', 'Ctrl+Shift+T');
    reopen.disabled = !state.closed;
    const barKey = state.settings.bookmarks_bar ? 'menu.hideBookmarksBar' : 'menu.showBookmarksBar';
    body.append(
      menuItem('newTab', 'plus', 'menu.newTab', 'Ctrl+T'),
      menuItem('newPrivate', 'mask', 'menu.newPrivate', 'Ctrl+Shift+N'),
      reopen,
      menuSeparator(), zoomRow(),
      menuItem('find', 'find', 'menu.find', 'Ctrl+F'),
      menuItem('print', 'print', 'menu.print', 'Ctrl+P'),
      menuSeparator(),
      menuItem('history', 'history', 'menu.history', 'Ctrl+H'),
      menuItem('bookmarks', 'bookmarks', 'menu.bookmarks', 'Ctrl+Shift+O'),
      menuItem('downloads', 'download', 'menu.downloads', 'Ctrl+J'),
      menuItem('bookmarksBar', 'star', barKey, 'Ctrl+Shift+B'),
      menuSeparator(),
      menuItem('devtools', 'code', 'menu.devtools', 'F12'),
      menuItem('settings', 'settings', 'menu.settings', 'Ctrl+,'));
  }

  // Panel bodies by name; panels without a body show their head only.
  const PANEL_VIEWS = { menu: drawMenu };

  // ---- Address field --------------------------------------------------------------------------

  const SUGGEST_DELAY_MS = 90;
  const MAX_SUGGESTIONS = 10;
  const SUGGEST_TOP = 84;
  const SUGGEST_TOP_FULLSCREEN = 8;
  const SUGGEST_MAX_WIDTH = 760;

  // Address-like text: a scheme, localhost with an optional port, or dotted labels ending in a
  // label of at least two letters, with an optional port and path. Anything else is a search.
  function looksLikeUrl(text) {
    const s = String(text).trim();
    if (!s || /\s/.test(s)) return false;
    if (/^[a-z]+:\/\//i.test(s)) return true;
    if (/^localhost(:\d+)?(\/|$)/i.test(s)) return true;
    return /^[\p{L}\p{N}_-]+(\.[\p{L}\p{N}_-]+)*\.\p{L}{2,}(:\d+)?(\/.*)?$/u.test(s);
  }

  // The rows of the box: what was typed, then local items, then remote phrases, each shown once.
  function buildSuggestions() {
    const q = suggest.q.trim();
    if (!q) return [];
    const rows = [looksLikeUrl(q) ? { kind: 'go', text: q } : { kind: 'search', text: q }];
    const seen = new Set([q.toLowerCase()]);
    for (const item of suggest.local) {
      if (seen.has(item.url)) continue;
      seen.add(item.url);
      rows.push({ kind: item.kind, url: item.url, title: item.title || hostOf(item.url) || item.url });
    }
    for (const phrase of suggest.remote) {
      const key = phrase.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      rows.push({ kind: 'search', text: phrase });
    }
    return rows.slice(0, MAX_SUGGESTIONS);
  }

  // Local items as the host sends them; anything else in the list is dropped.
  function localItems(list) {
    return list.filter((item) => item && typeof item.url === 'string' && item.url &&
                                 (item.kind === 'bookmark' || item.kind === 'history'))
      .map((item) => ({ kind: item.kind, url: item.url,
                        title: typeof item.title === 'string' ? item.title : '' }));
  }

  function shortAddress(url) {
    return url.replace(/^https?:\/\//, '').replace(/^www\./, '');
  }

  function suggestionText(className, text) {
    const span = document.createElement('span');
    span.className = className;
    span.textContent = text;
    return span;
  }

  function suggestionNode(row, index) {
    const li = document.createElement('li');
    li.className = 'srow';
    li.id = 'suggest-opt-' + index;
    li.setAttribute('role', 'option');
    li.dataset.index = String(index);
    if (row.kind === 'search') {
      li.append(iconNode('search'), suggestionText('s-title', row.text));
      if (index === 0) li.appendChild(suggestionText('s-note', KV.t('omnibox.searchDdg')));
    } else if (row.kind === 'go') {
      li.append(iconNode('arrow'), suggestionText('s-title', row.text),
                suggestionText('s-note', KV.t('omnibox.goTo')));
    } else {
      const icon = document.createElement('span');
      icon.className = 'ticon';
      icon.appendChild(siteIcon(hostOf(row.url), row.kind === 'bookmark' ? 'star' : 'history'));
      li.append(icon, suggestionText('s-title', row.title), suggestionText('s-note', shortAddress(row.url)),
                suggestionText('s-kind', KV.t('kind.' + row.kind)));
    }
    return li;
  }

  function markSelected() {
    const rows = el.suggestList.children;
    for (let i = 0; i < rows.length; i++) {
      rows[i].setAttribute('aria-selected', i === suggest.selected ? 'true' : 'false');
    }
    el.omniInput.setAttribute('aria-activedescendant', rows.length ? 'suggest-opt-' + suggest.selected : '');
  }

  function renderSuggestions() {
    suggest.items = buildSuggestions();
    if (!suggest.items.length) {
      el.suggest.hidden = true;
      el.omniInput.setAttribute('aria-expanded', 'false');
      syncOverlay(true);
      return;
    }
    suggest.selected = Math.min(suggest.selected, suggest.items.length - 1);
    el.suggestList.textContent = '';
    suggest.items.forEach((row, index) => el.suggestList.appendChild(suggestionNode(row, index)));
    markSelected();
    el.suggestFoot.textContent = '';
    el.suggestFoot.append(iconNode('duck'), suggestionText('', KV.t('omnibox.powered')));
    const width = Math.min(SUGGEST_MAX_WIDTH, window.innerWidth - 40);
    el.suggest.style.top = (state.fullscreen ? SUGGEST_TOP_FULLSCREEN : SUGGEST_TOP) + 'px';
    el.suggest.style.width = width + 'px';
    el.suggest.style.left = Math.round((window.innerWidth - width) / 2) + 'px';
    el.suggest.hidden = false;
    el.omniInput.setAttribute('aria-expanded', 'true');
    syncOverlay(true);
  }

  function closeSuggest() {
    if (el.suggest.hidden) return false;
    el.suggest.hidden = true;
    el.omniInput.setAttribute('aria-expanded', 'false');
    syncOverlay(true);
    return true;
  }

  // Answers belong to one visit of the field: phrases for an earlier text must not come back
  // under the next one before its own answer arrives.
  function forgetSuggestions() {
    clearTimeout(suggestTimer);
    suggest.local = [];
    suggest.remote = [];
  }

  // Escape's address-field layer: the box goes, the field shows the tab's address again.
  function leaveOmnibox() {
    const focused = document.activeElement === el.omniInput;
    if (el.suggest.hidden && !focused) return false;
    el.suggest.hidden = true;
    el.omniInput.setAttribute('aria-expanded', 'false');
    forgetSuggestions();
    const tab = activeTab();
    el.omniInput.value = tab ? tab.url || '' : '';
    omniFocused = false;
    el.omniInput.blur();
    syncOverlay(false);
    return true;
  }

  function chooseSuggestion(row, e) {
    const newTab = !!(e && (e.altKey || e.ctrlKey || e.metaKey));
    leaveOmnibox();
    if (row.url) send({ t: 'open', url: row.url, newTab: newTab });
    else send({ t: 'go', input: row.text, newTab: newTab });
  }

  function suggestionAt(node) {
    return suggest.items[Number(node.dataset.index)] || null;
  }

  function onOmniInput() {
    const text = el.omniInput.value;
    suggest.q = text;
    suggest.selected = 0;
    clearTimeout(suggestTimer);
    if (!text.trim()) {
      suggest.local = [];
      suggest.remote = [];
      closeSuggest();
      return;
    }
    const needle = text.toLowerCase();
    suggest.local = suggest.local.filter((item) => (item.title + item.url).toLowerCase().includes(needle));
    renderSuggestions();
    // One request per pause in typing; its number lets the page drop answers to older ones.
    suggestTimer = setTimeout(() => {
      suggest.seq += 1;
      send({ t: 'suggest', q: text, seq: suggest.seq });
    }, SUGGEST_DELAY_MS);
  }

  function moveSelection(step) {
    const count = suggest.items.length;
    suggest.selected = (suggest.selected + step + count) % count;
    const row = suggest.items[suggest.selected];
    el.omniInput.value = row.url || row.text;
    markSelected();
  }

  // Enter: the highlighted row when the field still shows it, else the typed text as is.
  function submitOmnibox(e) {
    const input = el.omniInput.value.trim();
    if (!input) return;
    const row = el.suggest.hidden ? null : suggest.items[suggest.selected];
    if (row && (row.url || row.text) === input) {
      chooseSuggestion(row, e);
      return;
    }
    leaveOmnibox();
    send({ t: 'go', input: input, newTab: false });
  }

  // Host "suggest": the local and the remote answer to one request come separately, each
  // merging with the other's last value; answers to older requests or after the field lost its
  // focus are dropped.
  function receiveSuggestions(msg) {
    if (msg.seq !== suggest.seq || !omniFocused) return;
    if (Array.isArray(msg.local)) suggest.local = localItems(msg.local);
    if (Array.isArray(msg.remote)) suggest.remote = msg.remote.filter((p) => typeof p === 'string');
    renderSuggestions();
  }

  el.omniInput.addEventListener('focus', () => {
    omniFocused = true;
    requestAnimationFrame(() => el.omniInput.select());
  });

  el.omniInput.addEventListener('blur', () => {
    omniFocused = false;
    setTimeout(() => {
      if (document.activeElement === el.omniInput) return;
      forgetSuggestions();
      closeSuggest();
      renderNav();
    }, 150);
  });

  el.omniInput.addEventListener('input', onOmniInput);

  el.omniInput.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    const rowsShown = !el.suggest.hidden && suggest.items.length > 0;
    if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && rowsShown) {
      e.preventDefault();
      moveSelection(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      leaveOmnibox();
    } else if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      const input = el.omniInput.value;
      leaveOmnibox();
      send({ t: 'go', input: input, newTab: true });
    } else if (e.key === 'Enter') {
      // Handled here rather than by the form's own submission so the modifiers are known.
      e.preventDefault();
      submitOmnibox(e);
    }
  });

  el.omnibox.addEventListener('submit', (e) => {
    e.preventDefault();
    submitOmnibox(null);
  });

  // A press on a row must not take the focus from the field before the click chooses it.
  el.suggest.addEventListener('mousedown', (e) => e.preventDefault());

  // ---- Navigation bar controls ----------------------------------------------------------------

  function isSiteTab(tab) {
    return !!(tab && !tab.newtab && typeof tab.url === 'string' &&
              (tab.url.startsWith('http:') || tab.url.startsWith('https:')));
  }

  el.omniStar.addEventListener('click', () => {
    const tab = activeTab();
    sendKey('bookmark');
    if (tab && !tab.bookmarked) toast('toast.bookmarked');
  });
  el.omniZoom.addEventListener('click', () => send({ t: 'zoom', dir: 0 }));
  el.omniBadge.addEventListener('click', () => {
    if (panel === 'site') {
      closePanel();
    } else if (isSiteTab(activeTab())) {
      openPanel('site');
      requestSiteInfo();
    }
    renderBadge(activeTab());
  });

  // The site panel's data: requested for the active site tab, answered by the host's "siteInfo".
  // Only https addresses have a certificate to wait for.
  function requestSiteInfo() {
    const tab = activeTab();
    if (!isSiteTab(tab)) {
      siteInfo = null;
      closePanel();
      return;
    }
    const loading = tab.url.startsWith('https:');
    siteInfo = { url: tab.url, loading: loading };
    if (loading) send({ t: 'siteInfo', url: tab.url });
    if (panel === 'site') drawPanel();
  }

  // Host "siteInfo": kept only for the address the panel asked about.
  function receiveSiteInfo(msg) {
    if (!siteInfo || msg.url !== siteInfo.url) return;
    siteInfo = Object.assign({}, msg, { url: siteInfo.url, loading: false });
    delete siteInfo.t;
    if (panel === 'site') drawPanel();
  }

  // ---- Find bar -------------------------------------------------------------------------------

  const FIND_DELAY_MS = 120;

  function findBarShown() {
    return !el.findbar.hidden;
  }

  function openFind() {
    el.findbar.hidden = false;
    el.findInput.focus();
    el.findInput.select();
    if (el.findInput.value) runFind(false);
  }

  // The same text again moves through the matches; a new text starts from the first.
  function runFind(back) {
    clearTimeout(findTimer);
    const q = el.findInput.value;
    if (q !== lastFind) {
      findDirection = 0;
      findIndex = 0;
    } else {
      findDirection = back ? -1 : 1;
    }
    lastFind = q;
    send({ t: 'find', q: q, back: !!back });
  }

  function closeFind() {
    if (!findBarShown()) return false;
    clearTimeout(findTimer);
    el.findbar.hidden = true;
    el.findStatus.textContent = '';
    el.findStatus.classList.remove('none');
    // The host clears the selection, so the next search starts again from the first match.
    lastFind = null;
    findIndex = 0;
    send({ t: 'findClose' });
    return true;
  }

  function findNextOrOpen(back) {
    if (findBarShown()) runFind(back);
    else openFind();
  }

  function renderFindStatus(found, total) {
    const empty = !el.findInput.value;
    el.findStatus.textContent = empty ? ''
      : found ? Math.min(findIndex, total) + '/' + total : KV.t('find.none');
    el.findStatus.classList.toggle('none', !empty && !found);
  }

  // Host "found": moves the shown position the way the last step went.
  function receiveFound(msg) {
    if (!findBarShown()) return;
    const found = msg.found === true;
    const total = Number.isInteger(msg.total) && msg.total > 0 ? msg.total : 0;
    if (!found || total === 0) findIndex = 0;
    else if (findDirection < 0) findIndex = findIndex <= 1 ? total : findIndex - 1;
    else if (findDirection > 0) findIndex = findIndex >= total ? 1 : findIndex + 1;
    else findIndex = 1;
    renderFindStatus(found, total);
  }

  el.findInput.addEventListener('input', () => {
    clearTimeout(findTimer);
    findTimer = setTimeout(() => runFind(false), FIND_DELAY_MS);
  });

  el.findInput.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      runFind(e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeFind();
    }
  });

  // The buttons keep the focus in the field, so typing can go on after a step.
  for (const button of [el.findPrev, el.findNext, el.findClose]) {
    button.addEventListener('mousedown', (e) => e.preventDefault());
  }
  el.findPrev.addEventListener('click', () => runFind(true));
  el.findNext.addEventListener('click', () => runFind(false));
  el.findClose.addEventListener('click', () => closeFind());

  // ---- Actions --------------------------------------------------------------------------------

  function closeSettings() {
    if (el.settings.hidden) return false;
    el.settings.hidden = true;
    syncOverlay(false);
    return true;
  }

  // One press closes one layer, the innermost first.
  function escapeLayer() {
    if (onboarding) return;
    if (closeContext() || closeSettings() || closePanel() || leaveOmnibox() || closeFind()) return;
    if (state.fullscreen) send({ t: 'key', a: 'fullscreen' });
  }

  // The first-run pages are not part of this page yet; the host covered the window for them,
  // so tell it what the page really shows and the active tab stays in view.
  function startOnboarding() {
    send({ t: 'overlay', mode: overlay, keepFocus: false });
  }

  function sendKey(action) {
    send({ t: 'key', a: action });
  }

  function closePanelThenKey(action) {
    closePanel();
    sendKey(action);
  }

  const ACTIONS = {
    focusOmnibox() {
      if (onboarding) return;
      el.omniInput.focus();
      el.omniInput.select();
    },
    find: () => openFind(),
    findNext: () => findNextOrOpen(false),
    findPrev: () => findNextOrOpen(true),
    history: () => openPanel('history'),
    bookmarks: () => openPanel('bookmarks'),
    downloads: () => openPanel('downloads'),
    menu: () => openPanel('menu'),
    closeSettings: () => closeSettings(),
    onboarding: () => startOnboarding(),
    escape: () => escapeLayer(),
    restart: () => send({ t: 'restart' }),
    updateCheck: () => send({ t: 'updateCheck' }),
    updateInstall: () => send({ t: 'updateInstall' }),
    updateDownload() {
      closeSettings();
      send({ t: 'updateDownload' });
    },
    downloadsFolder: () => send({ t: 'downloadsFolder' }),
    downloadsClear: () => send({ t: 'downloadsClear' }),
    newTab: () => closePanelThenKey('newTab'),
    newPrivate: () => closePanelThenKey('newPrivate'),
    reopen: () => closePanelThenKey('reopen'),
    print: () => closePanelThenKey('print'),
    devtools: () => closePanelThenKey('devtools'),
    fullscreen: () => closePanelThenKey('fullscreen'),
    zoomIn: () => sendKey('zoomIn'),
    zoomOut: () => sendKey('zoomOut'),
    bookmarksBar: () => sendKey('bookmarksBar')
  };

  function handleAction(action) {
    if (Object.prototype.hasOwnProperty.call(ACTIONS, action)) ACTIONS[action]();
  }

  // ---- Keyboard -------------------------------------------------------------------------------

  const PAGE_ACTIONS = new Set(['focusOmnibox', 'find', 'findNext', 'findPrev', 'history',
                                'bookmarks', 'downloads', 'settings', 'escape']);

  function chordOf(e) {
    let prefix = '';
    if (e.ctrlKey || e.metaKey) prefix += 'c';
    if (e.shiftKey) prefix += 's';
    if (e.altKey) prefix += 'a';
    const key = String(e.key).toLowerCase();
    return prefix ? prefix + ':' + key : key;
  }

  function shortcutAction(chord) {
    const table = window.KV_KEYS;
    if (!table || !Object.prototype.hasOwnProperty.call(table, chord)) return null;
    return typeof table[chord] === 'string' ? table[chord] : null;
  }

  function isOtherField(node) {
    return node instanceof Element && node !== el.omniInput &&
      (node.matches('input, select, textarea') || node.isContentEditable);
  }

  document.addEventListener('keydown', (e) => {
    const action = shortcutAction(chordOf(e));
    if (!action) return;
    const inField = isOtherField(e.target);
    if (inField && (action === 'back' || action === 'forward')) return;
    if (action === 'escape') {
      // Escape keeps its default and runs once, here, whatever the page-side list says.
      if (!inField || el.settings.contains(e.target) || el.drawer.contains(e.target)) {
        handleAction('escape');
      }
      return;
    }
    if (onboarding) return;
    e.preventDefault();
    if (PAGE_ACTIONS.has(action)) handleAction(action);
    else sendKey(action);
  }, true);

  // ---- Clicks ---------------------------------------------------------------------------------

  // The nearest actionable element under the pointer decides, in this order.
  const CLICK_ROUTES = [
    ['.tab .x', (node) => send({ t: 'close', id: tabIdOf(node.closest('.tab')) })],
    ['.tab', (node) => send({ t: 'activate', id: tabIdOf(node) })],
    ['#context [data-cmd]', (node) => chooseContext(node)],
    ['#suggest-list .srow', (node, e) => {
      const row = suggestionAt(node);
      if (row) chooseSuggestion(row, e);
    }],
    ['.bm', (node, e) => openLink(node.dataset.url, e, false)],
    ['.row[data-url]', (node, e) => {
      closePanel();
      openLink(node.dataset.url, e, false);
    }],
    ['[data-action]', (node) => {
      if (!node.disabled) handleAction(node.dataset.action);
    }]
  ];

  document.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    if (!target) return;
    if (!el.context.hidden && !el.context.contains(target)) closeContext();
    for (const [selector, run] of CLICK_ROUTES) {
      const node = target.closest(selector);
      if (node) {
        run(node, e);
        return;
      }
    }
  });

  // Middle clicks: close a tab, open a bookmark in a new tab.
  document.addEventListener('mousedown', (e) => {
    if (e.button === 1 && e.target instanceof Element && e.target.closest('.tab, .bm')) {
      e.preventDefault();
    }
  });

  document.addEventListener('auxclick', (e) => {
    if (e.button !== 1 || !(e.target instanceof Element)) return;
    const tab = e.target.closest('.tab');
    if (tab) {
      send({ t: 'close', id: tabIdOf(tab) });
      return;
    }
    const bookmark = e.target.closest('.bm');
    if (bookmark) openLink(bookmark.dataset.url, e, true);
  });

  el.newTab.addEventListener('click', () => send({ t: 'newTab' }));
  el.fill.addEventListener('dblclick', () => send({ t: 'newTab' }));
  el.back.addEventListener('click', () => sendKey('back'));
  el.forward.addEventListener('click', () => sendKey('forward'));
  el.home.addEventListener('click', () => sendKey('home'));
  el.reload.addEventListener('click', () => {
    const tab = activeTab();
    sendKey(tab && tab.loading && !tab.newtab ? 'stop' : 'reload');
  });
  el.updateBtn.addEventListener('click', () => send({ t: 'restart' }));
  el.openExtensions.addEventListener('click', () => openPanel('extensions'));
  el.openDownloads.addEventListener('click', () => openPanel('downloads'));
  el.openBookmarks.addEventListener('click', () => openPanel('bookmarks'));
  el.openHistory.addEventListener('click', () => openPanel('history'));
  el.openMenu.addEventListener('click', () => openPanel('menu'));
  el.drawerClose.addEventListener('click', () => closePanel());

  // ---- Host messages --------------------------------------------------------------------------

  const RECEIVERS = {
    state(msg) {
      state = normaliseState(msg);
      if (onboarding) return;
      render();
    },
    action: (msg) => handleAction(msg.a),
    toast: (msg) => toast(msg.key),
    onboarding: () => startOnboarding(),
    snapshot(msg) {
      if (overlay !== 'float') return;
      if (typeof msg.src === 'string' && msg.src.startsWith('data:image/')) {
        el.shot.src = msg.src;
        const width = Number(msg.width);
        el.shot.style.width = Number.isFinite(width) && width > 0 ? width + 'px' : '';
        el.shot.hidden = false;
      }
      root.classList.remove('floating');
    },
    downloads(msg) {
      downloads = Array.isArray(msg.items) ? msg.items : [];
      renderDownloadsDot();
      if (panel === 'downloads') drawPanel();
    },
    history(msg) {
      history = Array.isArray(msg.items) ? msg.items : [];
      if (panel === 'history') drawPanel();
    },
    historyChanged() {
      if (panel !== 'history') return;
      const field = el.drawerBody.querySelector('input');
      send({ t: 'history', q: field ? field.value : '' });
    },
    extensions(msg) {
      exts = msg;
      el.openExtensions.hidden = !msg.supported;
      if (panel === 'extensions') drawPanel();
    },
    suggest: (msg) => receiveSuggestions(msg),
    found: (msg) => receiveFound(msg),
    siteInfo: (msg) => receiveSiteInfo(msg),
    extPopout: (msg) => openPanel('ext:' + msg.slug, msg.url),
    extPopoutClose() {
      if (isExtensionPanel(panel)) closePanel();
    }
  };

  window.kv = {
    recv(msg) {
      if (!msg || typeof msg !== 'object') return;
      if (Object.prototype.hasOwnProperty.call(RECEIVERS, msg.t)) RECEIVERS[msg.t](msg);
    }
  };

  window.addEventListener('resize', () => renderTabs());
  if (window.matchMedia) {
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      if (!onboarding) render();
    });
  }

  hydrateIcons();
  KV.translate();
  send({ t: 'ready' });
})();
