"use strict";
// What the keyboard and assistive technology get from the page: the steps of the progress bar,
// the player's clock and seek keys, and the keys that move through the preset cards and the menu.

const test = require("node:test");
const assert = require("node:assert/strict");
const page = require("../../ui/app.js");

test("progressStep tells the progress in whole tens within 0 to 100", () => {
  const cases = [
    [0, 0], [1, 0], [9, 0], [10, 10], [37, 30], [99, 90], [100, 100],
    [150, 100], [-5, 0], [NaN, 0], [undefined, 0], ["40", 40],
  ];
  for (const [percent, expected] of cases) assert.equal(page.progressStep(percent), expected, String(percent));
});

test("playerClock counts whole elapsed seconds and the rest of the rounded length", () => {
  const cases = [
    // position, duration, elapsed, remaining, total
    [0, 12.03, 0, 12, 12],
    [4.99, 12.03, 4, 8, 12],
    [11.9, 11.6, 11, 1, 12],
    [12.02, 12.03, 12, 0, 12],
    [30, 12, 12, 0, 12],
    [-1, 60, 0, 60, 60],
    [NaN, 60, 0, 60, 60],
    [5, NaN, 0, 0, 0],
    [5, Infinity, 0, 0, 0],
    [5, 0, 0, 0, 0],
  ];
  for (const [position, duration, elapsed, remaining, total] of cases) {
    assert.deepEqual(page.playerClock(position, duration), { elapsed, remaining, total }, `${position} of ${duration}`);
  }
});

test("seekTarget moves 5 s by arrow, a tenth of the length by page key, and stays inside the length", () => {
  const cases = [
    // key, position, duration, target
    ["ArrowRight", 10, 180, 15],
    ["ArrowUp", 10, 180, 15],
    ["ArrowLeft", 10, 180, 5],
    ["ArrowDown", 10, 180, 5],
    ["ArrowLeft", 3, 180, 0],
    ["ArrowRight", 178, 180, 180],
    ["PageUp", 10, 180, 28],
    ["PageDown", 100, 180, 82],
    ["PageUp", 0, 12, 5],
    ["Home", 90, 180, 0],
    ["End", 90, 180, 180],
    ["ArrowRight", NaN, 180, 5],
    ["Enter", 10, 180, null],
    [" ", 10, 180, null],
    ["toString", 10, 180, null],
    ["ArrowRight", 10, NaN, null],
    ["ArrowRight", 10, 0, null],
  ];
  for (const [key, position, duration, target] of cases) {
    assert.equal(page.seekTarget(key, position, duration), target, `${key} at ${position} of ${duration}`);
  }
});

test("steppedIndex steps through a list that wraps around and jumps to its ends", () => {
  const cases = [
    // index, count, key, result
    [0, 6, "ArrowRight", 1],
    [0, 6, "ArrowDown", 1],
    [5, 6, "ArrowRight", 0],
    [0, 6, "ArrowLeft", 5],
    [3, 6, "ArrowUp", 2],
    [3, 6, "Home", 0],
    [3, 6, "End", 5],
    [1, 2, "ArrowDown", 0],
    [-1, 2, "ArrowDown", 0],
    [0, 6, "Tab", null],
    [0, 6, "valueOf", null],
    [0, 0, "ArrowDown", null],
  ];
  for (const [index, count, key, expected] of cases) {
    assert.equal(page.steppedIndex(index, count, key), expected, `${key} from ${index} of ${count}`);
  }
});
