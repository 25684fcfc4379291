  // ---- Address field --------------------------------------------------------------------------

  const SUGGEST_DELAY_MS = 90;
  const MAX_SUGGESTIONS = 10;
  const SUGGEST_TOP = 84;
  const SUGGEST_TOP_FULLSCREEN = 8;
  const SUGGEST_MAX_WIDTH = 760;

  // Address-like text: a scheme, localhost with an optional port, or dotted labels ending in a
  // label of at least two letters, with an optional port and path. Anything else is a search.
  function looksLikeUrl(text) {
    const s = String(text).trim();
    if (!s || /\s/.test(s)) return false;
    if (/^[a-z]+:\/\//i.test(s)) return true;
    if (/^localhost(:\d+)?(\/|$)/i.test(s)) return true;
    return /^[\p{L}\p{N}_-]+(\.[\p{L}\p{N}_-]+)*\.\p{L}{2,}(:\d+)?(\/.*)?$/u.test(s);
  }

  // The rows of the box: what was typed, then local items, then remote phrases, each shown once.
  function buildSuggestions() {
    const q = suggest.q.trim();
    if (!q) return [];
    const rows = [looksLikeUrl(q) ? { kind: 'go', text: q } : { kind: 'search', text: q }];
    const seen = new Set([q.toLowerCase()]);
    for (const item of suggest.local) {
      if (seen.has(item.url)) continue;
      seen.add(item.url);
      rows.push({ kind: item.kind, url: item.url, title: item.title || hostOf(item.url) || item.url });
    }
    for (const phrase of suggest.remote) {
      const key = phrase.toLowerCase();
      if (seen.has(key)) continue;
      seen.add(key);
      rows.push({ kind: 'search', text: phrase });
    }
    return rows.slice(0, MAX_SUGGESTIONS);
  }

  // Local items as the host sends them; anything else in the list is dropped.
  function localItems(list) {
    return list.filter((item) => item && typeof item.url === 'string' && item.url &&
                                 (item.kind === 'bookmark' || item.kind === 'history'))
      .map((item) => ({ kind: item.kind, url: item.url,
                        title: typeof item.title === 'string' ? item.title : '' }));
  }

  function shortAddress(url) {
    return url.replace(/^https?:\/\//, '').replace(/^www\./, '');
  }

  // `dir`: "ltr" for addresses, which read left to right in every language; "auto" for what the
  // user typed or a page named, which takes the direction of its own first strong letter. Either
  // way the run is isolated from the text around it.
  function suggestionText(className, text, dir) {
    const span = document.createElement('span');
    span.className = className;
    span.textContent = text;
    if (dir) span.dir = dir;
    return span;
  }

  function suggestionNode(row, index) {
    const li = document.createElement('li');
    li.className = 'srow';
    li.id = 'suggest-opt-' + index;
    li.setAttribute('role', 'option');
    li.dataset.index = String(index);
    if (row.kind === 'search') {
      li.append(iconNode('search'), suggestionText('s-title', row.text, 'auto'));
      if (index === 0) li.appendChild(suggestionText('s-note', KV.t('omnibox.searchDdg')));
    } else if (row.kind === 'go') {
      li.append(iconNode('arrow'), suggestionText('s-title', row.text, 'ltr'),
                suggestionText('s-note', KV.t('omnibox.goTo')));
    } else {
      const icon = document.createElement('span');
      icon.className = 'ticon';
      icon.appendChild(siteIcon(hostOf(row.url), row.kind === 'bookmark' ? 'star' : 'history'));
      li.append(icon, suggestionText('s-title', row.title, 'auto'),
                suggestionText('s-note', shortAddress(row.url), 'ltr'),
                suggestionText('s-kind', KV.t('kind.' + row.kind)));
    }
    return li;
  }

  function markSelected() {
    const rows = el.suggestList.children;
    for (let i = 0; i < rows.length; i++) {
      rows[i].setAttribute('aria-selected', i === suggest.selected ? 'true' : 'false');
    }
    el.omniInput.setAttribute('aria-activedescendant', rows.length ? 'suggest-opt-' + suggest.selected : '');
  }

  function renderSuggestions() {
    suggest.items = buildSuggestions();
    if (!suggest.items.length) {
      el.suggest.hidden = true;
      el.omniInput.setAttribute('aria-expanded', 'false');
      syncOverlay(true);
      return;
    }
    suggest.selected = Math.min(suggest.selected, suggest.items.length - 1);
    el.suggestList.textContent = '';
    suggest.items.forEach((row, index) => el.suggestList.appendChild(suggestionNode(row, index)));
    markSelected();
    el.suggestFoot.textContent = '';
    el.suggestFoot.append(iconNode('duck'), suggestionText('', KV.t('omnibox.powered')));
    const width = Math.min(SUGGEST_MAX_WIDTH, window.innerWidth - 40);
    // The box lives under the bar's layer, so it starts below the bookmarks bar when that shows.
    const top = state.fullscreen ? SUGGEST_TOP_FULLSCREEN
                                 : SUGGEST_TOP + (state.barBookmarks ? BOOKMARKS_BAR_H : 0);
    el.suggest.style.top = top + 'px';
    el.suggest.style.width = width + 'px';
    el.suggest.style.left = Math.round((window.innerWidth - width) / 2) + 'px';
    el.suggest.hidden = false;
    el.omniInput.setAttribute('aria-expanded', 'true');
    syncOverlay(true);
  }

  function closeSuggest() {
    if (el.suggest.hidden) return false;
    el.suggest.hidden = true;
    el.omniInput.setAttribute('aria-expanded', 'false');
    syncOverlay(true);
    return true;
  }

  // Answers belong to one visit of the field: phrases for an earlier text must not come back
  // under the next one before its own answer arrives.
  function forgetSuggestions() {
    clearTimeout(suggestTimer);
    suggest.local = [];
    suggest.remote = [];
  }

  // Escape's address-field layer: the box goes, the field shows the tab's address again.
  function leaveOmnibox() {
    const focused = document.activeElement === el.omniInput;
    if (el.suggest.hidden && !focused) return false;
    el.suggest.hidden = true;
    el.omniInput.setAttribute('aria-expanded', 'false');
    forgetSuggestions();
    const tab = activeTab();
    el.omniInput.value = tab ? tab.url || '' : '';
    omniFocused = false;
    el.omniInput.blur();
    syncOverlay(false);
    return true;
  }

  function chooseSuggestion(row, e) {
    const newTab = !!(e && (e.altKey || e.ctrlKey || e.metaKey));
    leaveOmnibox();
    if (row.url) send({ t: 'open', url: row.url, newTab: newTab });
    else send({ t: 'go', input: row.text, newTab: newTab });
  }

  function suggestionAt(node) {
    return suggest.items[Number(node.dataset.index)] || null;
  }

  function onOmniInput() {
    const text = el.omniInput.value;
    suggest.q = text;
    suggest.selected = 0;
    clearTimeout(suggestTimer);
    if (!text.trim()) {
      suggest.local = [];
      suggest.remote = [];
      closeSuggest();
      return;
    }
    const needle = text.toLowerCase();
    suggest.local = suggest.local.filter((item) => (item.title + item.url).toLowerCase().includes(needle));
    renderSuggestions();
    // One request per pause in typing; its number lets the page drop answers to older ones.
    suggestTimer = setTimeout(() => {
      suggest.seq += 1;
      send({ t: 'suggest', q: text, seq: suggest.seq });
    }, SUGGEST_DELAY_MS);
  }

  function moveSelection(step) {
    const count = suggest.items.length;
    suggest.selected = (suggest.selected + step + count) % count;
    const row = suggest.items[suggest.selected];
    el.omniInput.value = row.url || row.text;
    markSelected();
  }

  // Enter: the highlighted row when the field still shows it, else the typed text as is.
  function submitOmnibox(e) {
    const input = el.omniInput.value.trim();
    if (!input) return;
    const row = el.suggest.hidden ? null : suggest.items[suggest.selected];
    if (row && (row.url || row.text) === input) {
      chooseSuggestion(row, e);
      return;
    }
    leaveOmnibox();
    send({ t: 'go', input: input, newTab: false });
  }

  // Host "suggest": the local and the remote answer to one request come separately, each
  // merging with the other's last value; answers to older requests or after the field lost its
  // focus are dropped.
  function receiveSuggestions(msg) {
    if (msg.seq !== suggest.seq || !omniFocused) return;
    if (Array.isArray(msg.local)) suggest.local = localItems(msg.local);
    if (Array.isArray(msg.remote)) suggest.remote = msg.remote.filter((p) => typeof p === 'string');
    renderSuggestions();
  }

  // A click puts the caret in after the focus, so a focus that comes with a press of the pointer
  // selects the text on the next frame; not when typing began meanwhile, since the next key would
  // replace what was typed. Any other focus selects nothing itself: the engine fires "focus" again
  // when the view gets the keyboard, which can come after the first key typed after Ctrl+L (the
  // address chord selects the text at once), and selecting then made the next key replace it.
  let omniPointerDown = false;
  el.omniInput.addEventListener('mousedown', () => { omniPointerDown = true; });
  el.omniInput.addEventListener('mouseup', () => { omniPointerDown = false; });

  el.omniInput.addEventListener('focus', () => {
    omniFocused = true;
    if (!omniPointerDown) return;
    omniPointerDown = false;
    const text = el.omniInput.value;
    requestAnimationFrame(() => {
      if (document.activeElement === el.omniInput && el.omniInput.value === text) el.omniInput.select();
    });
  });

  el.omniInput.addEventListener('blur', () => {
    omniFocused = false;
    setTimeout(() => {
      if (document.activeElement === el.omniInput) return;
      forgetSuggestions();
      closeSuggest();
      renderNav();
    }, 150);
  });

  el.omniInput.addEventListener('input', onOmniInput);

  el.omniInput.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    const rowsShown = !el.suggest.hidden && suggest.items.length > 0;
    if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && rowsShown) {
      e.preventDefault();
      moveSelection(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      // The page's key table already ran Escape for this press, one layer at a time.
      if (shortcutAction(chordOf(e)) !== 'escape') leaveOmnibox();
    } else if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      const input = el.omniInput.value;
      leaveOmnibox();
      send({ t: 'go', input: input, newTab: true });
    } else if (e.key === 'Enter') {
      // Handled here rather than by the form's own submission so the modifiers are known.
      e.preventDefault();
      submitOmnibox(e);
    }
  });

  el.omnibox.addEventListener('submit', (e) => {
    e.preventDefault();
    submitOmnibox(null);
  });

  // A press on a row must not take the focus from the field before the click chooses it.
  el.suggest.addEventListener('mousedown', (e) => e.preventDefault());
