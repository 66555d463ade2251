"use strict";
// What every part of the page uses to draw and to take keys. Each part of the page is a script
// of its own that keeps its names inside and hands out one object: the page loads the parts in
// order before app.js, the page tests under Node require them.

const Dom = (() => {
  function hasOwn(object, key) {
    return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
  }

  function byId(id) {
    return document.getElementById(id);
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // Writes only what differs. The action bar is drawn on every progress event; replacing the
  // nodes under a pointer that is pressed on the button makes WebKit drop the click, so a
  // redraw must leave the button's contents alone unless the state changed them.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  // The index a key moves to in a list of count items that wraps around (the preset cards, the
  // menu entries): the arrows step, Home and End jump. Null for any other key.
  function steppedIndex(index, count, key) {
    const moves = {
      ArrowDown: index + 1,
      ArrowRight: index + 1,
      ArrowUp: index - 1,
      ArrowLeft: index - 1,
      Home: 0,
      End: count - 1,
    };
    if (count < 1 || !hasOwn(moves, key)) return null;
    return (moves[key] + count) % count;
  }

  return { hasOwn, byId, element, setText, steppedIndex };
})();

if (typeof module === "object") module.exports = Dom;
