// A file whose name is not valid UTF-8, dropped from the desktop: the page shows a readable
// name and the file is inspected, processed, played and saved like any other.

import assert from "node:assert/strict";
import { existsSync, renameSync, statSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { dragFiles, launchProgram, scratchDir } from "./harness.mjs";
import { answerDialogs, click, makeSong, readView, waitUntil } from "./page-driver.mjs";

test("a name with bytes that are not UTF-8 works end to end in the window", async () => {
  const fixtures = scratchDir("fixtures");
  const made = makeSong(fixtures, "made.mp3", 3);
  // "Lied-", the byte 0xFF, ".mp3": a name that is bytes, not text.
  const realName = Buffer.concat([Buffer.from(`${fixtures}/Lied-`), Buffer.from([0xff]), Buffer.from(".mp3")]);
  renameSync(made, realName);
  const saved = path.join(scratchDir("saved"), "saved.mp3");
  const run = await launchProgram();
  try {
    const { driver } = run;
    await dragFiles("drop", 960, 540, [`file://${encodeURI(fixtures)}/Lied-%FF.mp3`]);
    await waitUntil(driver, `document.getElementById("file-name").textContent !== ""
      || !document.getElementById("state-error").classList.contains("hidden")`, "the dropped file was not taken");
    let view = await readView(driver);
    assert.equal(view.error, null, "the file was inspected");
    assert.equal(view.file.name, "Lied-\uFFFD.mp3");

    await click(driver, "#process-button");
    await waitUntil(driver, `!document.getElementById("state-done").classList.contains("hidden")
      || !document.getElementById("state-error").classList.contains("hidden")`, "the job did not end", 120000);
    view = await readView(driver);
    assert.equal(view.error, null, "the file was processed");
    assert.equal(view.done.name, "Lied-\uFFFD - fixed.mp3");

    await click(driver, "#listen-original");
    await waitUntil(driver, `document.getElementById("audio").readyState >= 1
      || document.getElementById("audio").error !== null`, "the original did not load");
    assert.equal(await driver.executeScript("return document.getElementById('audio').error"), null,
      "the original plays");

    await answerDialogs(driver, { save: saved });
    await click(driver, "#save-button");
    await waitUntil(driver, `!document.getElementById("saved-note").classList.contains("hidden")`,
      "no note after saving");
    assert.ok((await readView(driver)).done.savedNote.endsWith(saved));
    assert.ok(existsSync(saved) && statSync(saved).size > 0);
  } finally {
    await run.stop();
  }
});
