  // ---- Onboarding -----------------------------------------------------------------------------

  // The first-run pages are not part of this page yet; the host covered the window for them,
  // so tell it what the page really shows and the active tab stays in view.
  function startOnboarding() {
    send({ t: 'overlay', mode: overlay, keepFocus: false });
  }
