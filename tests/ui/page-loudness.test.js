"use strict";
// Loudness-matched comparison: the measured difference, the volumes that match it and its text.

const test = require("node:test");
const assert = require("node:assert/strict");
const page = require("../../ui/loudness.js");
const { inLanguage } = require("./in-language.js");

const measured = (input, output) => ({ input: { lufs: input, truePeakDbtp: -1 }, output: { lufs: output, truePeakDbtp: -1 } });

test("the difference is the processed loudness minus the original's, and none where either is silent or missing", () => {
  assert.ok(Math.abs(page.loudnessDifference(measured(-6.1, -8.5)) - -2.4) < 1e-9);
  assert.equal(page.loudnessDifference(measured(-14, -12.5)), 1.5);
  for (const loudness of [measured(null, -8), measured(-8, null), { input: { lufs: -8 } }, null, undefined]) {
    assert.equal(page.loudnessDifference(loudness), null, JSON.stringify(loudness));
  }
});

test("matching turns the louder side down by the difference and leaves the other at full volume", () => {
  const cases = [
    [-6, true, { original: 10 ** (-6 / 20), processed: 1 }],
    [-0.8, true, { original: 10 ** (-0.8 / 20), processed: 1 }],
    [2.4, true, { original: 1, processed: 10 ** (-2.4 / 20) }],
    [0, true, { original: 1, processed: 1 }],
    [null, true, { original: 1, processed: 1 }],
    [-6, false, { original: 1, processed: 1 }],
    [2.4, false, { original: 1, processed: 1 }],
  ];
  for (const [difference, matching, expected] of cases) {
    const volumes = page.matchedVolumes(difference, matching);
    for (const side of ["original", "processed"]) {
      assert.ok(Math.abs(volumes[side] - expected[side]) < 1e-12, `${difference} ${matching} ${side}: ${volumes[side]}`);
    }
  }
  assert.ok(Math.abs(page.matchedVolumes(-6, true).original - 0.501) < 0.001, "6 LU is half the amplitude");
});

test("the difference reads with one decimal, a real minus sign and the language's decimal mark", () => {
  const cases = [
    [-0.8, "\u22120,8 LU", "\u22120.8 LU"],
    [-2.44, "\u22122,4 LU", "\u22122.4 LU"],
    [1.25, "+1,3 LU", "+1.3 LU"],
    [-0.04, "0,0 LU", "0.0 LU"],
    [0, "0,0 LU", "0.0 LU"],
    [-12, "\u221212,0 LU", "\u221212.0 LU"],
  ];
  for (const [difference, german, english] of cases) {
    assert.equal(inLanguage("de", () => page.formatLoudnessDifference(difference)), german, String(difference));
    assert.equal(inLanguage("en", () => page.formatLoudnessDifference(difference)), english, String(difference));
  }
});

test("the note says in words which side is louder and by how much, as the figure rounds it", () => {
  const cases = [
    [-1.94, "Bearbeitet ist 1,9 LU leiser als das Original", "Processed is 1.9 LU quieter than the original"],
    [1.25, "Bearbeitet ist 1,3 LU lauter als das Original", "Processed is 1.3 LU louder than the original"],
    [-0.04, "Bearbeitet ist so laut wie das Original", "Processed is as loud as the original"],
    [0, "Bearbeitet ist so laut wie das Original", "Processed is as loud as the original"],
  ];
  for (const [difference, german, english] of cases) {
    assert.equal(inLanguage("de", () => page.loudnessNote(difference)), german, String(difference));
    assert.equal(inLanguage("en", () => page.loudnessNote(difference)), english, String(difference));
  }
});
