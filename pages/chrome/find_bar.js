  // ---- Find bar -------------------------------------------------------------------------------

  const FIND_DELAY_MS = 120;

  // The toolbar's buttons grow with the update pill and the extensions button; the bar keeps
  // clear of them (and, on a narrow page, of the navigation buttons) by their measured widths.
  const barGroups = [[el.home.parentElement, '--nav-w'], [el.updateBtn.parentElement, '--tools-w']];
  const measureGroups = new ResizeObserver(() => {
    for (const [group, name] of barGroups) {
      el.findbar.style.setProperty(name, group.getBoundingClientRect().width + 'px');
    }
  });
  for (const [group] of barGroups) measureGroups.observe(group);

  function findBarShown() {
    return !el.findbar.hidden;
  }

  function openFind() {
    el.findbar.hidden = false;
    el.findInput.focus();
    el.findInput.select();
    if (el.findInput.value) runFind(false);
  }

  // The same text again moves through the matches; a new text starts from the first.
  function runFind(back) {
    clearTimeout(findTimer);
    const q = el.findInput.value;
    if (q !== lastFind) {
      findDirection = 0;
      findIndex = 0;
    } else {
      findDirection = back ? -1 : 1;
    }
    lastFind = q;
    send({ t: 'find', q: q, back: !!back });
  }

  function closeFind() {
    if (!findBarShown()) return false;
    clearTimeout(findTimer);
    el.findbar.hidden = true;
    el.findStatus.textContent = '';
    el.findStatus.classList.remove('none');
    // The host clears the selection, so the next search starts again from the first match.
    lastFind = null;
    findIndex = 0;
    send({ t: 'findClose' });
    return true;
  }

  function findNextOrOpen(back) {
    if (findBarShown()) runFind(back);
    else openFind();
  }

  function renderFindStatus(found, total) {
    const empty = !el.findInput.value;
    el.findStatus.textContent = empty ? ''
      : found ? Math.min(findIndex, total) + '/' + total : KV.t('find.none');
    el.findStatus.classList.toggle('none', !empty && !found);
  }

  // Host "found": moves the shown position the way the last step went.
  function receiveFound(msg) {
    if (!findBarShown()) return;
    const found = msg.found === true;
    const total = Number.isInteger(msg.total) && msg.total > 0 ? msg.total : 0;
    if (!found || total === 0) findIndex = 0;
    else if (findDirection < 0) findIndex = findIndex <= 1 ? total : findIndex - 1;
    else if (findDirection > 0) findIndex = findIndex >= total ? 1 : findIndex + 1;
    else findIndex = 1;
    renderFindStatus(found, total);
  }

  el.findInput.addEventListener('input', () => {
    clearTimeout(findTimer);
    findTimer = setTimeout(() => runFind(false), FIND_DELAY_MS);
  });

  el.findInput.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      runFind(e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeFind();
    }
  });

  // The buttons keep the focus in the field, so typing can go on after a step.
  for (const button of [el.findPrev, el.findNext, el.findClose]) {
    button.addEventListener('mousedown', (e) => e.preventDefault());
  }
  el.findPrev.addEventListener('click', () => runFind(true));
  el.findNext.addEventListener('click', () => runFind(false));
  el.findClose.addEventListener('click', () => closeFind());
