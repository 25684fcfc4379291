  // ---- Toast ----------------------------------------------------------------------------------

  function toast(key) {
    if (typeof key !== 'string') return;
    el.toast.textContent = KV.t(key);
    el.toast.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => el.toast.classList.remove('show'), TOAST_MS);
  }
