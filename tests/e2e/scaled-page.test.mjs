// The page at 200 % text in the smallest window, zoomed to 200 % by its keys there, and on a
// screen of scale 2: the window fits the screen, every control can be brought into view (the page
// scrolls where it must), nothing overlaps and nothing sticks out at the side, in every state and
// both languages. The zoom keys step the zoom and it is kept like the language.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";

import { scratchDir, startDisplay, userFolders } from "./harness.mjs";
import {
  clickInPage, launchInLanguage, makeJunk, makeSong, useLanguage, waitUntil, walkFileStates,
} from "./page-driver.mjs";

// The harness's screen: 1920 x 1080 device pixels.
const SCREEN = { width: 1920, height: 1080 };

// Run in the page: what is wrong with its layout as it stands, as sentences. Controls must lie
// within the page's width, fit the window's height once scrolled to, and be what a pointer at
// their middle meets; no two pieces of the page (controls, texts, icons) may overlap unless one
// holds the other. The open menu lies over the page by design: with the argument true only its
// entries are checked.
const LAYOUT_PROBLEMS = `
  const [menuOnly] = arguments;
  const shown = (node) => node.getClientRects().length > 0 && getComputedStyle(node).visibility !== "hidden";
  const name = (node) => node.id || node.dataset.preset || node.className || node.tagName;
  const problems = [];
  if (document.documentElement.scrollWidth > innerWidth) {
    problems.push("the page is " + document.documentElement.scrollWidth + " px wide in a window of " + innerWidth);
  }
  const menu = document.getElementById("menu");
  const controls = [...(menuOnly ? menu : document).querySelectorAll("button, [role=button], [role=slider]")].filter(shown);
  for (const control of controls) {
    control.scrollIntoView({ block: "nearest", inline: "nearest" });
    const box = control.getBoundingClientRect();
    if (box.left < 0 || box.right > innerWidth || box.top < 0 || box.bottom > innerHeight) {
      problems.push(name(control) + " does not fit the window: " + JSON.stringify(box));
      continue;
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!control.contains(hit)) problems.push(name(control) + " is covered by " + (hit ? name(hit) : "nothing"));
  }
  scrollTo(0, 0);
  if (menuOnly) return problems;
  const pieces = [...document.querySelectorAll("button, [role=button], [role=slider], [data-icon], .badge, .radio, " +
    "h1, h2, h3, strong, small, p, dt, dd, .ring, .wave-tile, .player-time")].filter((node) => shown(node) && !menu.contains(node));
  const boxes = pieces.map((node) => node.getBoundingClientRect());
  for (let a = 0; a < pieces.length; a += 1) {
    for (let b = a + 1; b < pieces.length; b += 1) {
      if (pieces[a].contains(pieces[b]) || pieces[b].contains(pieces[a])) continue;
      const width = Math.min(boxes[a].right, boxes[b].right) - Math.max(boxes[a].left, boxes[b].left);
      const height = Math.min(boxes[a].bottom, boxes[b].bottom) - Math.max(boxes[a].top, boxes[b].top);
      if (width > 0.5 && height > 0.5) problems.push(name(pieces[a]) + " overlaps " + name(pieces[b]));
    }
  }
  return problems;`;

const CASES = [
  { name: "200 % text in the smallest window", environment: { GDK_DPI_SCALE: "2" }, size: { width: 960, height: 640 },
    scale: 1 },
  { name: "200 % zoom by the keys in the smallest window", environment: {}, size: { width: 960, height: 640 },
    scale: 1, zoomSteps: 5 },
  { name: "a screen of scale 2", environment: { GDK_SCALE: "2" }, size: null, scale: 2 },
];

// Ctrl and the key pressed on the display, times over, as a user presses them (the zoom keys are
// the window's, which the driver's keys, given to the page, never reach); then waits until the
// page's storage holds the zoom they lead to.
async function zoomKeys(driver, key, times, stored) {
  const name = { "+": "plus", "-": "minus", 0: "0" }[key];
  const pressed = spawnSync("xdotool", ["search", "--name", "^Tonquel Audio$", "windowfocus", "--sync", "key",
    "--clearmodifiers", "--delay", "50", ...Array(times).fill(`ctrl+${name}`)],
  { env: { ...process.env, DISPLAY: await startDisplay() }, encoding: "utf8" });
  assert.equal(pressed.status, 0, `xdotool: ${pressed.stderr}`);
  await waitUntil(driver, `localStorage.getItem("tonquel-audio-zoom") === "${stored}"`, `the zoom did not reach ${stored}`);
}

// The zoom the page is shown at, from the width it is laid out in, and the zoom stored.
const shownZoom = async (driver, width) => {
  const [inner, stored] = await driver.executeScript("return [innerWidth, localStorage.getItem('tonquel-audio-zoom')]");
  return [Math.round((width / inner) * 20) / 20, stored];
};

test("Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page in steps, and the zoom is kept", async () => {
  const folders = userFolders();
  const first = await launchInLanguage("de_AT", { folders });
  const width = await first.driver.executeScript("return innerWidth");
  try {
    await zoomKeys(first.driver, "+", 2, "1.25");
    assert.deepEqual(await shownZoom(first.driver, width), [1.25, "1.25"]);
    await zoomKeys(first.driver, "-", 1, "1.1");
    assert.deepEqual(await shownZoom(first.driver, width), [1.1, "1.1"]);
    await zoomKeys(first.driver, "0", 1, "1");
    assert.deepEqual(await shownZoom(first.driver, width), [1, "1"]);
    await zoomKeys(first.driver, "+", 9, "2");
    assert.deepEqual(await shownZoom(first.driver, width), [2, "2"]);
    // Closed as a user closes it, so that the storage is written.
    await first.driver.close();
    assert.equal(await first.exitStatus(), 0);
  } finally {
    await first.stop();
  }
  const second = await launchInLanguage("de_AT", { folders });
  try {
    await waitUntil(second.driver, `innerWidth < ${width / 1.9}`, "the stored zoom was not shown again");
    assert.deepEqual(await shownZoom(second.driver, width), [2, "2"]);
  } finally {
    await second.stop();
  }
});

for (const { name, environment, size, scale, zoomSteps = 0 } of CASES) {
  test(`at ${name} the window fits the screen and every control is in reach`, async () => {
    const fixtures = scratchDir("fixtures");
    const song = makeSong(fixtures, "Sommernacht (Suno v4.5 Remix) – Final Master.mp3", 3);
    const junk = makeJunk(fixtures, "kaputt.mp3", 50 * 1024);
    const run = await launchInLanguage("de_AT", { environment });
    const { driver } = run;
    try {
      if (size) await driver.manage().window().setRect(size);
      if (zoomSteps > 0) await zoomKeys(driver, "+", zoomSteps, "2");
      const bounds = await driver.manage().window().getRect();
      assert.ok(bounds.x >= 0 && bounds.y >= 0 && bounds.x + bounds.width <= SCREEN.width / scale &&
        bounds.y + bounds.height <= SCREEN.height / scale, `the window ${JSON.stringify(bounds)} is on the screen`);

      const problems = [];
      // Checks the state in both languages, and keeps pictures of it in German, from the top
      // and scrolled to the end.
      async function check(state, show = async () => {}, menuOnly = false) {
        for (const language of ["de", "en"]) {
          await useLanguage(driver, language);
          await show();
          const found = await driver.executeScript(LAYOUT_PROBLEMS, menuOnly);
          problems.push(...found.map((problem) => `${state} ${language}: ${problem}`));
          if (language === "de") {
            const picture = `scaled-${zoomSteps > 0 ? "zoom" : `${scale}x`}-${state}`;
            await run.screenshot(picture);
            await driver.executeScript("scrollTo(0, document.documentElement.scrollHeight)");
            await run.screenshot(`${picture}-end`);
            await driver.executeScript("scrollTo(0, 0)");
          }
        }
      }
      await walkFileStates(driver, { song, broken: junk, press: clickInPage }, check);

      // The open menu: its entries within the window too.
      await check("menu", async () => {
        if (await driver.executeScript(`return document.getElementById("menu").classList.contains("hidden")`)) {
          await clickInPage(driver, "#menu-button");
        }
      }, true);
      assert.deepEqual(problems, []);
    } finally {
      await run.stop();
    }
  });
}
