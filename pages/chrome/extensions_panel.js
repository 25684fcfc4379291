  // ---- Extensions panel ---------------------------------------------------------------------

  // Catalog entries are unsigned apart from their slug, version and digest: every other member
  // is shown as text, and only an inline PNG is used as an icon.
  function extensionIcon(entry) {
    const icon = entry && entry.icon;
    if (typeof icon !== 'string' || !icon.startsWith('data:image/png;base64,')) {
      return iconNode('puzzle');
    }
    const img = make('img', 'ext-icon');
    img.alt = '';
    img.addEventListener('error', () => img.replaceWith(iconNode('puzzle')), { once: true });
    img.src = icon;
    return img;
  }

  function extensionSummary(entry) {
    const summary = entry && entry.summary && typeof entry.summary === 'object' ? entry.summary : {};
    const own = Object.prototype.hasOwnProperty;
    if (own.call(summary, KV.lang) && typeof summary[KV.lang] === 'string') return summary[KV.lang];
    if (own.call(summary, 'en') && typeof summary.en === 'string') return summary.en;
    return '';
  }

  function extensionLists() {
    const installed = Array.isArray(exts.installed) ? exts.installed.filter((e) => e && typeof e.slug === 'string') : [];
    const catalog = Array.isArray(exts.catalog) ? exts.catalog.filter((e) => e && typeof e.slug === 'string') : [];
    return { installed, catalog };
  }

  // The slugs of the panel: installed ones in their order, then catalog ones, each once.
  function extensionSlugs(lists) {
    const slugs = [];
    for (const entry of lists.installed.concat(lists.catalog)) {
      if (!slugs.includes(entry.slug)) slugs.push(entry.slug);
    }
    return slugs;
  }

  function extensionStatusState() {
    if (exts.status === 'error') {
      const box = emptyState('puzzle', 'extensions.unavailable');
      const retry = pillButton('btn ghost small', 'reload', KV.t('extensions.retry'));
      retry.dataset.rowCmd = 'extCatalog';
      retry.dataset.key = '';
      box.appendChild(retry);
      return box;
    }
    return emptyState('puzzle', exts.status === 'ready' ? 'extensions.empty' : 'extensions.loading');
  }

  function extensionActions(slug, installed, listed) {
    const actions = make('div', 'ext-actions');
    const busy = Array.isArray(exts.busy) && exts.busy.includes(slug);
    if (busy) {
      actions.appendChild(make('span', 'ext-working',
                               KV.t(installed ? 'extensions.working' : 'extensions.installing')));
    } else if (installed) {
      if (installed.openable && exts.supported === true) {
        const open = pillButton('btn small', '', KV.t(installed.ready ? 'extensions.open' : 'extensions.starting'));
        open.disabled = !installed.ready;
        open.dataset.rowCmd = 'extOpen';
        open.dataset.key = slug;
        actions.appendChild(open);
      }
      actions.appendChild(rowButton('extRemove', slug, 'trash', 'extensions.remove'));
    } else if (listed) {
      const install = pillButton('btn small', '', KV.t('extensions.install'));
      install.dataset.rowCmd = 'extInstall';
      install.dataset.key = slug;
      actions.appendChild(install);
    }
    return actions;
  }

  function extensionRow(slug, lists) {
    const installed = lists.installed.find((e) => e.slug === slug);
    const listed = lists.catalog.find((e) => e.slug === slug);
    const row = make('div', 'ext-row');
    const text = make('div', 'ext-text');
    text.appendChild(outsideText('div', 'ext-name', textOf(listed && listed.name) ||
                                               textOf(installed && installed.name) || slug));
    const version = textOf(installed && installed.version) || textOf(listed && listed.version);
    const meta = [version ? 'v' + version : '', textOf(listed && listed.license)].filter(Boolean);
    text.appendChild(make('div', 'ext-meta', meta.join(' · ')));
    if (listed) {
      const summary = extensionSummary(listed);
      if (summary) text.appendChild(outsideText('div', 'ext-summary', summary));
    }
    if (installed && installed.staged) text.appendChild(make('div', 'ext-note', KV.t('extensions.updateReady')));
    row.append(extensionIcon(listed), text, extensionActions(slug, installed, listed));
    return row;
  }

  function drawExtensions(body) {
    body.textContent = '';
    const lists = extensionLists();
    if (exts.supported !== true) {
      // An engine that cannot run extensions offers nothing to install or open; extensions
      // already in the profile are listed so that they can still be removed.
      body.appendChild(emptyState('puzzle', 'extensions.unsupported'));
      const installedOnly = { installed: lists.installed, catalog: [] };
      for (const slug of extensionSlugs(installedOnly)) body.appendChild(extensionRow(slug, installedOnly));
      return;
    }
    const intro = make('div', 'ext-intro');
    intro.append(iconNode('shield'), make('span', '', KV.t('extensions.note')));
    body.appendChild(intro);
    const slugs = extensionSlugs(lists);
    if (!slugs.length) {
      body.appendChild(extensionStatusState());
      return;
    }
    for (const slug of slugs) body.appendChild(extensionRow(slug, lists));
  }

  // An extension's own page: the host lays it over the body; until then a waiting state.
  function drawExtensionPage(body) {
    body.textContent = '';
    body.appendChild(emptyState('puzzle', 'extensions.starting'));
  }

  PANEL_VIEWS.extensions = drawExtensions;
  PANEL_VIEWS['ext:'] = drawExtensionPage;
  ROW_COMMANDS.extCatalog = () => send({ t: 'extCatalog' });
  ROW_COMMANDS.extInstall = (slug) => send({ t: 'extInstall', slug: slug });
  ROW_COMMANDS.extOpen = (slug) => openPanel('ext:' + slug);
  ROW_COMMANDS.extRemove = (slug) => {
    const installed = extensionLists().installed.find((e) => e.slug === slug);
    const name = textOf(installed && installed.name) || slug;
    ask({ text: KV.t('extensions.removeConfirm', { name: name }), confirmKey: 'extensions.remove', danger: true })
      .then((yes) => { if (yes) send({ t: 'extRemove', slug: slug }); });
  };
