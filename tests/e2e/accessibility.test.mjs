// The page for people who use the keyboard alone or a screen reader: the whole flow by keys,
// what assistive technology is told on the way, and axe-core's rules in every state.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { before, describe, test } from "node:test";

import { Key } from "selenium-webdriver";

import { scratchDir } from "./harness.mjs";
import {
  answerDialogs, click, makeJunk, makeSong, passingStates, programForSuite, replaceNextJob, resultShows,
  useLanguage, waitUntil, walkFileStates,
} from "./page-driver.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

describe("the page without a mouse", () => {
  const page = programForSuite("de_AT");
  let driver;
  let fixtures;
  before(() => ({ driver, fixtures } = page));

  const press = (...keys) => driver.actions().sendKeys(...keys).perform();
  const pressShiftTab = () => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
  const attribute = (selector, name) =>
    driver.executeScript("return document.querySelector(arguments[0]).getAttribute(arguments[1])", selector, name);
  const announced = () => driver.executeScript(`return {
    status: document.getElementById("status-announcer").textContent,
    alert: document.getElementById("alert-announcer").textContent }`);
  const audioState = () => driver.executeScript(`const audio = document.getElementById("audio");
    return { time: audio.currentTime, paused: audio.paused }`);

  // The focused element: its id, a preset card by its key, else its class.
  const focused = () => driver.executeScript(`const node = document.activeElement;
    return node.dataset.preset ? "preset:" + node.dataset.preset : node.id || node.className;`);

  // The next focus stops that Tab reaches from where the focus is.
  async function nextStops(count) {
    const stops = [];
    for (let i = 0; i < count; i += 1) {
      await press(Key.TAB);
      stops.push(await focused());
    }
    return stops;
  }

  // Moves the focus with Tab, or Shift+Tab backwards, until it reaches the element.
  async function tabTo(target, { backwards = false } = {}) {
    for (let i = 0; i < 20 && (await focused()) !== target; i += 1) await (backwards ? pressShiftTab() : press(Key.TAB));
    assert.equal(await focused(), target, `${backwards ? "Shift+Tab" : "Tab"} reaches ${target}`);
  }
  const shiftTabTo = (target) => tabTo(target, { backwards: true });

  // Notes every value the progress bar tells assistive technology while a job runs.
  const recordProgressValues = () => driver.executeScript(`
    window.progressValues = [];
    const ring = document.getElementById("ring");
    window.progressObserver?.disconnect();
    window.progressObserver = new MutationObserver(() => window.progressValues.push(Number(ring.getAttribute("aria-valuenow"))));
    window.progressObserver.observe(ring, { attributes: true, attributeFilter: ["aria-valuenow"] });`);
  async function assertProgressSteps() {
    const values = await driver.executeScript("return window.progressValues");
    assert.ok(values.length > 0, "the progress bar changed");
    for (const [i, value] of values.entries()) {
      assert.equal(value % 10, 0, `told in tens: ${values}`);
      if (i > 0) assert.ok(value > values[i - 1], `each step told once, rising: ${values}`);
    }
  }

  test("the whole flow runs from the keyboard, and a screen reader hears how it goes", async () => {
    const longSong = makeSong(fixtures, "lange Aufnahme.m4a", 60);
    const song = makeSong(fixtures, "Abendlied.mp3", 12);

    assert.deepEqual(await nextStops(4), ["language-button", "menu-button", "dropzone", "preset:balanced"],
      "the six cards are one stop, on the selected card");

    // Pick a file from the drop zone.
    await shiftTabTo("dropzone");
    await answerDialogs(driver, { open: longSong });
    await press(Key.ENTER);
    await waitUntil(driver, `document.getElementById("file-name").textContent === "lange Aufnahme.m4a"`, "no file");
    // The preview of the loaded song comes between the cards and the button, its spectrum once
    // the preview is made; past the button Tab goes round to the first control.
    await waitUntil(driver, `!document.getElementById("preview-spectrum").classList.contains("hidden")`,
      "no preview spectrum", 120000);
    assert.deepEqual(await nextStops(11), ["file-change", "file-remove", "preset:balanced", "preview-original",
      "preview-preset", "player-toggle", "player-slider", "preview-match-switch", "preview-spectrum",
      "process-button", "language-button"]);

    // The arrows move the selection among the cards, around the end too.
    await shiftTabTo("preset:balanced");
    await press(Key.ARROW_RIGHT);
    assert.equal(await focused(), "preset:strong");
    await press(Key.ARROW_LEFT, Key.ARROW_LEFT);
    assert.equal(await focused(), "preset:gentle");
    await press(Key.ARROW_UP);
    assert.equal(await focused(), "preset:total");
    await press(Key.HOME, Key.ARROW_DOWN, Key.ARROW_DOWN);
    assert.equal(await focused(), "preset:strong");
    assert.deepEqual(await driver.executeScript(`return [...document.querySelectorAll(".preset")]
      .filter((card) => card.getAttribute("aria-checked") === "true" || card.tabIndex === 0)
      .map((card) => card.dataset.preset)`), ["strong"]);
    assert.equal(await driver.executeScript(`return document.getElementById("summary-preset").textContent`), "Kräftig");

    // Start, and cancel from the same button, which keeps the focus.
    await tabTo("process-button");
    await recordProgressValues();
    await press(Key.ENTER);
    await waitUntil(driver, `Number(document.getElementById("ring").getAttribute("aria-valuenow")) >= 10`,
      "the progress bar told no progress", 60000);
    assert.equal(await attribute("#ring", "role"), "progressbar");
    assert.equal(await focused(), "process-button");
    await press(Key.ENTER);
    await waitUntil(driver, resultShows("empty"), "the job was not cancelled");
    assert.equal(await focused(), "process-button");
    await assertProgressSteps();

    // Another file through "Andere Datei", processed to the end: the focus goes to the result.
    await shiftTabTo("file-change");
    await answerDialogs(driver, { open: song });
    await press(Key.ENTER);
    await waitUntil(driver, `document.getElementById("file-name").textContent === "Abendlied.mp3"`, "no second file");
    await tabTo("process-button");
    await recordProgressValues();
    await press(Key.SPACE);
    await waitUntil(driver, resultShows("done"), "the job did not finish", 120000);
    assert.equal(await focused(), "done-title");
    const suggestedName = await driver.executeScript(`return document.getElementById("done-name").textContent`);
    assert.deepEqual(await announced(), { status: `Fertig bearbeitet: ${suggestedName}`, alert: "" });
    await assertProgressSteps();
    assert.deepEqual(await nextStops(7), ["listen-original", "listen-fixed", "player-toggle", "player-slider",
      "result-match-switch", "result-spectrum", "save-button"]);

    // A/B by keys: the pressed side is told, not only coloured.
    await shiftTabTo("listen-original");
    await press(Key.ENTER);
    assert.deepEqual([await attribute("#listen-original", "aria-pressed"), await attribute("#listen-fixed", "aria-pressed")],
      ["true", "false"]);
    await waitUntil(driver, `document.getElementById("audio").readyState >= 1`, "the original did not load");

    // The player: Space plays and pauses, the arrows seek 5 s, in the page's words.
    await nextStops(2);
    assert.equal(await attribute("#state-done .player-toggle", "aria-label"), "Abspielen");
    await press(Key.SPACE);
    await waitUntil(driver, `!document.getElementById("audio").paused`, "Space did not start playing");
    assert.equal(await attribute("#state-done .player-toggle", "aria-label"), "Pause");
    assert.deepEqual(await nextStops(1), ["player-slider"]);
    assert.equal(await attribute("#state-done .player-slider", "aria-label"), "Wiedergabeposition");
    const start = (await audioState()).time;
    await press(Key.ARROW_RIGHT);
    const seeked = (await audioState()).time;
    assert.ok(seeked >= start + 5 && seeked < start + 6.5, `seeked from ${start} to ${seeked}`);
    await press(Key.SPACE);
    await waitUntil(driver, `document.getElementById("audio").paused`, "Space did not pause");
    const paused = (await audioState()).time;
    await press(Key.ARROW_LEFT);
    assert.ok(Math.abs((await audioState()).time - (paused - 5)) < 0.05, "the left arrow goes back 5 s");
    await press(Key.END);
    assert.equal(await attribute("#state-done .player-slider", "aria-valuetext"), "00:12 von 00:12");
    await press(Key.HOME);
    assert.equal(await attribute("#state-done .player-slider", "aria-valuetext"), "00:00 von 00:12");

    // Save, and hear where to.
    const destination = path.join(scratchDir("saved"), "Abendlied leiser.mp3");
    await answerDialogs(driver, { save: destination });
    assert.deepEqual(await nextStops(3), ["result-match-switch", "result-spectrum", "save-button"]);
    await press(Key.ENTER);
    await waitUntil(driver, `!document.getElementById("saved-note").classList.contains("hidden")`, "no saved note");
    assert.deepEqual(await announced(), { status: `Gespeichert: ${destination}`, alert: "" });

    // The language, switched by keys, reaches the player's words too.
    await shiftTabTo("language-button");
    await press(Key.ENTER);
    assert.equal(await driver.executeScript("return document.documentElement.lang"), "en");
    assert.deepEqual([await attribute("#state-done .player-toggle", "aria-label"), await attribute("#state-done .player-slider", "aria-label"),
      await attribute("#state-done .player-slider", "aria-valuetext")], ["Play", "Playback position", "00:00 of 00:12"]);

    // The menu: the arrows open it and move in it, Escape returns to its button, Tab leaves it closed.
    assert.deepEqual(await nextStops(1), ["menu-button"]);
    await press(Key.ARROW_DOWN);
    assert.deepEqual([await focused(), await attribute("#menu-button", "aria-expanded")], ["menu-open", "true"]);
    await press(Key.ARROW_DOWN);
    assert.equal(await focused(), "menu-reset");
    await press(Key.ARROW_DOWN);
    assert.equal(await focused(), "menu-open");
    await press(Key.ESCAPE);
    assert.deepEqual([await focused(), await attribute("#menu-button", "aria-expanded")], ["menu-button", "false"]);
    await press(Key.ENTER);
    assert.equal(await focused(), "menu-open");
    await press(Key.TAB);
    assert.equal(await attribute("#menu-button", "aria-expanded"), "false");
    assert.equal(await driver.executeScript(`return document.getElementById("menu").classList.contains("hidden")`), true);

    // Removing the file leaves the focus on the drop zone.
    await tabTo("file-remove");
    await press(Key.ENTER);
    await waitUntil(driver, `document.activeElement.id === "dropzone"`, "the focus did not go to the drop zone");

    // A refused file: the focus goes to the error's heading, and the failure is said at once.
    await answerDialogs(driver, { open: makeJunk(fixtures, "kaputt.mp3", 50 * 1024) });
    await press(Key.ENTER);
    await waitUntil(driver, resultShows("error"), "the broken file was not refused", 60000);
    assert.equal(await focused(), "error-title");
    assert.deepEqual(await announced(),
      { status: "", alert: "Something went wrong. No usable audio was found in this file." });
  });

  test("axe-core finds nothing in any state, in German or in English", async () => {
    const song = makeSong(fixtures, "Morgenlied.mp3", 3);
    const junk = makeJunk(fixtures, "kaputt 2.mp3", 50 * 1024);
    await driver.executeScript(axeSource);

    const findings = [];
    const seen = [];
    // Runs axe-core over the page as it stands, in both languages; show puts a passing state on
    // view after the language switch and hide takes it away again.
    async function check(state, { show = async () => {}, hide = async () => {} } = {}) {
      for (const language of ["de", "en"]) {
        await useLanguage(driver, language);
        await show();
        // After the page's renewal of changed names, which takes two frames.
        const result = await driver.executeAsyncScript(`
          const done = arguments[arguments.length - 1];
          const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
          frame().then(frame).then(frame).then(() => axe.run(document, { resultTypes: ["violations"] })).then(
            (results) => done(results.violations.map((violation) => ({ rule: violation.id, impact: violation.impact,
              where: violation.nodes.map((node) => node.target.join(" ")) }))),
            (error) => done(String(error)));`);
        assert.ok(Array.isArray(result), `axe-core ran: ${result}`);
        for (const violation of result) {
          findings.push({ state, language, ...violation });
        }
        seen.push(`${state}-${language}`);
        await hide();
      }
    }

    await useLanguage(driver, "de");
    await click(driver, "#menu-button");
    await click(driver, "#menu-reset");
    await check("idle");
    for (const [state, passing] of passingStates(driver, { dragged: song })) await check(state, passing);

    await walkFileStates(driver, { song, broken: junk }, async (state) => {
      await check(state);
      if (state !== "done") return;
      await answerDialogs(driver, { save: path.join(scratchDir("saved"), "Morgenlied.mp3") });
      await click(driver, "#save-button");
      await waitUntil(driver, `!document.getElementById("saved-note").classList.contains("hidden")`, "no saved note");
      await check("saved");
      // A failed save's note goes with the next redraw, so it is made anew in each language.
      await check("save failed", {
        show: async () => {
          await answerDialogs(driver, { save: path.join(fixtures, "no such folder", "x.mp3") });
          await click(driver, "#save-button");
          await waitUntil(driver, `document.getElementById("alert-announcer").textContent !== ""`, "the save did not fail");
        },
      });
    });

    // The song chosen before the broken file stays chosen; its job fails as ffmpeg would, at length.
    const decoderNoise = "[aac @ 0x5581] Error while decoding stream #0:0: Invalid data found\n";
    await replaceNextJob(driver, `ffmpeg_failed\n${decoderNoise.repeat(20)}`);
    await click(driver, "#process-button");
    await waitUntil(driver, `!document.getElementById("error-detail").classList.contains("hidden")`, "no error detail");
    await check("error with detail");

    assert.equal(seen.length, 20);
    assert.deepEqual(findings, []);
  });
});
