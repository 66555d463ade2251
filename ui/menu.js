"use strict";
// The menu behind the top bar's button: open by click or the arrow keys, the arrows move in it,
// and Escape, a click elsewhere or the focus leaving it close it.

const Menu = (() => {
  const { byId, steppedIndex } = typeof Dom === "object" ? Dom : require("./dom.js");

  function toggleMenu(force) {
    const menu = byId("menu");
    const open = typeof force === "boolean" ? force : menu.classList.contains("hidden");
    menu.classList.toggle("hidden", !open);
    byId("menu-button").setAttribute("aria-expanded", String(open));
  }

  const MENU_ENTRIES = ["menu-open", "menu-reset"];

  // Opens the menu with the focus on an entry: the first, or with -1 the last.
  function openMenu(entry) {
    toggleMenu(true);
    byId(MENU_ENTRIES.at(entry)).focus();
  }

  // Closes the menu; a focus that was in it goes back to the menu button.
  function closeMenu() {
    const hadFocus = byId("menu").contains(document.activeElement);
    toggleMenu(false);
    if (hadFocus) byId("menu-button").focus();
  }

  // The menu's last line names the version; nothing drawn before the page has loaded needs it.
  function showVersion() {
    window.tonquel.version().then(
      (version) => {
        byId("menu-version").textContent = `Tonquel Audio ${version}`;
      },
      () => {},
    );
  }

  // The entries' actions: openFile() and reset().
  function bindMenu({ openFile, reset }) {
    window.addEventListener("load", showVersion, { once: true });
    const menuButton = byId("menu-button");
    menuButton.addEventListener("click", (event) => {
      event.stopPropagation();
      if (byId("menu").classList.contains("hidden")) openMenu(0);
      else toggleMenu(false);
    });
    menuButton.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      openMenu(event.key === "ArrowDown" ? 0 : -1);
    });
    byId("menu").addEventListener("keydown", (event) => {
      const index = steppedIndex(MENU_ENTRIES.indexOf(document.activeElement.id), MENU_ENTRIES.length, event.key);
      if (index === null) return;
      event.preventDefault();
      byId(MENU_ENTRIES[index]).focus();
    });
    // The menu closes when the focus leaves it, by Tab or otherwise.
    const menuWrap = document.querySelector(".menu-wrap");
    menuWrap.addEventListener("focusout", (event) => {
      if (!menuWrap.contains(event.relatedTarget)) toggleMenu(false);
    });
    byId("menu-open").addEventListener("click", () => {
      closeMenu();
      openFile();
    });
    byId("menu-reset").addEventListener("click", () => {
      closeMenu();
      reset();
    });
    document.addEventListener("click", (event) => {
      if (!(event.target instanceof Element && event.target.closest(".menu-wrap"))) toggleMenu(false);
    });
    document.addEventListener("keydown", (event) => {
      if (event.key === "Escape") closeMenu();
    });
  }

  return { bindMenu };
})();

if (typeof module === "object") module.exports = Menu;
