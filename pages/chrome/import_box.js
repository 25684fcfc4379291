  // ---- Import box (settings page and onboarding) --------------------------------------------

  const IMPORT_KINDS = ['bookmarks', 'history', 'downloads'];
  let imp = { sources: null, asked: false, selected: '', kinds: { bookmarks: true, history: true, downloads: true },
              busy: false, result: null };

  function importSource() {
    const sources = imp.sources || [];
    return sources.find((s) => s.id === imp.selected) || sources[0] || null;
  }

  function importChoices(source) {
    const chosen = {};
    for (const kind of IMPORT_KINDS) chosen[kind] = !!(source && source[kind] === true && imp.kinds[kind]);
    return chosen;
  }

  function importSourceButton(source, current) {
    const button = makeButton('choice source');
    button.setAttribute('aria-pressed', String(source === current));
    const text = make('span', 'choice-text');
    text.appendChild(make('strong', '', textOf(source.browser)));
    if (textOf(source.profile)) text.appendChild(outsideText('small', '', textOf(source.profile)));
    button.appendChild(text);
    if (source === current) button.appendChild(iconNode('check'));
    button.addEventListener('click', () => {
      imp.selected = source.id;
      imp.result = null;
      redrawImportViews();
    });
    return button;
  }

  function importSwitch(kind, source) {
    const offered = !!(source && source[kind] === true);
    const label = make('label', 'import-kind' + (offered ? '' : ' off'));
    const input = make('input', 'switch');
    input.type = 'checkbox';
    input.checked = offered && imp.kinds[kind];
    input.disabled = !offered || imp.busy;
    input.addEventListener('change', () => {
      imp.kinds[kind] = input.checked;
      imp.result = null;
      redrawImportViews();
    });
    label.append(input, make('span', '', KV.t('import.' + kind)));
    return label;
  }

  function importResultLine() {
    const line = make('div', 'import-result');
    if (imp.busy) {
      line.textContent = KV.t('import.working');
    } else if (imp.result && imp.result.ok === true) {
      const counts = imp.result.counts && typeof imp.result.counts === 'object' ? imp.result.counts : {};
      const count = (kind) => (Number.isFinite(counts[kind]) ? counts[kind] : 0);
      line.append(iconNode('check'), make('span', '', KV.t('import.done',
        { b: count('bookmarks'), h: count('history'), d: count('downloads') })));
    } else if (imp.result) {
      line.classList.add('error');
      line.textContent = KV.t(imp.result.error === 'locked' ? 'import.locked' : 'import.failed');
    } else {
      return null;
    }
    return line;
  }

  // Draws the box into `box`; the first view of it asks the host for the sources.
  function drawImportBox(box) {
    box.textContent = '';
    box.classList.add('import-box');
    if (!imp.asked) {
      imp.asked = true;
      send({ t: 'importSources' });
    }
    if (!imp.sources) {
      box.appendChild(make('div', 'import-state', KV.t('import.searching')));
      return;
    }
    if (!imp.sources.length) {
      box.appendChild(emptyState('folder', 'import.none'));
      return;
    }
    const source = importSource();
    box.appendChild(make('div', 'dot-label', KV.t('import.from')));
    const list = make('div', 'import-sources');
    for (const s of imp.sources) list.appendChild(importSourceButton(s, source));
    const kinds = make('div', 'import-kinds');
    for (const kind of IMPORT_KINDS) kinds.appendChild(importSwitch(kind, source));
    const chosen = importChoices(source);
    const row = make('div', 'import-go');
    const go = pillButton('btn', 'download', KV.t(imp.busy ? 'import.working' : 'import.button'));
    go.disabled = imp.busy || !IMPORT_KINDS.some((kind) => chosen[kind]);
    go.addEventListener('click', () => {
      if (imp.busy || !source) return;
      send(Object.assign({ t: 'import', id: source.id }, importChoices(source)));
    });
    row.append(go, make('span', 'hint', KV.t('import.note')));
    box.append(list, kinds, row);
    const result = importResultLine();
    if (result) box.appendChild(result);
  }

  function redrawImportViews() {
    for (const box of document.querySelectorAll('.import-box')) drawImportBox(box);
  }

  function receiveImportSources(msg) {
    const items = Array.isArray(msg.items)
      ? msg.items.filter((s) => s && typeof s === 'object' && typeof s.id === 'string') : [];
    imp.sources = items;
    if (!items.length) imp.selected = '';
    else if (!items.some((s) => s.id === imp.selected)) imp.selected = items[0].id;
    redrawImportViews();
  }

  function receiveImportBusy() {
    imp.busy = true;
    imp.result = null;
    redrawImportViews();
  }

  function receiveImportDone(msg) {
    imp.busy = false;
    imp.result = msg;
    redrawImportViews();
  }
