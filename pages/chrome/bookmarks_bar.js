  // ---- Bookmarks bar --------------------------------------------------------------------------

  function renderBookmarksBar() {
    const show = !!state.barBookmarks;
    el.bookmarksBar.hidden = !show;
    const key = show ? JSON.stringify([state.bookmarks, state.settings.favicons !== false]) : '';
    if (key === bookmarksKey) return;
    bookmarksKey = key;
    el.bookmarksBar.textContent = '';
    if (!show) return;
    for (const bookmark of state.bookmarks) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'bm';
      button.dataset.url = String(bookmark.url || '');
      button.title = (bookmark.title || '') + '\n' + (bookmark.url || '');
      const title = document.createElement('span');
      title.textContent = bookmark.title || '';
      title.dir = 'auto';
      button.append(siteIcon(hostOf(bookmark.url), 'bookmarks'), title);
      el.bookmarksBar.appendChild(button);
    }
  }

  // ---- Links ----------------------------------------------------------------------------------

  function openLink(url, e, middle) {
    const newTab = !!(e.ctrlKey || e.metaKey || middle);
    send({ t: 'open', url: url, newTab: newTab, background: newTab && !e.shiftKey });
  }
