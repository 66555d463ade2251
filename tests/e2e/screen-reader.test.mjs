// What a screen reader user hears from the real program and what it finds in the window:
// Orca beside the program, whose accessibility bridge is on, on a framed 1366 x 768 screen. Orca
// must speak every outcome in the page's language and the Process button's current name during
// a job; the accessible tree must carry current names, roles and states in every page state.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";

import { Key } from "selenium-webdriver";

import { scratchDir, startDisplay, startWindowManager } from "./harness.mjs";
import {
  answerDialogs, click, launchInLanguage, makeJunk, makeSong, replaceNextJob, resultShows, useLanguage, waitUntil,
  walkFileStates,
} from "./page-driver.mjs";
import { startScreenReader } from "./screen-reader.mjs";

// The page's words at each outcome, as the page shows them.
const LANGUAGES = [
  {
    locale: "de_AT",
    lang: "de",
    previewReady: "Vorschau bereit: Balanced",
    process: "Datei bearbeiten",
    again: "Erneut bearbeiten",
    cancel: "Abbrechen",
    done: "Fertig bearbeitet: ",
    saved: "Gespeichert: ",
    saveFailed: "Die Datei konnte nicht gespeichert werden.",
    refused: "Hat nicht geklappt. In dieser Datei wurde kein nutzbares Audio gefunden.",
    language: "Sprache: Deutsch (zu Englisch wechseln)",
    menu: "Menü",
    choose: "MP3 oder M4A auswählen",
    landmarks: ["Audiodatei", "Intensität wählen", "Ergebnis"],
    compare: "Anhören: Original oder bearbeitet",
    errorTitle: "Hat nicht geklappt",
    openTitle: "Audiodatei auswählen",
    balancedDescription: "Empfohlener Startpunkt für die meisten Dateien.",
    pending: "Vorschau wird vorbereitet",
    started: "Abendlied.mp3 wird bearbeitet: Balanced",
    cancelled: "Bearbeitung abgebrochen",
    refusedFile: "Datei: kaputt.mp3",
    spectrum: "Spektrum, Balanced gegenüber Original",
    clock: /\d\d:\d\d von \d\d:\d\d/,
    previewPanel: "Vorschau panel",
  },
  {
    locale: "en_US",
    lang: "en",
    previewReady: "Preview ready: Balanced",
    process: "Process file",
    again: "Process again",
    cancel: "Cancel",
    done: "Processing complete: ",
    saved: "Saved: ",
    saveFailed: "The file could not be saved.",
    refused: "Something went wrong. No usable audio was found in this file.",
    language: "Language: English (switch to German)",
    menu: "Menu",
    choose: "Choose MP3 or M4A",
    landmarks: ["Audio file", "Choose intensity", "Result"],
    compare: "Listen to: original or processed",
    errorTitle: "Something went wrong",
    openTitle: "Choose audio file",
    balancedDescription: "Recommended starting point for most files.",
    pending: "Preview being prepared",
    started: "Processing Abendlied.mp3: Balanced",
    cancelled: "Processing cancelled",
    refusedFile: "File: kaputt.mp3",
    spectrum: "Spectrum, Balanced against the original",
    clock: /\d\d:\d\d of \d\d:\d\d/,
    previewPanel: "Preview panel",
  },
];

let reader;
let displayName;
before(async () => {
  displayName = await startDisplay({ width: 1366, height: 768 });
  await startWindowManager();
  reader = await startScreenReader();
});
after(async () => {
  await reader?.stop();
});

async function launchBesideScreenReader(locale, environment = {}) {
  return launchInLanguage(locale, { bus: "shared", environment: { ...reader.programEnvironment, ...environment } });
}

// The focused element's id.
const focused = (driver) => driver.executeScript("return document.activeElement.id");

async function tabTo(driver, target) {
  for (let i = 0; i < 20 && (await focused(driver)) !== target; i += 1) {
    await driver.actions().sendKeys(Key.TAB).perform();
  }
  assert.equal(await focused(driver), target);
}

describe("Orca", () => {
  for (const words of LANGUAGES) {
    test(`speaks every outcome, in ${words.locale}`, async () => {
      const fixtures = scratchDir("fixtures");
      const song = makeSong(fixtures, "Abendlied.mp3", 4);
      const started = reader.mark();
      const run = await launchBesideScreenReader(words.locale);
      const { driver } = run;
      try {
        // Orca follows the window once it is active.
        await reader.waitForSpeech("Tonquel Audio", { since: started, timeoutMs: 30000 });

        // A loaded song's preview of the selected preset.
        let mark = reader.mark();
        await answerDialogs(driver, { open: song });
        await click(driver, "#dropzone");
        await reader.waitForSpeech(words.previewReady, { since: mark, timeoutMs: 60000 });

        // Tabbing to the button while a job runs, and again after it.
        await replaceNextJob(driver);
        await click(driver, "#process-button");
        // From the drop zone: the controls between it and the button are locked while a job runs.
        await driver.executeScript(`document.getElementById("dropzone").focus()`);
        mark = reader.mark();
        await tabTo(driver, "process-button");
        await reader.waitForSpeech(`${words.cancel} push button`, { since: mark });
        await driver.executeScript("window.endHeldJob()");
        await waitUntil(driver, resultShows("empty"), "the held job did not end");
        await driver.executeScript(`document.getElementById("dropzone").focus()`);
        mark = reader.mark();
        await tabTo(driver, "process-button");
        await reader.waitForSpeech(`${words.process} push button`, { since: mark });

        // The finished job, with the name of the result.
        mark = reader.mark();
        await click(driver, "#process-button");
        await waitUntil(driver, resultShows("done"), "the job did not finish", 120000);
        const resultName = await driver.executeScript(`return document.getElementById("done-name").textContent`);
        await reader.waitForSpeech(`${words.done}${resultName}`, { since: mark });

        // Saving, where it works and where it cannot.
        const destination = path.join(scratchDir("saved"), "Abendlied leiser.mp3");
        mark = reader.mark();
        await answerDialogs(driver, { save: destination });
        await click(driver, "#save-button");
        await reader.waitForSpeech(`${words.saved}${destination}`, { since: mark });
        mark = reader.mark();
        await answerDialogs(driver, { save: path.join(fixtures, "no such folder", "x.mp3") });
        await click(driver, "#save-button");
        await reader.waitForSpeech(words.saveFailed, { since: mark });

        // A refused file: the title and the message.
        mark = reader.mark();
        await answerDialogs(driver, { open: makeJunk(fixtures, "kaputt.mp3", 50 * 1024) });
        await click(driver, "#dropzone");
        await reader.waitForSpeech(words.refused, { since: mark, timeoutMs: 60000 });

        // The language button, switched, is read in the other language when the focus comes back.
        const other = LANGUAGES.find((entry) => entry !== words);
        await tabTo(driver, "language-button");
        await driver.actions().sendKeys(Key.ENTER).perform();
        await waitUntil(driver, `document.documentElement.lang === "${other.lang}"`, "the language did not switch");
        await driver.executeScript(`document.getElementById("dropzone").focus()`);
        mark = reader.mark();
        await tabTo(driver, "language-button");
        await reader.waitForSpeech(`${other.language} push button`, { since: mark });
      } finally {
        await run.stop();
      }
    });
  }
});

// What Orca says where a user goes next: current names and descriptions, focus that stays in
// the page, the details of an error, a job's start and end, the spectrum's figures, and a
// playing slider that keeps quiet. Every miss is gathered, so that one run tells all of them.
describe("Orca at each step", () => {
  for (const words of LANGUAGES) {
    test(`hears what the page shows now, in ${words.locale}`, async () => {
      const fixtures = scratchDir("fixtures");
      const song = makeSong(fixtures, "Abendlied.mp3", 8);
      const junk = makeJunk(fixtures, "kaputt.mp3", 50 * 1024);
      const started = reader.mark();
      const run = await launchBesideScreenReader(words.locale);
      const { driver } = run;
      const misses = [];
      // Runs step and then waits for Orca to have said heard (a text or pattern) and nothing of
      // unheard since the step began.
      const expectSpeech = async (what, step, { heard = null, unheard = [], timeoutMs = 15000 }) => {
        const mark = reader.mark();
        await step();
        try {
          if (heard !== null) await reader.waitForSpeech(heard, { since: mark, timeoutMs });
          else await sleep(timeoutMs);
          // Orca goes on a moment after the words looked for.
          await sleep(1500);
          const said = reader.saidSince(mark).join(" ");
          for (const pattern of unheard) {
            const found = typeof pattern === "string" ? said.includes(pattern) : pattern.test(said);
            if (found) throw new Error(`Orca said ${pattern}: ${JSON.stringify(said)}`);
          }
        } catch (error) {
          misses.push(`${what}: ${error.message}`);
        }
      };
      const focusOn = (selector) => driver.executeScript("document.querySelector(arguments[0]).focus()", selector);
      const focusById = (id) => focusOn(`#${id}`);
      const pressTab = (keys = Key.TAB) => driver.actions().sendKeys(keys).perform();
      const xKey = (key) => spawnSync("xdotool", ["key", "--clearmodifiers", key], { env: { ...process.env, DISPLAY: displayName } });
      try {
        await reader.waitForSpeech("Tonquel Audio", { since: started, timeoutMs: 30000 });

        // A closed dialog hands the focus back to the page, where it was. (The window gives it to
        // the view's placeholder first, which Orca calls a greyed-out frame; then the page's
        // control is read.) A key of the display's: the dialog is the program's own window.
        const opening = reader.mark();
        await click(driver, "#dropzone");
        await reader.waitForSpeech(words.openTitle, { since: opening, timeoutMs: 30000 });
        await sleep(1000);
        await expectSpeech("a dialog closed", async () => xKey("Escape"),
          { heard: words.choose, unheard: [/grayed\W*$/] });

        await answerDialogs(driver, { open: song });
        await expectSpeech("the song loaded", () => click(driver, "#dropzone"), { heard: words.previewReady, timeoutMs: 60000 });
        await waitUntil(driver, `!document.querySelector('.preset[data-preset="balanced"] .preview-pending')`,
          "the preview was not marked ready");

        // The selected card's description, as it is once its preview is ready.
        await focusById("file-remove");
        await expectSpeech("the card's description", () => pressTab(),
          { heard: words.balancedDescription, unheard: [words.pending, /Balanced\W+Balanced/] });

        // The preview's panel is named once.
        await focusOn('.preset[data-preset="balanced"]');
        await expectSpeech("the preview's panel", () => pressTab(),
          { heard: words.previewPanel, unheard: [`${words.previewPanel} ${words.previewPanel}`, `${words.previewPanel}. ${words.previewPanel}`] });

        // The spectrum's figures, by Tab on the picture.
        await waitUntil(driver, `!document.getElementById("preview-spectrum").classList.contains("hidden")`,
          "the preview's spectrum was not shown", 60000);
        await focusById("preview-match-switch");
        await expectSpeech("the spectrum", () => pressTab(), { heard: /kHz\W+[^ ]*\d dB/ });

        // A playing slider keeps quiet, and speaks when the user moves it.
        await driver.executeScript(`document.querySelector("#preview-player .player-toggle").click()`);
        await waitUntil(driver, `!document.querySelector("#preview-player audio[data-preview='balanced']").paused`,
          "the preview did not play");
        await driver.executeScript(`document.querySelector("#preview-player .player-slider").focus()`);
        await sleep(1500);
        await expectSpeech("the playing slider", async () => {}, { unheard: [words.clock], timeoutMs: 4000 });
        await expectSpeech("the moved slider", () => pressTab(Key.ARROW_RIGHT), { heard: words.clock });
        await driver.executeScript(`document.querySelector("#preview-player .player-toggle").click()`);

        // A job's start and its cancellation.
        await replaceNextJob(driver);
        await expectSpeech("a job started", () => click(driver, "#process-button"), { heard: words.started });
        await expectSpeech("a job cancelled", () => driver.executeScript("window.endHeldJob()"), { heard: words.cancelled });

        // Past the last control the focus goes round to the first, never out of the page. A key
        // of the display's: the driver's keys stay inside the page.
        await focusById("process-button");
        await expectSpeech("Tab past Process", async () => xKey("Tab"),
          { heard: `${words.language} push button`, unheard: ["grayed", "ausgegraut", "leaving panel"] });

        // After Remove, and after Reset, the drop zone is named as it shows itself.
        await expectSpeech("the drop zone after Remove", () => click(driver, "#file-remove"),
          { heard: words.choose, unheard: ["Abendlied"] });
        await expectSpeech("the song loaded again", () => click(driver, "#dropzone"), { heard: words.previewReady, timeoutMs: 60000 });
        await click(driver, "#menu-button");
        await click(driver, "#menu-reset");
        await focusById("menu-button");
        await expectSpeech("the drop zone after Reset", () => pressTab(), { heard: words.choose, unheard: ["Abendlied"] });

        // The error's details are read.
        await answerDialogs(driver, { open: junk });
        await click(driver, "#dropzone");
        await waitUntil(driver, resultShows("error"), "the broken file was not refused", 60000);
        await focusById("error-title");
        await expectSpeech("the error's details", () => pressTab(), { heard: words.refusedFile });
      } finally {
        await run.stop();
      }
      assert.deepEqual(misses, []);
    });
  }
});

// Every accessible object below the node, the node first.
function flatten(node) {
  return [node, ...node.children.flatMap(flatten)];
}

// What must be in the tree in each state, in the words of the page's language: the names a
// screen reader reads and the states it tells.
function expectedObjects(state, words, file) {
  const expected = [
    { role: "push button", name: words.language },
    { role: "push button", name: words.menu, states: ["expandable"], without: ["expanded"] },
    { role: "push button", name: { working: words.cancel, done: words.again }[state] ?? words.process },
    { role: "push button", name: state === "idle" ? words.choose : file, prefix: true },
    ...words.landmarks.map((title, index) => ({ role: "landmark", name: `0${index + 1}${title}`, loose: true })),
  ];
  // A pressed button of a pair comes through as a toggle button.
  if (state === "preview") expected.push({ role: "toggle button", name: "Balanced", states: ["pressed"] });
  if (state === "done") expected.push({ role: "panel", name: words.compare, loose: true });
  if (state === "error") expected.push({ role: "heading", name: words.errorTitle });
  return expected;
}

// Spaces do not count in a loose name: the webview joins a heading's parts with or without one.
const bare = (text) => text.replace(/\s+/g, "");

function assertTree(tree, state, words, file) {
  const objects = flatten(tree);
  for (const wanted of expectedObjects(state, words, file)) {
    const found = objects.find((object) => object.role === wanted.role &&
      (wanted.prefix ? object.name.startsWith(wanted.name)
        : wanted.loose ? bare(object.name) === bare(wanted.name) : object.name === wanted.name));
    assert.ok(found, `${state} (${words.lang}): a ${wanted.role} named ${wanted.name}; found ` +
      JSON.stringify(objects.filter((object) => object.role === wanted.role).map((object) => object.name)));
    for (const flag of wanted.states ?? []) assert.ok(found.states.includes(flag), `${wanted.name} is ${flag}`);
    for (const flag of wanted.without ?? []) assert.ok(!found.states.includes(flag), `${wanted.name} is not ${flag}`);
  }
  // The working block's ring is the only progress bar, and only while a job runs.
  const bars = objects.filter((object) => object.role === "progress bar" && object.states.includes("showing"));
  assert.equal(bars.length, state === "working" ? 1 : 0, `${state} (${words.lang}): progress bars on view`);
  // The cards are radio buttons named by their label, the selected one checked.
  const cards = objects.filter((object) => object.role === "radio button");
  assert.equal(cards.length, 6, `${state} (${words.lang}): six preset cards`);
  assert.ok(cards.some((card) => card.name === "Balanced" && card.states.includes("checked")));
}

// Right after the tree was read over AT-SPI, WebKitWebDriver now and then fails to read a
// script's answer ("Could not parse script result"); the page itself is fine. A script that
// only reads (one that begins with "return") is then run again.
function rereadGarbledAnswers(driver) {
  const execute = driver.executeScript.bind(driver);
  driver.executeScript = async (script, ...args) => {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await execute(script, ...args);
      } catch (error) {
        const reads = typeof script === "string" && script.trimStart().startsWith("return");
        if (!reads || attempt === 5 || !String(error?.message).includes("Could not parse script result")) throw error;
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  };
}

test("the accessible tree names every control in its current words, in every state and both languages", async () => {
  const fixtures = scratchDir("fixtures");
  const song = makeSong(fixtures, "Morgenlied.mp3", 3);
  const junk = makeJunk(fixtures, "kaputt.mp3", 50 * 1024);
  const run = await launchBesideScreenReader("de_AT");
  const { driver } = run;
  rereadGarbledAnswers(driver);
  const checkBothLanguages = async (state) => {
    for (const words of LANGUAGES) {
      await useLanguage(driver, words.lang);
      await new Promise((resolve) => setTimeout(resolve, 300)); // the names are renewed two frames on
      assertTree(reader.tree("Tonquel Audio"), state, words, "Morgenlied.mp3");
    }
  };
  try {
    await checkBothLanguages("idle");
    await walkFileStates(driver, { song, broken: junk }, async (state) => {
      if (state === "idle-file") {
        await checkBothLanguages("file");
        await waitUntil(driver, `document.getElementById("preview-status").textContent === ""`, "no preview", 60000);
        await checkBothLanguages("preview");
      } else {
        await checkBothLanguages(state);
      }
    });
  } finally {
    await run.stop();
  }
});
