// A user's way through the page of the real program: a file in, a preset, processing,
// listening, saving and cancelling, and the failures on the way.

import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";

import { dragFiles, scratchDir } from "./harness.mjs";
import {
  answerDialogs, click, clickPreset, deliver, dialogRequests, makeJunk, makeSong, programForSuite,
  progressDraws, readView, recordProgress, resultShows, waitUntil,
} from "./page-driver.mjs";

const MIB = 1024 * 1024;
const megabytes = (bytes, locale) =>
  `${new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(bytes / MIB)} MB`;

describe("the page in use", () => {
  const page = programForSuite("de_AT");
  let run;
  let driver;
  let fixtures;
  before(() => ({ run, driver, fixtures } = page));

  // Loads a file the way the menu does, with the open dialog answering the path.
  async function chooseInMenu(file) {
    await answerDialogs(driver, { open: file });
    await click(driver, "#menu-button");
    await click(driver, "#menu-open");
    await waitUntil(driver, `document.getElementById("file-name").textContent === ${JSON.stringify(path.basename(file))}`,
      `${file} was not loaded`);
  }

  test("a dropped MP3 is processed with rising progress, compared with the original and saved", async () => {
    const song = makeSong(fixtures, "Sommernacht (Suno v4) – Demo.mp3", 12);
    // The middle of the centred 1200 x 780 window on the 1920 x 1080 screen.
    await dragFiles("drop", 960, 540, [song]);
    await waitUntil(driver, `document.getElementById("file-name").textContent !== ""`, "the dropped file was not loaded");
    let view = await readView(driver);
    assert.deepEqual(view.file, {
      name: "Sommernacht (Suno v4) – Demo.mp3",
      tooltip: song,
      meta: `${megabytes(statSync(song).size, "de-DE")} · 00:12 · MP3`,
    });
    assert.deepEqual(view.summary, { preset: "Balanced", file: "Sommernacht (Suno v4) – Demo.mp3" });
    assert.deepEqual(view.process, { label: "Datei bearbeiten", disabled: false, cancel: false, arrow: true });

    await clickPreset(driver, "strong");
    view = await readView(driver);
    assert.deepEqual(view.presets.filter((card) => card.checked).map((card) => card.key), ["strong"]);
    assert.deepEqual(view.presets.filter((card) => card.badge !== null).map((card) => [card.key, card.badge]),
      [["balanced", "Empfohlen"]]);
    assert.equal(view.summary.preset, "Kräftig");

    await recordProgress(driver);
    await click(driver, "#process-button");
    view = await readView(driver);
    assert.equal(view.result, "working");
    assert.equal(view.working, "Sommernacht (Suno v4) – Demo.mp3 · Kräftig");
    assert.deepEqual(view.process, { label: "Abbrechen", disabled: false, cancel: true, arrow: false });
    assert.ok(view.presets.every((card) => card.disabled), "cards are locked while a job runs");
    assert.deepEqual(view.fileButtonsDisabled, [true, true]);

    await waitUntil(driver, resultShows("done"), "the job did not finish", 120000);
    const draws = (await progressDraws(driver)).filter((draw) => draw.p !== "0");
    const percents = draws.map((draw) => Number(draw.p));
    assert.ok(new Set(percents).size >= 2, `the ring moved: ${percents}`);
    for (const [i, draw] of draws.entries()) {
      assert.deepEqual(draw, { text: `${draw.p} %`, p: draw.p, bar: `${draw.p}%` }, "ring, number and bar agree");
      if (i > 0) assert.ok(percents[i] >= percents[i - 1], `never goes down: ${percents}`);
    }

    // The output lies in the program's own folder inside the jobs folder, beside its lock file.
    const jobs = path.join(run.folders.appCache, "jobs");
    const [ownFolder] = readdirSync(jobs).filter((name) => !name.endsWith(".lock"));
    const [outputName] = readdirSync(path.join(jobs, ownFolder));
    const output = path.join(jobs, ownFolder, outputName);
    view = await readView(driver);
    assert.match(view.done.name, /^Sommernacht \(Suno v4\) – Demo.*\.mp3$/);
    assert.deepEqual(view.done.metrics, [
      ["Stufe", "Kräftig"],
      ["Länge", "00:12"],
      ["Format", "MP3 · 44100 Hz"],
      ["Größe", megabytes(statSync(output).size, "de-DE")],
    ]);
    assert.equal(view.done.listening, "fixed");
    assert.equal(view.done.savedNote, null);
    assert.deepEqual(view.process, { label: "Erneut bearbeiten", disabled: false, cancel: false, arrow: true });
    assert.equal(view.bar, null);

    // The other side of the switch carries on from where the player was.
    const fileUrl = (file) => driver.executeScript("return window.tonquel.fileUrl(arguments[0])", file);
    await waitUntil(driver, `document.getElementById("audio").readyState >= 1`, "the processed file did not load");
    assert.equal(await driver.executeScript(`return document.getElementById("audio").src`), await fileUrl(output));
    const playing = await driver.executeAsyncScript(`
      const done = arguments[0];
      const audio = document.getElementById("audio");
      audio.addEventListener("seeked", () => done("playing"), { once: true });
      audio.play().then(() => { audio.currentTime = 7; }, (error) => done(String(error)));`);
    assert.equal(playing, "playing");
    await click(driver, "#listen-original");
    await waitUntil(driver, `(() => {
      const audio = document.getElementById("audio");
      return audio.readyState >= 1 && audio.currentTime >= 7 && !audio.paused;
    })()`, "the original did not go on at 7 s");
    assert.equal(await driver.executeScript(`return document.getElementById("audio").src`), await fileUrl(song));
    assert.equal((await readView(driver)).done.listening, "original");
    await driver.executeScript(`document.getElementById("audio").pause()`);

    const destination = path.join(scratchDir("saved"), "Mein Export.mp3");
    await answerDialogs(driver, { save: destination });
    await click(driver, "#save-button");
    await waitUntil(driver, `!document.getElementById("saved-note").classList.contains("hidden")`, "no saved note");
    assert.deepEqual(await dialogRequests(driver), [{
      dialog: "save",
      options: { title: "Speichern unter …", defaultPath: path.join(path.dirname(song), view.done.name), filters: [{ name: "MP3", extensions: ["mp3"] }] },
    }]);
    assert.equal((await readView(driver)).done.savedNote, `Gespeichert: ${destination}`);
    assert.ok(readFileSync(destination).equals(readFileSync(output)), "the saved file is the processed one");

    // The language switch redraws the result in the other words and number format.
    await click(driver, "#language-button");
    view = await readView(driver);
    assert.deepEqual(view.done.metrics, [
      ["Level", "Strong"],
      ["Length", "00:12"],
      ["Format", "MP3 · 44100 Hz"],
      ["Size", megabytes(statSync(output).size, "en-US")],
    ]);
    assert.equal(view.done.savedNote, `Saved: ${destination}`);
    assert.equal(view.process.label, "Process again");
    await click(driver, "#language-button");

    const unreachable = path.join(fixtures, "no such folder", "Export.mp3");
    await answerDialogs(driver, { save: unreachable });
    await click(driver, "#save-button");
    await waitUntil(driver, `document.getElementById("saved-note").textContent.startsWith("Die Datei konnte nicht gespeichert werden.")`,
      "the failed save was not reported");
    // In the page's error colour (--danger), with words kept whole.
    assert.deepEqual(await driver.executeScript(`const style = getComputedStyle(document.getElementById("saved-note"));
      return [style.color, style.wordBreak]`), ["rgb(255, 107, 94)", "normal"]);
    view = await readView(driver);
    assert.equal(view.result, "done", "a failed save keeps the result");
    assert.equal(existsSync(path.dirname(unreachable)), false);
    await click(driver, "#listen-fixed");
    assert.equal((await readView(driver)).done.savedNote, null, "the next redraw hides the failed save's note");
  });

  test("a job started on a chosen M4A can be cancelled, and a drop meanwhile changes nothing", async () => {
    const song = makeSong(fixtures, "long take.m4a", 60);
    await chooseInMenu(song);
    assert.deepEqual((await dialogRequests(driver))[0], {
      dialog: "open",
      options: { title: "Audiodatei auswählen", multiple: false, directory: false,
        filters: [{ name: "Audio (MP3, M4A)", extensions: ["mp3", "m4a"] }] },
    });
    let view = await readView(driver);
    assert.equal(view.result, "idle", "a new file clears the old result");
    assert.match(view.file.meta, /^\d+,\d MB · 01:00 · AAC$/);

    await clickPreset(driver, "total");
    await click(driver, "#process-button");
    await waitUntil(driver, `document.getElementById("ring-percent").textContent !== "0 %"`, "no progress arrived");

    const other = makeSong(fixtures, "other.mp3", 1);
    await deliver(driver, "drag-enter", { paths: [other] });
    assert.equal((await readView(driver)).overlay, false, "no overlay while a job runs");
    await deliver(driver, "drag-drop", { paths: [other] });

    await click(driver, "#process-button");
    await waitUntil(driver, resultShows("empty"), "the cancelled job did not return to idle");
    await driver.sleep(300);
    view = await readView(driver);
    assert.equal(view.result, "idle");
    assert.equal(view.error, null);
    assert.equal(view.file.name, "long take.m4a");
    assert.deepEqual(view.presets.filter((card) => card.checked).map((card) => card.key), ["total"]);
    assert.ok(view.presets.every((card) => !card.disabled));
    assert.deepEqual(view.process, { label: "Datei bearbeiten", disabled: false, cancel: false, arrow: true });
    assert.equal(view.bar, null);
  });

  test("failures show the error state, with ffmpeg's words only when ffmpeg failed", async () => {
    const song = makeSong(fixtures, "fine.mp3", 2);
    await chooseInMenu(song);

    // Only files of other kinds dropped: the first is inspected and refused.
    await deliver(driver, "drag-enter", { paths: [] });
    assert.equal((await readView(driver)).overlay, true);
    await deliver(driver, "drag-drop", { paths: [path.join(fixtures, "notes.txt"), path.join(fixtures, "cover.jpg")] });
    await waitUntil(driver, resultShows("error"), "the refused file showed no error");
    let view = await readView(driver);
    assert.equal(view.overlay, false);
    assert.deepEqual(view.error, { title: "Hat nicht geklappt", text: "Nur MP3 und M4A werden unterstützt.",
      detail: "Datei: notes.txt" }, "the error names the refused file");
    assert.equal(view.file.name, "fine.mp3", "the file chosen before stays chosen");
    assert.equal(view.process.disabled, false);

    // Random bytes under an audio name: ffmpeg finds no usable stream, so inspection refuses them.
    const junk = makeJunk(fixtures, "noise only.mp3", 100 * 1024);
    const noAudio = "In dieser Datei wurde kein nutzbares Audio gefunden.";
    await answerDialogs(driver, { open: junk });
    await click(driver, "#menu-button");
    await click(driver, "#menu-open");
    await waitUntil(driver, `document.getElementById("error-text").textContent === ${JSON.stringify(noAudio)}`,
      "the file without audio showed no error");
    view = await readView(driver);
    assert.deepEqual(view.error, { title: "Hat nicht geklappt", text: noAudio, detail: "Datei: noise only.mp3" });
  });
  test("at the minimum window size the page stays inside the window and long file names end in an ellipsis", async () => {
    const song = makeSong(fixtures, `${"Eine sehr lange Nacht ".repeat(6)}(Suno v4.5 Remix).mp3`, 1);
    await chooseInMenu(song);
    await driver.manage().window().setRect({ width: 960, height: 640 });
    try {
      const layout = await driver.executeScript(`
        return {
          width: innerWidth,
          rightEdges: [...document.querySelectorAll(".panel, .actionbar")]
            .map((node) => Math.round(node.getBoundingClientRect().right)),
          names: [...document.querySelectorAll(".file-name")].filter((node) => node.offsetParent !== null)
            .map((node) => [node.id, node.scrollWidth > node.clientWidth, getComputedStyle(node).textOverflow]),
        };`);
      assert.equal(layout.width, 960);
      assert.equal(layout.rightEdges.length, 4);
      for (const right of layout.rightEdges) assert.ok(right <= 960 - 14, `cut off: ${layout.rightEdges}`);
      assert.deepEqual(layout.names, [["file-name", true, "ellipsis"], ["summary-file", true, "ellipsis"]]);
    } finally {
      await driver.manage().window().setRect({ width: 1200, height: 780 });
    }
  });
});
