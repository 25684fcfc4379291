  // ---- Bookmarks panel ----------------------------------------------------------------------

  // The panel is redrawn only when what it shows changed (the bookmarks, the site-icon setting
  // or the search text), so the many states of page loads leave its scroll and focus alone.
  let bookmarksTools = null;
  let bookmarksDrawn = '';
  let bookmarksDrawnMarks = '';
  let bookmarksShown = [];      // the bookmarks the rows were drawn from

  function buildBookmarksTools() {
    const tools = make('div', 'tools');
    const field = make('input', 'field');
    field.type = 'search';
    field.dir = 'auto';
    field.spellcheck = false;
    field.placeholder = KV.t('bookmarks.search');
    field.addEventListener('input', () => drawPanel());
    tools.appendChild(field);
    return tools;
  }

  function bookmarkRow(bookmark, index) {
    const url = textOf(bookmark.url);
    const row = panelRow(siteIcon(hostOf(url), 'bookmarks', true), textOf(bookmark.title), url, url);
    const actions = make('span', 'ractions');
    actions.append(rowButton('bookmarkUp', index, 'up', 'bookmarks.up'),
                   rowButton('bookmarkRename', index, 'edit', 'bookmarks.rename'),
                   rowButton('bookmarkRemove', index, 'trash', 'bookmarks.remove'));
    row.appendChild(actions);
    return row;
  }

  // The focused row button, by command and bookmark address, to give the focus back after a
  // redraw. Its key indexes the list drawn, which the state that brought the redraw replaced.
  function focusedBookmarkButton(body) {
    const node = document.activeElement;
    if (!node || !body.contains(node) || !node.dataset.rowCmd) return null;
    const bookmark = bookmarksShown[Number(node.dataset.key)];
    return bookmark ? { cmd: node.dataset.rowCmd, url: bookmark.url } : null;
  }

  // The indexes of the bookmarks the search text keeps.
  function matchingBookmarks(needle) {
    const kept = [];
    state.bookmarks.forEach((bookmark, index) => {
      if (!bookmark || typeof bookmark !== 'object') return;
      if (needle && !textOf(bookmark.title).toLowerCase().includes(needle) &&
          !textOf(bookmark.url).toLowerCase().includes(needle)) return;
      kept.push(index);
    });
    return kept;
  }

  function drawBookmarks(body) {
    const fresh = !bookmarksTools || bookmarksTools.parentNode !== body;
    if (fresh) {
      body.textContent = '';
      bookmarksTools = buildBookmarksTools();
      body.appendChild(bookmarksTools);
    }
    const field = bookmarksTools.querySelector('input');
    const needle = field.value.toLowerCase();
    const key = JSON.stringify([state.settings.favicons !== false, needle, KV.lang]);
    const marks = bookmarksSnapshot();
    if (!fresh && key === bookmarksDrawn && marks === bookmarksDrawnMarks) return;
    bookmarksDrawn = key;
    bookmarksDrawnMarks = marks;
    const scroll = body.scrollTop;
    const focused = focusedBookmarkButton(body);
    bookmarksShown = state.bookmarks;
    while (bookmarksTools.nextSibling) bookmarksTools.nextSibling.remove();
    const kept = matchingBookmarks(needle);
    if (!kept.length) {
      body.appendChild(emptyState('bookmarks', 'bookmarks.empty'));
    } else {
      const shown = bookmarksShown;
      const list = windowedList(kept.map(() => 'row'), (i) => bookmarkRow(shown[kept[i]], kept[i]));
      body.appendChild(list.node);
      body.scrollTop = scroll;
      list.update();
      if (focused) {
        const index = state.bookmarks.findIndex((b) => b && b.url === focused.url);
        const entry = list.reveal(kept.indexOf(index));
        const again = entry && entry.querySelector('[data-row-cmd="' + focused.cmd + '"]');
        if (again) again.focus();
        return;
      }
    }
    body.scrollTop = scroll;
    if (fresh) {
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    }
  }

  function bookmarkAt(index) {
    const bookmark = state.bookmarks[Number(index)];
    return bookmark && typeof bookmark.url === 'string' ? bookmark : null;
  }

  PANEL_VIEWS.bookmarks = drawBookmarks;
  ROW_COMMANDS.bookmarkUp = (index) => {
    const bookmark = bookmarkAt(index);
    if (bookmark) send({ t: 'bookmarkMove', url: bookmark.url, to: Math.max(0, Number(index) - 1) });
  };
  ROW_COMMANDS.bookmarkRename = (index) => {
    const bookmark = bookmarkAt(index);
    if (!bookmark) return;
    const url = bookmark.url;
    ask({ text: KV.t('bookmarks.rename'), value: textOf(bookmark.title), confirmKey: 'dialog.save' })
      .then((title) => { if (title !== null) send({ t: 'bookmarkRename', url: url, title: title }); });
  };
  ROW_COMMANDS.bookmarkRemove = (index) => {
    const bookmark = bookmarkAt(index);
    if (bookmark) send({ t: 'bookmarkRemove', url: bookmark.url });
  };
