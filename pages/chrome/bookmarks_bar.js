  // ---- Bookmarks bar --------------------------------------------------------------------------

  // The bar is one line that clips what does not fit, and a button never shrinks below its
  // padding (20 px, plus the bar's gap): buttons past what the widest window holds at that
  // width would never show, so they are not drawn. The drawn ones look the same, as with that
  // many they are all at their narrowest either way.
  const BAR_BUTTON_MIN_PX = 20;
  let barCapacity = 0;

  function barRoom() {
    return Math.ceil(Math.max(window.innerWidth, screen.width || 0) / BAR_BUTTON_MIN_PX) + 1;
  }

  // The bookmarks as text, worked out once per state (the bar and the bookmarks panel compare
  // it with what they drew).
  let bookmarksSeen = null;
  let bookmarksText = '';

  function bookmarksSnapshot() {
    if (state.bookmarks !== bookmarksSeen) {
      bookmarksSeen = state.bookmarks;
      bookmarksText = JSON.stringify(state.bookmarks);
    }
    return bookmarksText;
  }

  function renderBookmarksBar() {
    const show = !!state.barBookmarks;
    el.bookmarksBar.hidden = !show;
    barCapacity = barRoom();
    const key = show ? JSON.stringify([state.settings.favicons !== false, barCapacity]) + bookmarksSnapshot() : '';
    if (key === bookmarksKey) return;
    bookmarksKey = key;
    el.bookmarksBar.textContent = '';
    if (!show) return;
    for (const bookmark of state.bookmarks.slice(0, barCapacity)) {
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

  window.addEventListener('resize', () => {
    if (barRoom() > barCapacity) renderBookmarksBar();
  });

  // ---- Links ----------------------------------------------------------------------------------

  function openLink(url, e, middle) {
    const newTab = !!(e.ctrlKey || e.metaKey || middle);
    send({ t: 'open', url: url, newTab: newTab, background: newTab && !e.shiftKey });
  }
