"use strict";
// Keeps the names a screen reader hears on the controls current. WebKitGTK tells the screen
// reader nothing when the text that names a control changes in place, so it keeps the first
// name: "Process file" on the button that reads "Cancel". A change of the role attribute makes
// the webview build the control's accessible object afresh, with the name it has now; the role
// comes back two frames later, and a focused control is read out again with its new name.
// Controls only: renewing a landmark or a group this way rebuilds everything inside it, which
// now and then leaves the web process hanging while a screen reader reads the page.

const AccessibleNames = (() => {
  // The controls whose names change.
  const NAMED = "button, [role=button], [role=radio], [role=menuitem]";
  const known = new WeakMap();
  const renewing = new WeakSet();

  function nameOf(node) {
    const label = node.getAttribute("aria-label");
    if (label !== null) return label;
    const labelledBy = node.getAttribute("aria-labelledby");
    if (labelledBy) return labelledBy.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? "").join(" ");
    return node.textContent;
  }

  function renew(node) {
    if (renewing.has(node)) return;
    renewing.add(node);
    const role = node.getAttribute("role");
    if (role === null) node.setAttribute("role", "none");
    else node.removeAttribute("role");
    requestAnimationFrame(() => requestAnimationFrame(() => {
      if (role === null) node.removeAttribute("role");
      else node.setAttribute("role", role);
      renewing.delete(node);
    }));
  }

  // A node seen for the first time is new to the screen reader too, and its name with it.
  function check(node) {
    const name = nameOf(node);
    const before = known.get(node);
    known.set(node, name);
    if (before !== undefined && before !== name) renew(node);
  }

  // Follows the named elements under root from now on.
  function followNames(root) {
    const checkAll = () => {
      for (const node of root.querySelectorAll(NAMED)) check(node);
    };
    checkAll();
    new MutationObserver(checkAll).observe(root, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
      attributeFilter: ["aria-label", "aria-labelledby"],
    });
  }

  return { followNames };
})();

if (typeof module === "object") module.exports = AccessibleNames;
