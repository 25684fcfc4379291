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
    ['[data-row-cmd]', (node) => {
      const run = ROW_COMMANDS[node.dataset.rowCmd];
      if (run && !node.disabled) run(node.dataset.key);
    }],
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
