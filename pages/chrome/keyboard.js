  // ---- Keyboard -------------------------------------------------------------------------------

  const PAGE_ACTIONS = new Set(['focusOmnibox', 'find', 'findNext', 'findPrev', 'history',
                                'bookmarks', 'downloads', 'settings', 'escape']);

  function chordOf(e) {
    let prefix = '';
    if (e.ctrlKey || e.metaKey) prefix += 'c';
    if (e.shiftKey) prefix += 's';
    if (e.altKey) prefix += 'a';
    const key = String(e.key).toLowerCase();
    return prefix ? prefix + ':' + key : key;
  }

  function shortcutAction(chord) {
    const table = window.KV_KEYS;
    if (!table || !Object.prototype.hasOwnProperty.call(table, chord)) return null;
    return typeof table[chord] === 'string' ? table[chord] : null;
  }

  function isOtherField(node) {
    return node instanceof Element && node !== el.omniInput &&
      (node.matches('input, select, textarea') || node.isContentEditable);
  }

  document.addEventListener('keydown', (e) => {
    const action = shortcutAction(chordOf(e));
    if (!action) return;
    const inField = isOtherField(e.target);
    if (inField && (action === 'back' || action === 'forward')) return;
    if (action === 'escape') {
      // Escape keeps its default and runs once, here, whatever the page-side list says.
      if (!inField || el.settings.contains(e.target) || el.drawer.contains(e.target) ||
          el.ask.contains(e.target)) {
        handleAction('escape');
      }
      return;
    }
    // The question open above everything takes no chord but Escape.
    if (onboarding || askShown()) return;
    e.preventDefault();
    if (PAGE_ACTIONS.has(action)) handleAction(action);
    else sendKey(action);
  }, true);
