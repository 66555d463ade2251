// Which language the page of the real program speaks: at the first start, after the switch,
// and after a restart.

import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { scratchDir, userFolders } from "./harness.mjs";
import {
  answerDialogs, click, deliver, launchInLanguage, makeSong, readView, visibleWords, waitUntil,
} from "./page-driver.mjs";

// Words of each language that the page shows with a file chosen and a refused drop on view:
// the top buttons' tooltips, panel titles, the badge, presets, file buttons, the action bar,
// the error and the file size's number format.
const WORDS = {
  en: ["Language: English (switch to German)", "Menu", "Open file …", "Reset", "Audio file", "Choose intensity",
    "Result", "Recommended", "Gentle", "Light reduction for files that sound only slightly too bright.", "Strong",
    "Other file", "Remove", "100% local. Your audio stays with you.", "Something went wrong",
    "Only MP3 and M4A are supported.", "Process file", "0.1 MB"],
  de: ["Sprache: Deutsch (zu Englisch wechseln)", "Menü", "Datei öffnen …", "Zurücksetzen", "Audiodatei",
    "Intensität wählen", "Ergebnis", "Empfohlen", "Sanft", "Leichte Reduktion für Dateien, die nur etwas zu hell wirken.",
    "Kräftig", "Andere Datei", "Entfernen", "100 % lokal. Dein Audio bleibt bei dir.", "Hat nicht geklappt",
    "Nur MP3 und M4A werden unterstützt.", "Datei bearbeiten", "0,1 MB"],
};

async function assertSpeaks(driver, language) {
  const other = language === "de" ? "en" : "de";
  const words = await visibleWords(driver);
  for (const word of WORDS[language]) assert.ok(words.includes(word), `${language}: "${word}" is shown`);
  for (const word of WORDS[other]) assert.ok(!words.includes(word), `${language}: "${word}" is gone`);
  assert.equal((await readView(driver)).lang, language);
}

async function closeProgram(run) {
  await run.driver.close();
  assert.equal(await run.exitStatus(), 0);
  await run.stop();
}

test("the page starts in the preferred language, the switch translates everything and is kept", async () => {
  const fixtures = scratchDir("fixtures");
  const song = makeSong(fixtures, "song.mp3", 5);
  const folders = userFolders();

  const first = await launchInLanguage("de_AT", { folders });
  try {
    const { driver } = first;
    await answerDialogs(driver, { open: song });
    await click(driver, "#dropzone");
    await waitUntil(driver, `document.getElementById("file-name").textContent === "song.mp3"`, "the file was not loaded");
    await deliver(driver, "drag-drop", { paths: [path.join(fixtures, "notes.txt")] });
    await waitUntil(driver, `!document.getElementById("state-error").classList.contains("hidden")`, "no error shown");
    await assertSpeaks(driver, "de");

    await click(driver, "#language-button");
    await assertSpeaks(driver, "en");
    assert.equal(await driver.executeScript("return localStorage.getItem('tonquel-audio-language')"), "en");
  } finally {
    await closeProgram(first);
  }

  // The stored choice wins over the German preference on the next start.
  const second = await launchInLanguage("de_AT", { folders });
  try {
    const view = await readView(second.driver);
    assert.equal(view.lang, "en");
    assert.equal(view.summary.file, "No file selected");
  } finally {
    await second.stop();
  }
});

test("without a stored choice a preference other than German starts in English", async () => {
  const run = await launchInLanguage("fr_FR");
  try {
    const view = await readView(run.driver);
    assert.equal(view.lang, "en");
    assert.equal(view.summary.file, "No file selected");
  } finally {
    await run.stop();
  }
});
