"use strict";
// The page's icon set and the drawing of an icon into an element.

const Icons = (() => {
  const { hasOwn, element } = typeof Dom === "object" ? Dom : require("./dom.js");

  // Outlines on a 24 x 24 grid; fill, stroke colour, width and line ends come
  // from the style sheet so every icon follows the text colour it sits in.
  const ICONS = {
    feather:
      '<path d="M20 4C12 4 7 9 7 17c8 0 13-5 13-13z"/>' +
      '<path d="M4 20L15 9"/><path d="M10.5 13H16.5"/>',
    sliders:
      '<path d="M4 6h8M16 6h4M14 3v6"/>' +
      '<path d="M4 12h3M11 12h9M9 9v6"/>' +
      '<path d="M4 18h10.5M18.5 18H20M16.5 15v6"/>',
    wave:
      '<path d="M4.5 10.5v3M7.5 7.5v9M10.5 4.5v15M13.5 9v6M16.5 7.5v9M19.5 10.5v3"/>',
    sparkles:
      '<path d="M10 4.5Q11 12 18 13Q11 14 10 21.5Q9 14 2 13Q9 12 10 4.5z"/>' +
      '<path d="M19 2.5v5M16.5 5h5"/>',
    medkit:
      '<rect x="3" y="7" width="18" height="13" rx="2.5"/>' +
      '<path d="M9 7V5.5A1.5 1.5 0 0 1 10.5 4h3A1.5 1.5 0 0 1 15 5.5V7"/>' +
      '<path d="M12 10.5v6M9 13.5h6"/>',
    zap: '<path d="M13.5 2.5L4.5 14H12l-1.5 7.5L19.5 10H12z"/>',
    check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    plus: '<path d="M12 5v14M5 12h14"/>',
    x: '<path d="M6 6l12 12M18 6L6 18"/>',
    arrow: '<path d="M5 12h14M13 6l6 6-6 6"/>',
    lock:
      '<rect x="5" y="11" width="14" height="10" rx="2"/>' +
      '<path d="M8 11V7.5a4 4 0 0 1 8 0V11"/>',
    menu: '<path d="M4 6h16M4 12h16M4 18h16"/>',
    inbox:
      '<path d="M2.5 13l3.3-7.2A2 2 0 0 1 7.6 4.5h8.8a2 2 0 0 1 1.8 1.3L21.5 13v5a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z"/>' +
      '<path d="M2.5 13h5l1.5 3h6l1.5-3h5"/>',
    download:
      '<path d="M12 3.5v11M7 9.5l5 5 5-5"/>' +
      '<path d="M4 15.5v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>',
    folder:
      '<path d="M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    rotate:
      '<path d="M3.5 12A8.5 8.5 0 1 0 6 6L3.5 8.5"/><path d="M3.5 3.5v5h5"/>',
    swap:
      '<path d="M4 8h15M15 4l4 4-4 4"/><path d="M20 16H5M9 12l-4 4 4 4"/>',
    alert:
      '<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.5v.01"/>',
    wand:
      '<path d="M4 20L16.5 7.5M13 9l2 2"/>' +
      '<path d="M19 2.5v3M17.5 4h3M9 3.5v3M7.5 5h3M19.5 11.5v3M18 13h3"/>',
    languages:
      '<path d="M3 5.5h8M7 3.5v2M9.5 5.5C9 9 6.5 11.5 3.5 12.5M5 8c1 2 2.8 3.6 5 4.5"/>' +
      '<path d="M12.5 21l4-10 4 10M14 17.5h5"/>',
    play: '<path d="M8 5.5v13l10.5-6.5z"/>',
    pause: '<path d="M9 5.5v13M15 5.5v13"/>',
  };

  function icon(name) {
    const outlines = hasOwn(ICONS, name) ? ICONS[name] : "";
    return `<svg class="icon" viewBox="0 0 24 24" aria-hidden="true">${outlines}</svg>`;
  }

  function hydrateIcons(root) {
    for (const element of root.querySelectorAll("[data-icon]")) {
      element.innerHTML = icon(element.dataset.icon);
    }
  }

  function iconElement(name, className) {
    const node = element("span", className);
    node.dataset.icon = name;
    node.innerHTML = icon(name);
    return node;
  }

  function setIcon(node, name) {
    if (node.dataset.shown === name) return;
    node.dataset.shown = name;
    node.innerHTML = icon(name);
  }

  return { ICONS, icon, hydrateIcons, iconElement, setIcon };
})();

if (typeof module === "object") module.exports = Icons;
