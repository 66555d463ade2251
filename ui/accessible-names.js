"use strict";
// Keeps the names and descriptions a screen reader hears on the controls current. WebKitGTK
// tells the screen reader nothing when the text that names or describes a control changes in
// place, so it keeps the first: "Process file" on the button that reads "Cancel", "Preview
// being prepared" on a card whose preview is ready. A change of the role attribute makes
// the webview build the control's accessible object afresh, with the name it has now; the role
// comes back two frames later, and a focused control is read out again with its new name.
// Controls only: renewing a landmark or a group this way rebuilds everything inside it, which
// now and then leaves the web process hanging while a screen reader reads the page.

const AccessibleNames = (() => {
  // The controls whose names change, and the stops that hold only text: the spectrum's picture
  // and an error's details.
  const NAMED = "button, [role=button], [role=radio], [role=switch], [role=menuitem], [role=img][tabindex], #error-detail";
  const known = new WeakMap();
  const renewing = new WeakSet();

  // The text of the parts on view: a block hidden by the page (the drop zone's file while none
  // is chosen) keeps its last text, which names nothing.
  function shownText(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.textContent;
    if (node.nodeType !== Node.ELEMENT_NODE || node.classList.contains("hidden") ||
      node.getAttribute("aria-hidden") === "true") return "";
    return [...node.childNodes].map(shownText).join("");
  }

  function textsOf(ids) {
    return ids.split(/\s+/).map((id) => {
      const part = document.getElementById(id);
      return part === null ? "" : shownText(part);
    }).join(" ");
  }

  function nameOf(node) {
    const label = node.getAttribute("aria-label");
    if (label !== null) return label;
    const labelledBy = node.getAttribute("aria-labelledby");
    return labelledBy ? textsOf(labelledBy) : shownText(node);
  }

  // What the screen reader hears of the control: its name and its description.
  function heardOf(node) {
    const describedBy = node.getAttribute("aria-describedby");
    return `${nameOf(node)}\n${describedBy ? textsOf(describedBy) : ""}`;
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
    const heard = heardOf(node);
    const before = known.get(node);
    known.set(node, heard);
    if (before !== undefined && before !== heard) renew(node);
  }

  // Resolves once the node's accessible object is current: a name changed just now renews it
  // two frames on, and a focus given to it meanwhile goes unheard.
  function whenCurrent(node) {
    return new Promise((resolve) => {
      // After the observer's check of the change that was just made.
      setTimeout(() => {
        if (!renewing.has(node)) resolve();
        else requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      }, 0);
    });
  }

  // Follows the named elements under root from now on; a class decides what is on view.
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
      attributeFilter: ["aria-label", "aria-labelledby", "aria-describedby", "class"],
    });
  }

  return { followNames, whenCurrent };
})();

if (typeof module === "object") module.exports = AccessibleNames;
