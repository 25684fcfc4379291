  // ---- Windowed panel lists -----------------------------------------------------------------

  // A long panel list keeps only the entries in and near the drawer's view in the document:
  // two spacers stand for the entries above and below, so the scroll bar, the scroll position
  // and the keyboard behave as over the whole list while thousands of entries cost no more to
  // draw than a screenful. Every kind of entry ("row", "label") has one height, measured from
  // the first one drawn in each list (fonts follow the language); an entry of another height
  // only shifts the spacers a little, as the entries in view are laid out by the engine.
  const LIST_OVERSCAN_PX = 320;
  const LIST_GUESS_PX = { row: 52, label: 38 };
  // Entries drawn while the drawer is not laid out yet (no height to fill).
  const LIST_BLIND_COUNT = 24;
  // A focused entry this close to the view is kept drawn when the view scrolls away from it.
  const LIST_KEEP_FOCUSED = 200;
  const listHeights = Object.create(null);   // the last measured height per kind
  let shownList = null;                      // the list in the drawer, followed on scroll

  // `kinds[i]` is the kind of entry i; `render(i)` builds its node.
  function windowedList(kinds, render) {
    const node = make('div', 'vlist');
    const above = make('div', 'vspace');
    const below = make('div', 'vspace');
    node.append(above, below);
    const count = kinds.length;
    const offsets = new Float64Array(count + 1);
    const drawn = new Map();                   // index -> node, for first <= index < last
    const indexOf = new WeakMap();             // node -> index
    const measured = new Set();                // kinds measured in this list
    let first = 0;
    let last = 0;
    let lookedAgain = false;

    function heightOf(kind) {
      return listHeights[kind] || LIST_GUESS_PX[kind] || LIST_GUESS_PX.row;
    }

    function layOut() {
      for (let i = 0; i < count; ++i) offsets[i + 1] = offsets[i] + heightOf(kinds[i]);
      above.style.height = offsets[first] + 'px';
      below.style.height = (offsets[count] - offsets[last]) + 'px';
    }

    // The first entry whose bottom lies below `px` (from the top of the list).
    function entryAt(px) {
      let low = 0;
      let high = count;
      while (low < high) {
        const mid = (low + high) >> 1;
        if (offsets[mid + 1] <= px) low = mid + 1; else high = mid;
      }
      return low;
    }

    function build(i) {
      const entry = render(i);
      indexOf.set(entry, i);
      drawn.set(i, entry);
      return entry;
    }

    // Draws exactly the entries from `from` to `to` (exclusive), keeping those already drawn.
    function show(from, to) {
      from = Math.max(0, Math.min(from, count));
      to = Math.max(from, Math.min(to, count));
      for (const [i, entry] of drawn) {
        if (i < from || i >= to) {
          entry.remove();
          drawn.delete(i);
        }
      }
      const keep = drawn.size > 0;
      const head = document.createDocumentFragment();
      for (let i = from; i < (keep ? first : to); ++i) head.appendChild(build(i));
      above.after(head);
      if (keep) {
        const tail = document.createDocumentFragment();
        for (let i = last; i < to; ++i) tail.appendChild(build(i));
        below.before(tail);
      }
      first = from;
      last = to;
      above.style.height = offsets[first] + 'px';
      below.style.height = (offsets[count] - offsets[last]) + 'px';
    }

    // The index of the entry holding `target`, or -1.
    function entryOf(target) {
      let n = target;
      while (n && n.parentNode !== node) n = n.parentNode;
      const i = n ? indexOf.get(n) : undefined;
      return i === undefined ? -1 : i;
    }

    // Learns the height of each kind from the first drawn entry of it; true if one changed.
    function measure() {
      let changed = false;
      for (const [i, entry] of drawn) {
        const kind = kinds[i];
        if (measured.has(kind)) continue;
        const height = entry.offsetHeight;
        if (!height) continue;
        measured.add(kind);
        if (height !== listHeights[kind]) {
          listHeights[kind] = height;
          changed = true;
        }
      }
      return changed;
    }

    // Draws the entries in and near the view of the drawer body.
    function update() {
      if (!node.isConnected) return;
      const scroller = el.drawerBody;
      const height = scroller.clientHeight;
      if (!height) {
        // The drawer is shown later in this task (the overlay follows the drawing): look once
        // more before the next frame is painted.
        show(0, Math.max(last, LIST_BLIND_COUNT));
        if (!lookedAgain) {
          lookedAgain = true;
          scheduleListUpdate();
        }
        return;
      }
      const top = node.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      let from = entryAt(-top - LIST_OVERSCAN_PX);
      let to = entryAt(height - top + LIST_OVERSCAN_PX) + 1;
      const focused = entryOf(document.activeElement);
      if (focused >= 0 && focused >= from - LIST_KEEP_FOCUSED && focused < to + LIST_KEEP_FOCUSED) {
        from = Math.min(from, focused);
        to = Math.max(to, focused + 1);
      }
      show(from, to);
      if (measure()) {
        layOut();
        update();
      }
    }

    // Makes sure entry `i` is drawn and gives its node.
    function reveal(i) {
      if (i < 0 || i >= count) return null;
      if (i < first || i >= last) show(Math.min(first, i), Math.max(last, i + 1));
      return drawn.get(i) || null;
    }

    // Tab and Shift+Tab move the focus in document order: the entries next to the focused
    // one are drawn before the key's default runs, so the keyboard walks the whole list.
    node.addEventListener('keydown', (e) => {
      if (e.key !== 'Tab') return;
      const i = entryOf(e.target);
      if (i < 0) return;
      if (e.shiftKey) reveal(Math.max(0, i - 2));
      else reveal(Math.min(count - 1, i + 2));
    });

    layOut();
    const list = { node: node, update: update, reveal: reveal, entryOf: entryOf };
    shownList = list;
    return list;
  }

  function followShownList() {
    if (shownList && shownList.node.isConnected) shownList.update();
  }

  let listFrame = 0;
  function scheduleListUpdate() {
    if (listFrame) return;
    listFrame = requestAnimationFrame(() => {
      listFrame = 0;
      followShownList();
    });
  }

  // Scroll events come once per frame, before it is painted.
  el.drawerBody.addEventListener('scroll', followShownList, { passive: true });
  window.addEventListener('resize', scheduleListUpdate);
