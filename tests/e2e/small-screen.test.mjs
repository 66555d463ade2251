// A 1366 x 768 screen at scale 2 with a window manager: the window, title bar and borders
// included, lies on the screen in every state, and so does the save dialog, and the screen
// shows both as they draw themselves; the pictures of the page and the screen with the save
// dialog go to the artifacts.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { artifactsDir, scratchDir, startDisplay, startWindowManager } from "./harness.mjs";
import { click, launchInLanguage, makeJunk, makeSong, walkFileStates } from "./page-driver.mjs";
import { shownOnScreen } from "./screen-capture.mjs";

const SCREEN = { width: 1366, height: 768 };

function windowId(displayName, title) {
  const found = spawnSync("xdotool", ["search", "--name", title],
    { encoding: "utf8", env: { ...process.env, DISPLAY: displayName }, timeout: 10000 });
  const id = found.stdout.split("\n")[0];
  return found.status === 0 && id ? id : null;
}

// Where the window lies on the screen, in device pixels: with its frame, or (inside) without.
function placeOf(displayName, id, { inside = false } = {}) {
  const info = spawnSync("xwininfo", ["-display", displayName, ...(inside ? [] : ["-frame"]), "-id", id],
    { encoding: "utf8", timeout: 10000 });
  if (info.status !== 0) return null;
  const field = (label) => Number(info.stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

// The first window whose title holds the text, as the screen shows it, frame included; null
// while there is none.
function framedWindow(displayName, title) {
  const id = windowId(displayName, title);
  return id ? placeOf(displayName, id) : null;
}

// A window that draws itself but is not shown leaves its frame on a black screen.
function assertShown(displayName, title, what, screenFile = null) {
  const id = windowId(displayName, title);
  const { shown, colours } = shownOnScreen(displayName, id, placeOf(displayName, id, { inside: true }), screenFile);
  assert.ok(colours > 2, `${what} draws more than a plain area (${colours} colours)`);
  assert.ok(shown > 0.99, `the screen shows ${what} as it draws itself (${(shown * 100).toFixed(1)} % of its pixels)`);
}

function assertOnScreen(box, what) {
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= SCREEN.width && box.y + box.height <= SCREEN.height,
    `${what} ${JSON.stringify(box)} lies on the ${SCREEN.width} x ${SCREEN.height} screen`);
}

test("at scale 2 on a 1366 x 768 screen the framed window fits the screen in every state", async () => {
  const displayName = await startDisplay(SCREEN);
  await startWindowManager();
  const fixtures = scratchDir("fixtures");
  const song = makeSong(fixtures, "Sommernacht.mp3", 3);
  const junk = makeJunk(fixtures, "kaputt.mp3", 50 * 1024);
  const run = await launchInLanguage("de_AT", { environment: { GDK_SCALE: "2" } });
  const { driver } = run;
  try {
    // The window manager places and frames the window, then the program fits it.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assertOnScreen(framedWindow(displayName, "^Tonquel Audio$"), "the window");
    assertShown(displayName, "^Tonquel Audio$", "the window");

    // The program's own save dialog, not the test's stand-in that the walk puts in its place.
    await driver.executeScript("window.programSaveDialog = window.tonquel.saveDialog");
    await walkFileStates(driver, { song, broken: junk }, async (state) => {
      await run.screenshot(`small-screen-${state}`);
      if (state !== "done") return;
      await driver.executeScript("window.tonquel.saveDialog = window.programSaveDialog");
      // A window that keeps asking to be fitted floods the program with configure events, and
      // it answers nothing else, not even the click.
      const answered = new AbortController();
      await Promise.race([
        click(driver, "#save-button").finally(() => answered.abort()),
        sleep(20000, undefined, { signal: answered.signal }).then(() => {
          throw new Error("the program did not answer the click on the save button");
        }, () => {}),
      ]);
      let dialog = null;
      for (let attempt = 0; attempt < 100 && !dialog; attempt += 1) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        dialog = framedWindow(displayName, "^Speichern unter");
      }
      assert.ok(dialog, "the save dialog opened");
      await new Promise((resolve) => setTimeout(resolve, 500)); // placed and fitted
      await run.screenshot("small-screen-save-dialog");
      assertOnScreen(framedWindow(displayName, "^Speichern unter"), "the save dialog");
      mkdirSync(artifactsDir, { recursive: true });
      assertShown(displayName, "^Speichern unter", "the save dialog", path.join(artifactsDir, "small-screen-save-dialog-screen.xwd"));
      spawnSync("xdotool", ["search", "--name", "^Speichern unter", "windowfocus", "--sync", "key", "--clearmodifiers", "Escape"],
        { env: { ...process.env, DISPLAY: displayName }, timeout: 10000 });
      for (let attempt = 0; attempt < 100 && framedWindow(displayName, "^Speichern unter"); attempt += 1) {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.equal(framedWindow(displayName, "^Speichern unter"), null, "Escape closed the save dialog");
    });
    assertOnScreen(framedWindow(displayName, "^Tonquel Audio$"), "the window at the end");
  } finally {
    await run.stop();
  }
});
