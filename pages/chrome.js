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
    updateBtn: $('update-btn'), openExtensions: $('open-extensions'),
    openDownloads: $('open-downloads'), dlBadge: $('dl-badge'),
    openBookmarks: $('open-bookmarks'), openHistory: $('open-history'), openMenu: $('open-menu'),
    bookmarksBar: $('bookmarks-bar'),
    layer: $('layer'), backdrop: $('backdrop'), shot: $('shot'), suggest: $('suggest'),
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
    if (omniFocused && !document.hasFocus()) omniFocused = false;
    if (!omniFocused) el.omniInput.value = tab ? tab.url || '' : '';
    el.back.disabled = !(tab && tab.back);
    el.forward.disabled = !(tab && tab.forward);
    const stoppable = !!(tab && tab.loading && !tab.newtab);
    if (el.reload.dataset.mode !== String(stoppable)) {
      el.reload.dataset.mode = String(stoppable);
      setIcon(el.reload, stoppable ? 'stop' : 'reload');
    }
    setTitleKey(el.reload, stoppable ? 'nav.stop' : 'nav.reload');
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

  function closeSuggest() {
    if (el.suggest.hidden) return false;
    el.suggest.hidden = true;
    syncOverlay(true);
    return true;
  }

  // Escape's address-field layer: the box goes, the field shows the tab's address again.
  function leaveOmnibox() {
    const focused = document.activeElement === el.omniInput;
    if (el.suggest.hidden && !focused) return false;
    el.suggest.hidden = true;
    const tab = activeTab();
    el.omniInput.value = tab ? tab.url || '' : '';
    omniFocused = false;
    el.omniInput.blur();
    syncOverlay(false);
    return true;
  }

  el.omniInput.addEventListener('focus', () => {
    omniFocused = true;
    requestAnimationFrame(() => el.omniInput.select());
  });

  el.omniInput.addEventListener('blur', () => {
    omniFocused = false;
    setTimeout(() => {
      if (document.activeElement !== el.omniInput) renderNav();
    }, 150);
  });

  el.omniInput.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') e.preventDefault();
    if (e.key !== 'Enter' || !e.altKey) return;
    e.preventDefault();
    const input = el.omniInput.value;
    leaveOmnibox();
    send({ t: 'go', input: input, newTab: true });
  });

  el.omnibox.addEventListener('submit', (e) => {
    e.preventDefault();
    const input = el.omniInput.value.trim();
    if (!input) return;
    leaveOmnibox();
    send({ t: 'go', input: input, newTab: false });
  });

  // ---- Actions --------------------------------------------------------------------------------

  function findBarShown() {
    return !el.findbar.hidden;
  }

  function closeFind() {
    if (!findBarShown()) return false;
    el.findbar.hidden = true;
    send({ t: 'findClose' });
    return true;
  }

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
