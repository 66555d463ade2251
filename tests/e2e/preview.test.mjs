// The preview of a loaded song: its excerpt heard with every preset and as it is, switched
// while it plays, kept through a cancelled job, stopped by a job and replaced by the next song's.

import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import {
  answerDialogs, click, clickPreset, makeJunk, makeSong, programForSuite, resultShows, waitUntil,
} from "./page-driver.mjs";

const previewAudio = (key) => `document.querySelector('#preview-player audio[data-preview="${key}"]')`;
const playingPast = (key, seconds) => `(${previewAudio(key)}?.paused === false && ${previewAudio(key)}.currentTime > ${seconds})`;

// Clicks the selector while the key's preview plays and waits for the next one to play: the
// position each had, and whether the one before stopped.
const SWITCH_SCRIPT = `
  const [selector, fromKey, toKey, done] = arguments;
  const from = document.querySelector('#preview-player audio[data-preview="' + fromKey + '"]');
  const to = document.querySelector('#preview-player audio[data-preview="' + toKey + '"]');
  const before = from.currentTime;
  const clicked = performance.now();
  to.addEventListener("playing", () => done({
    before, after: to.currentTime, ms: Math.round(performance.now() - clicked), fromPaused: from.paused,
  }), { once: true });
  setTimeout(() => done({ timedOut: true, toPaused: to.paused, toTime: to.currentTime, ready: to.readyState,
    error: to.error && to.error.code, network: to.networkState, fromPaused: from.paused, src: to.src }), 5000);
  document.querySelector(selector).click();`;

describe("the preview", () => {
  const page = programForSuite("de_DE");
  let run;
  let driver;
  let fixtures;
  before(() => ({ run, driver, fixtures } = page));

  async function load(file) {
    await answerDialogs(driver, { open: file });
    await click(driver, "#dropzone");
    await waitUntil(driver, `document.getElementById("file-name").textContent === ${JSON.stringify(path.basename(file))}`,
      `${file} was not loaded`);
  }

  // The previews in the program's jobs folder.
  function previewFiles() {
    const jobs = path.join(run.folders.appCache, "jobs");
    if (!existsSync(jobs)) return [];
    return readdirSync(jobs, { recursive: true }).filter((name) => /preview-.*\.(flac|wav)$/.test(name))
      .map((name) => path.join(jobs, name));
  }

  async function switchWhilePlaying(context, selector, fromKey, toKey) {
    const switched = await driver.executeAsyncScript(SWITCH_SCRIPT, selector, fromKey, toKey);
    context.diagnostic(`${fromKey} -> ${toKey}: ${JSON.stringify(switched)}`);
    assert.ok(switched.fromPaused, `${fromKey} stopped`);
    assert.ok(Math.abs(switched.after - switched.before) < 0.5, `the position was kept: ${JSON.stringify(switched)}`);
    return switched;
  }

  test("plays, switches presets and the original at the same position, stops for a job and follows the next song", async (context) => {
    const first = makeSong(fixtures, "Erstes Lied.mp3", 40);
    await load(first);
    await waitUntil(driver, `document.getElementById("preview-span").textContent !== ""`, "no excerpt was placed", 60000);
    assert.match(await driver.executeScript(`return document.getElementById("preview-span").textContent`),
      /^Ausschnitt \d\d:\d\d–\d\d:\d\d$/);
    assert.equal(await driver.executeScript(`return document.getElementById("preview-preset").textContent`), "Balanced");

    // Play before the preview is ready waits for it.
    await click(driver, "#preview-player .player-toggle");
    await waitUntil(driver, playingPast("balanced", 1), "the selected preset's preview did not play", 120000);
    await waitUntil(driver, `document.querySelectorAll(".preview-pending").length === 0`,
      "the cards still show previews being prepared", 240000);
    // The excerpt may have played to its end meanwhile; play starts it again.
    if (await driver.executeScript(`return ${previewAudio("balanced")}.paused`)) {
      await click(driver, "#preview-player .player-toggle");
    }
    await waitUntil(driver, playingPast("balanced", 1), "the preview did not play again");

    await switchWhilePlaying(context, '.preset[data-preset="strong"]', "balanced", "strong");
    assert.equal(await driver.executeScript(`return document.getElementById("preview-preset").textContent`), "Kräftig");
    await switchWhilePlaying(context, "#preview-original", "strong", "original");
    assert.equal(await driver.executeScript(
      `return document.getElementById("preview-original").getAttribute("aria-pressed")`), "true");
    await switchWhilePlaying(context, "#preview-preset", "original", "strong");
    const firstPreviews = previewFiles();
    assert.equal(firstPreviews.length, 7, firstPreviews.join("\n"));

    // A refused file leaves the song and its previews, none made again; a card brings them back.
    await answerDialogs(driver, { open: makeJunk(fixtures, "kaputt.mp3", 50 * 1024) });
    await click(driver, "#dropzone");
    await waitUntil(driver, resultShows("error"), "the broken file was not refused", 60000);
    assert.equal(await driver.executeScript(`return ${previewAudio("strong")}.paused`), true, "the preview stopped");
    await clickPreset(driver, "strong");
    await waitUntil(driver, resultShows("empty"), "the song's preview did not come back");
    assert.deepEqual(previewFiles(), firstPreviews, "the previews were kept");
    assert.equal(await driver.executeScript(`return document.querySelectorAll("#preview-player audio").length`), 7);
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".preview-pending").length`), 0);

    // A cancelled job keeps the previews: back on the song, they are there at once, none made again.
    await click(driver, "#process-button");
    await waitUntil(driver, resultShows("working"), "the job did not start");
    await click(driver, "#process-button");
    await waitUntil(driver, resultShows("empty"), "the cancelled job did not go back to the preview", 60000);
    await waitUntil(driver, `document.querySelectorAll("#preview-player audio").length === 7`,
      "the kept previews did not come back", 30000);
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".preview-pending").length`), 0);
    assert.deepEqual(previewFiles(), firstPreviews, "the previews were kept");

    // A job stops the player and the previews; it runs as before, and its result drops them.
    await click(driver, "#process-button");
    await waitUntil(driver, resultShows("working"), "the job did not start");
    assert.equal(await driver.executeScript(`return document.querySelectorAll("#preview-player audio").length`), 0);
    await waitUntil(driver, resultShows("done"), "the job did not finish", 180000);
    for (let i = 0; i < 100 && firstPreviews.some((file) => existsSync(file)); i += 1) await sleep(50);
    assert.deepEqual(firstPreviews.filter((file) => existsSync(file)), [], "the finished job's song dropped its previews");

    // Another song brings its own previews.
    const second = makeSong(fixtures, "Zweites Lied.m4a", 12);
    await load(second);
    await waitUntil(driver, resultShows("empty"), "the result of the first song is still shown");
    await waitUntil(driver, `${previewAudio("strong")} !== null`, "the second song's preview did not come", 120000);
    assert.equal(await driver.executeScript(`return document.getElementById("preview-span").textContent`),
      "Ausschnitt 00:00–00:12", "a song shorter than the excerpt is previewed whole");
  });
});
