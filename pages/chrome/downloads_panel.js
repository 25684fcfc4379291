  // ---- Downloads panel ----------------------------------------------------------------------

  const DOWNLOAD_ICONS = { failed: 'close', done: 'check' };
  const DOWNLOAD_STATES = ['progress', 'done', 'failed'];

  function downloadRow(item) {
    const kind = DOWNLOAD_STATES.includes(item.state) ? item.state : 'progress';
    const second = [KV.t('downloads.' + kind), hostOf(textOf(item.url))].filter(Boolean).join(' · ');
    const row = panelRow(iconNode(DOWNLOAD_ICONS[kind] || 'download'), textOf(item.name), second, '');
    // The state is an attribute, not a class: "progress" is also the class of the bar inside.
    row.classList.add('download');
    row.dataset.state = kind;
    if (kind === 'progress') {
      const bar = make('div', 'progress indeterminate');
      bar.appendChild(make('div', 'fill'));
      row.querySelector('.rtext').appendChild(bar);
    } else if (kind === 'done') {
      const actions = make('span', 'ractions shown');
      actions.append(rowButton('downloadOpen', item.id, 'arrow', 'downloads.open'),
                     rowButton('downloadFolder', item.id, 'folder', 'downloads.folder'));
      row.appendChild(actions);
    }
    return row;
  }

  function drawDownloads(body) {
    body.textContent = '';
    const tools = make('div', 'tools');
    const folder = pillButton('btn ghost small', 'folder', KV.t('downloads.openFolder'));
    folder.dataset.action = 'downloadsFolder';
    const clear = pillButton('btn ghost small', '', KV.t('downloads.clear'));
    clear.dataset.action = 'downloadsClear';
    tools.append(folder, clear);
    body.appendChild(tools);
    const items = downloads.filter((item) => item && typeof item === 'object');
    if (!items.length) {
      body.appendChild(emptyState('download', 'downloads.empty'));
      return;
    }
    const list = document.createDocumentFragment();
    for (const item of items) list.appendChild(downloadRow(item));
    body.appendChild(list);
  }

  PANEL_VIEWS.downloads = drawDownloads;
  ROW_COMMANDS.downloadOpen = (id) => send({ t: 'downloadOpen', id: Number(id) });
  ROW_COMMANDS.downloadFolder = (id) => send({ t: 'downloadFolder', id: Number(id) });
