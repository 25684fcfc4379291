  // ---- Settings -------------------------------------------------------------------------------

  function closeSettings() {
    if (el.settings.hidden) return false;
    el.settings.hidden = true;
    syncOverlay(false);
    return true;
  }
