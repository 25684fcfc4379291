  // ---- Questions to the user ------------------------------------------------------------------

  // The interface asks its questions in a modal dialog of its own: the engine's prompt and
  // confirm would be drawn inside this view, behind the tab's page, in the engine's language.
  // While one is open the overlay floats (this view covers the window over a picture of the
  // tab), the rest of the page is inert, Return confirms, Escape cancels and the keyboard goes
  // back where it was.
  let asking = null;   // { resolve, before: the element focused before, beforeKey }

  function askShown() {
    return asking !== null;
  }

  // Asks `text`; with `value` (a text) the answer is typed into a field that starts with it.
  // Resolves to null when cancelled, else true or the typed text. `confirmKey` names the
  // confirming button's catalog text; `danger` draws it as a destructive action.
  function ask({ text, value, confirmKey, danger }) {
    if (asking) finishAsk(null);
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const withField = typeof value === 'string';
    el.askText.textContent = text;
    el.askInput.hidden = !withField;
    el.askInput.value = withField ? value : '';
    el.askOk.textContent = KV.t(confirmKey);
    el.askOk.classList.toggle('danger', !!danger);
    el.askCancel.textContent = KV.t('dialog.cancel');
    return new Promise((resolve) => {
      asking = { resolve, before, beforeKey: focusKeyOf(before) };
      el.ask.showModal();
      syncOverlay(true);
      if (withField) {
        el.askInput.focus();
        el.askInput.select();
      } else {
        el.askOk.focus();
      }
    });
  }

  // What finds a row's button again when a redraw replaced the element meanwhile.
  function focusKeyOf(node) {
    if (!node || !node.dataset || !node.dataset.rowCmd) return null;
    return { cmd: node.dataset.rowCmd, key: node.dataset.key };
  }

  function returnFocus(before, key) {
    if (before && before.isConnected && !before.closest('[hidden]')) {
      before.focus();
      return;
    }
    if (!key) return;
    const again = [...document.querySelectorAll('[data-row-cmd]')].find(
      (n) => n.dataset.rowCmd === key.cmd && n.dataset.key === key.key);
    if (again) again.focus();
  }

  function finishAsk(answer) {
    if (!asking) return false;
    const { resolve, before, beforeKey } = asking;
    asking = null;
    el.ask.close();
    syncOverlay(true);
    returnFocus(before, beforeKey);
    resolve(answer);
    return true;
  }

  el.askForm.addEventListener('submit', (e) => {
    e.preventDefault();
    finishAsk(el.askInput.hidden ? true : el.askInput.value);
  });
  el.askCancel.addEventListener('click', () => finishAsk(null));
  // The engine's own Escape handling of a modal dialog ends in the same place.
  el.ask.addEventListener('cancel', (e) => {
    e.preventDefault();
    finishAsk(null);
  });
