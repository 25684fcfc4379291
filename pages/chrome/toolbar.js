  // ---- Navigation bar -------------------------------------------------------------------------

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

  function renderDownloadsDot() {
    el.dlBadge.hidden = !downloads.some((item) => item && item.state === 'progress');
  }

  function renderUpdatePill() {
    const update = state.update;
    const ready = update.status === 'ready';
    el.updateBtn.hidden = !ready;
    if (ready) el.updateBtn.title = KV.t('update.ready', { v: update.version || '' });
  }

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
