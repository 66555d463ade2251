// Comparing fairly: the louder of original and processed plays turned down by the measured
// difference, the switch that turns this off is kept across starts, and the preview and the
// result show the band levels of the original and the processed sound.

import assert from "node:assert/strict";
import { test } from "node:test";

import { scratchDir, userFolders } from "./harness.mjs";
import {
  answerDialogs, click, clickPreset, launchInLanguage, makeSong, resultShows, waitUntil,
} from "./page-driver.mjs";

// What the page shows and plays at: the figure read back as a number, the switch and the volume
// of every preview element and the result's player.
const READ_COMPARISON = `
  const [prefix] = arguments;
  const figure = document.getElementById(prefix + "-loudness").textContent;
  const volumes = {};
  for (const audio of document.querySelectorAll("#preview-player audio")) volumes[audio.dataset.preview] = audio.volume;
  const result = document.getElementById("audio");
  return {
    figure,
    difference: figure === "" ? null : Number(figure.replace("\\u2212", "-").replace(",", ".").replace(" LU", "")),
    switchOn: document.querySelector("#" + prefix + "-match input").checked,
    switchName: document.querySelector("#" + prefix + "-match label").textContent,
    role: document.querySelector("#" + prefix + "-match input").getAttribute("role"),
    volumes,
    resultVolume: result ? result.volume : null,
  };`;

// The spectrum of the preview or of the result: one picture for screen readers, named by its
// title and a sentence per range, which nothing may hide from them.
const READ_SPECTRUM = `
  const [prefix] = arguments;
  const figure = document.getElementById(prefix + "-spectrum");
  const points = (side) => figure.querySelector(".spectrum-" + side)?.getAttribute("points") ?? "";
  const [label, ...lines] = (figure.getAttribute("aria-label") ?? "").replace(/[.]$/, "").split(". ");
  return {
    shown: !figure.classList.contains("hidden") && figure.getClientRects().length > 0,
    readable: figure.getAttribute("role") === "img" && figure.tabIndex === 0 &&
      figure.closest("[aria-hidden='true'], .hidden") === null,
    input: points("input"),
    output: points("output"),
    label,
    lines,
  };`;

const attenuation = (difference) => 10 ** (-Math.abs(difference) / 20);
const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.01, `${what}: ${actual} ≠ ${expected}`);

// The preset's preview, its loudness figure and its spectrum are on view.
async function previewShown(driver, key) {
  await waitUntil(driver, `document.querySelector('#preview-player audio[data-preview="${key}"]') !== null &&
    document.querySelector('#preview-player audio[data-preview="original"]') !== null &&
    document.getElementById("preview-loudness").textContent !== ""`, `the ${key} preview did not come`, 180000);
}

function assertMatched(comparison, key) {
  assert.ok(comparison.switchOn);
  const louder = comparison.difference > 0 ? key : "original";
  const quieter = louder === "original" ? key : "original";
  close(comparison.volumes[louder], attenuation(comparison.difference), `${louder} turned down`);
  assert.equal(comparison.volumes[quieter], 1, `${quieter} plays as it is`);
}

test("the louder side is matched in the preview and after a job, the switch is kept, the spectrum follows the preset", async (context) => {
  const fixtures = scratchDir("fixtures");
  const song = makeSong(fixtures, "song.mp3", 15);
  const folders = userFolders();

  const first = await launchInLanguage("de_DE", { folders });
  try {
    const { driver } = first;
    await answerDialogs(driver, { open: song });
    await click(driver, "#dropzone");
    await previewShown(driver, "balanced");
    await waitUntil(driver, `document.querySelectorAll(".preview-pending").length === 0`, "the previews did not all come",
      240000);

    const balanced = await driver.executeScript(READ_COMPARISON, "preview");
    context.diagnostic(JSON.stringify(balanced));
    assert.match(balanced.figure, /^[−+]?\d+,\d LU$/);
    assert.equal(balanced.switchName, "Lautstärke angleichen");
    assert.equal(balanced.role, "switch");
    assertMatched(balanced, "balanced");
    const balancedSpectrum = await driver.executeScript(READ_SPECTRUM, "preview");
    assert.ok(balancedSpectrum.shown);
    assert.ok(balancedSpectrum.input.split(" ").length >= 10, balancedSpectrum.input);
    assert.equal(balancedSpectrum.label, "Spektrum, Balanced gegenüber Original");
    assert.equal(balancedSpectrum.lines.length, 5, balancedSpectrum.lines.join("\n"));
    for (const line of balancedSpectrum.lines) assert.match(line, /^\d+–\d+ kHz: [−+]?\d+,\d dB$/);

    // The strongest preset takes more highs away and is matched by its own difference.
    await clickPreset(driver, "total");
    const total = await driver.executeScript(READ_COMPARISON, "preview");
    context.diagnostic(JSON.stringify(total));
    assertMatched(total, "total");
    const totalSpectrum = await driver.executeScript(READ_SPECTRUM, "preview");
    assert.equal(totalSpectrum.input, balancedSpectrum.input, "the original's line stays");
    assert.notEqual(totalSpectrum.output, balancedSpectrum.output, "the processed line follows the preset");
    assert.notDeepEqual(totalSpectrum.lines, balancedSpectrum.lines);
    assert.equal(totalSpectrum.label, "Spektrum, Total Control gegenüber Original");
    await first.screenshot("preview-spectrum-de");

    await click(driver, "#language-button");
    const english = await driver.executeScript(READ_COMPARISON, "preview");
    assert.equal(english.switchName, "Match loudness");
    assert.equal(english.figure, total.figure.replace(",", "."));
    const englishSpectrum = await driver.executeScript(READ_SPECTRUM, "preview");
    assert.equal(englishSpectrum.label, "Spectrum, Total Control against the original");
    assert.deepEqual(englishSpectrum.lines, totalSpectrum.lines.map((line) => line.replace(",", ".")));
    await first.screenshot("preview-spectrum-en");

    await click(driver, "#preview-match .switch");
    const unmatched = await driver.executeScript(READ_COMPARISON, "preview");
    assert.equal(unmatched.switchOn, false);
    assert.equal(unmatched.figure, english.figure, "the difference is still shown");
    for (const [key, volume] of Object.entries(unmatched.volumes)) assert.equal(volume, 1, key);
    assert.equal(await driver.executeScript("return localStorage.getItem('tonquel-audio-match-loudness')"), "off");
    await driver.close();
    assert.equal(await first.exitStatus(), 0);
  } finally {
    await first.stop();
  }

  // The next start keeps matching off; turned on again it holds for the job's A/B as well.
  const second = await launchInLanguage("de_DE", { folders });
  try {
    const { driver } = second;
    await answerDialogs(driver, { open: song });
    await click(driver, "#dropzone");
    await previewShown(driver, "balanced");
    const kept = await driver.executeScript(READ_COMPARISON, "preview");
    assert.equal(kept.switchOn, false);
    assert.equal(kept.switchName, "Match loudness", "the language was kept too");
    for (const [key, volume] of Object.entries(kept.volumes)) assert.equal(volume, 1, key);

    await click(driver, "#process-button");
    await waitUntil(driver, resultShows("done"), "the job did not finish", 180000);
    await waitUntil(driver, `document.getElementById("audio") !== null`, "the result's player was not made");
    const unmatchedResult = await driver.executeScript(READ_COMPARISON, "result");
    assert.match(unmatchedResult.figure, /^[−+]?\d+\.\d LU$/);
    assert.equal(unmatchedResult.resultVolume, 1);

    await click(driver, "#result-match .switch");
    const processed = await driver.executeScript(READ_COMPARISON, "result");
    context.diagnostic(JSON.stringify(processed));
    assert.ok(processed.switchOn);
    close(processed.resultVolume, processed.difference > 0 ? attenuation(processed.difference) : 1, "processed side");
    await click(driver, "#listen-original");
    const original = await driver.executeScript(READ_COMPARISON, "result");
    close(original.resultVolume, processed.difference < 0 ? attenuation(processed.difference) : 1, "original side");
    assert.equal(await driver.executeScript("return localStorage.getItem('tonquel-audio-match-loudness')"), "on");

    // The result's spectrum: the whole song against the result, read out in both languages.
    const balancedResult = await driver.executeScript(READ_SPECTRUM, "result");
    context.diagnostic(JSON.stringify(balancedResult));
    assert.ok(balancedResult.shown);
    assert.ok(balancedResult.readable);
    assert.ok(balancedResult.input.split(" ").length >= 10, balancedResult.input);
    assert.ok(balancedResult.output.split(" ").length >= 10, balancedResult.output);
    assert.equal(balancedResult.label, "Spectrum, Balanced against the original");
    assert.equal(balancedResult.lines.length, 5, balancedResult.lines.join("\n"));
    for (const line of balancedResult.lines) assert.match(line, /^\d+–\d+ kHz: [−+]?\d+\.\d dB$/);
    assert.ok(balancedResult.lines.some((line) => line.includes("−")), "the preset takes highs away");
    await click(driver, "#language-button");
    const germanResult = await driver.executeScript(READ_SPECTRUM, "result");
    assert.equal(germanResult.label, "Spektrum, Balanced gegenüber Original");
    assert.deepEqual(germanResult.lines, balancedResult.lines.map((line) => line.replace(".", ",")));
    assert.equal(germanResult.output, balancedResult.output);

    // A new result brings its own spectrum: the same song, another preset.
    await clickPreset(driver, "total");
    await click(driver, "#process-button");
    await waitUntil(driver, `${resultShows("done")} &&
      document.getElementById("result-spectrum").getAttribute("aria-label").includes("Total")`,
    "the second job did not finish", 180000);
    const totalResult = await driver.executeScript(READ_SPECTRUM, "result");
    assert.ok(totalResult.shown);
    assert.equal(totalResult.label, "Spektrum, Total Control gegenüber Original");
    assert.equal(totalResult.input, balancedResult.input, "the same song's line");
    assert.notEqual(totalResult.output, balancedResult.output, "the result's line is the new one");
    assert.notDeepEqual(totalResult.lines, germanResult.lines);
    await second.screenshot("result-spectrum-de");
  } finally {
    await second.stop();
  }
});
