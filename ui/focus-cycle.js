"use strict";
// Keeps the keyboard inside the page: Tab on the last control goes round to the first, and
// Shift+Tab on the first to the last. Past the page's end the webview hands the focus to the
// window around it, which holds nothing a user can reach: the focus would sit on an invisible
// stop, and a screen reader announce the window as greyed out.

const FocusCycle = (() => {
  const TABBABLE = "button, input, [tabindex]";

  // The controls Tab stops at, in the page's order: enabled, on view, not taken out of the order.
  function tabStops(root) {
    return [...root.querySelectorAll(TABBABLE)].filter((node) =>
      node.tabIndex >= 0 && !node.disabled && node.getClientRects().length > 0);
  }

  function keepFocusInPage(root) {
    root.addEventListener("keydown", (event) => {
      if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
      const stops = tabStops(root);
      if (stops.length === 0) return;
      const edge = event.shiftKey ? stops[0] : stops.at(-1);
      const active = document.activeElement;
      // From nothing focused (the page itself) Tab enters at the edge it would have left by.
      if (active !== edge && active !== document.body && active !== null) return;
      event.preventDefault();
      (event.shiftKey ? stops.at(-1) : stops[0]).focus();
    });
  }

  // Back from a dialog, the control that has the focus is focused afresh once the page has the
  // window's focus again. The window gives it to the view's own placeholder first, which a
  // screen reader hears as a greyed-out frame; the webview tells of a focus that moves, not of
  // one that stayed while the dialog was open.
  function refocusAfterDialog() {
    const active = document.activeElement;
    if (active === null || active === document.body) return;
    const deadline = Date.now() + 3000;
    const again = () => {
      if (document.activeElement !== active) return; // the user went on meanwhile
      if (!document.hasFocus() && Date.now() < deadline) {
        requestAnimationFrame(again);
        return;
      }
      // A moment after the placeholder's turn.
      setTimeout(() => {
        if (document.activeElement !== active) return;
        active.blur();
        active.focus({ preventScroll: true });
      }, 150);
    };
    requestAnimationFrame(again);
  }

  return { keepFocusInPage, refocusAfterDialog };
})();

if (typeof module === "object") module.exports = FocusCycle;
