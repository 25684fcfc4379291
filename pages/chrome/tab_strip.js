  // ---- Tab strip ------------------------------------------------------------------------------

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
    // A page's title in its own direction, cut (and faded) at its own end.
    label.dir = 'auto';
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
    // No tooltip while the tab menu is open: the one under the pointer would cover its items.
    if (el.context.hidden) node.title = label;
    else node.removeAttribute('title');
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
    keepActiveTabVisible();
  }

  // With more tabs than fit, the strip clips the rest: scroll it so the active tab is whole.
  function keepActiveTabVisible() {
    const node = tabNodes.get(state.active);
    if (!node) return;
    const strip = el.tabs.getBoundingClientRect();
    const tab = node.getBoundingClientRect();
    if (tab.left < strip.left) {
      el.tabs.scrollLeft -= strip.left - tab.left;
    } else if (tab.right > strip.right) {
      el.tabs.scrollLeft += tab.right - strip.right;
    }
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
