// Real pointer presses on the cancel button while a long job sends progress: a press held
// across progress events and quick ones must each reach the page as a click that cancels.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { scratchDir } from "./harness.mjs";
import { answerDialogs, click, launchInLanguage, makeSong, readView, waitUntil } from "./page-driver.mjs";

const working = `!document.getElementById("state-working").classList.contains("hidden")`;
const idle = `!document.getElementById("state-empty").classList.contains("hidden")`;
const shownPercent = `Number.parseInt(document.getElementById("ring-percent").textContent, 10)`;

describe("cancelling with the pointer", () => {
  let run;
  let driver;
  before(async () => {
    const song = makeSong(scratchDir("fixtures"), "long song.mp3", 600);
    run = await launchInLanguage("en_US");
    driver = run.driver;
    await answerDialogs(driver, { open: song });
    await click(driver, "#menu-button");
    await click(driver, "#menu-open");
    await waitUntil(driver, `document.getElementById("file-name").textContent === "long song.mp3"`, "no file");
    await click(driver, '.preset[data-preset="total"]');
  });
  after(async () => {
    await run?.stop();
  });

  // Starts a job and waits until ffmpeg reports progress, so that events are arriving.
  async function startJob() {
    await click(driver, "#process-button");
    await waitUntil(driver, working, "the job did not start");
    await waitUntil(driver, `${shownPercent} >= 2`, "no progress arrived", 60000);
  }

  async function expectCancelled(what) {
    await waitUntil(driver, idle, `${what}: the job ran on`, 15000);
    const view = await readView(driver);
    assert.equal(view.error, null, what);
    assert.equal(view.process.label, "Process file", what);
  }

  test("a press held on the label while progress events arrive cancels the job", async () => {
    await startJob();
    const label = await driver.findElement({ css: "#process-label" });
    const pressedAt = await driver.executeScript(`return ${shownPercent}`);
    await driver.actions({ async: true }).move({ origin: label }).press().perform();
    await waitUntil(driver, `${shownPercent} > ${pressedAt} + 1`, "no progress while the button was held", 60000);
    await driver.actions({ async: true }).release().perform();
    await expectCancelled("held press");
  });

  test("quick presses on the label and the icon each cancel a job", async () => {
    for (const target of ["#process-label", '#process-button [data-icon="wand"]', "#process-label"]) {
      await startJob();
      const element = await driver.findElement({ css: target });
      await driver.actions({ async: true }).move({ origin: element }).press().pause(40).release().perform();
      await expectCancelled(`quick press on ${target}`);
    }
  });
});
