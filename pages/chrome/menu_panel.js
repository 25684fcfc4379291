  // ---- Menu panel -----------------------------------------------------------------------------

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
    body.textContent = '';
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

  PANEL_VIEWS.menu = drawMenu;
