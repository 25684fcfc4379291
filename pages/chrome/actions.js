  // ---- Actions --------------------------------------------------------------------------------

  // One press closes one layer, the innermost first.
  function escapeLayer() {
    if (onboarding || finishAsk(null)) return;
    if (closeContext() || closeSettings() || closePanel() || leaveOmnibox() || closeFind()) return;
    if (state.fullscreen) send({ t: 'key', a: 'fullscreen' });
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
    settings: () => openSettings(),
    closeSettings: () => closeSettings(),
    clearData: () => clearData(),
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
