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
    renderTabs();
    syncOverlay(true);
  }

  function closeContext() {
    if (el.context.hidden) return false;
    el.context.hidden = true;
    el.context.textContent = '';
    renderTabs();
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
