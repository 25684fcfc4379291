  // ---- Drawer panels --------------------------------------------------------------------------

  // Panel bodies by name, filled in by each panel's file; panels without a body show their
  // head only.
  const PANEL_VIEWS = Object.create(null);
  // Commands of the buttons inside panel rows (data-row-cmd), given the row's key (data-key).
  const ROW_COMMANDS = Object.create(null);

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
    // Asked for over the settings page (a shortcut, an extension's popup), the panel shows
    // instead of the page, not hidden behind it.
    if (settingsShown()) hideSettings();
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
    // The panel's field takes the keyboard once drawn, unless the user moved it meanwhile.
    const before = document.activeElement;
    setTimeout(() => {
      const field = el.drawerBody.querySelector('input');
      if (field && panel === name && document.activeElement === before) field.focus();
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
    // An extension's name is its own text: it takes its own direction.
    if (isExtensionPanel(panel)) el.drawerTitle.dir = 'auto';
    else el.drawerTitle.removeAttribute('dir');
    // Each view empties what it redraws itself, so a kept tool row keeps its text and focus.
    const draw = PANEL_VIEWS[isExtensionPanel(panel) ? 'ext:' : panel];
    if (draw) draw(el.drawerBody);
    else el.drawerBody.textContent = '';
  }
