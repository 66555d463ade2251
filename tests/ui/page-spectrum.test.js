"use strict";
// The spectrum's text for screen readers, the change per broad range from the measured bands,
// and the picture's level scale.

const test = require("node:test");
const assert = require("node:assert/strict");
const { PLOT_HEIGHT, rangeChanges, rangeChangeText, levelScale, linePoints } = require("../../ui/spectrum.js");
const { inLanguage } = require("./in-language.js");

// The backend's third-octave centres from 1 kHz to just above 20 kHz.
const centresHz = Array.from({ length: 14 }, (_, band) => 1000 * 2 ** (band / 3));

function spectrumWith(outputByBand, inputByBand = {}) {
  return {
    centresHz,
    input: centresHz.map((_, band) => inputByBand[band] ?? -30),
    output: centresHz.map((_, band) => (band in outputByBand ? outputByBand[band] : -30)),
  };
}

const texts = (spectrum) => rangeChanges(spectrum).map(rangeChangeText);

test("each broad range reads its change in dB, with the top band in the highest range", () => {
  // Bands 9 and 10 (8 and 10 kHz) are the 8–12 kHz range; band 13 (20.2 kHz) belongs to 12–20 kHz.
  const spectrum = spectrumWith({ 9: -33.1, 10: -33.1, 13: -36 });
  assert.deepEqual(inLanguage("de", () => texts(spectrum)), [
    "1–2 kHz: 0,0 dB", "2–4 kHz: 0,0 dB", "4–8 kHz: 0,0 dB", "8–12 kHz: \u22123,1 dB",
    "12–20 kHz: \u22121,2 dB",
  ]);
  assert.deepEqual(inLanguage("en", () => texts(spectrum)).slice(3, 4), ["8–12 kHz: \u22123.1 dB"]);
  assert.deepEqual(inLanguage("en", () => texts(spectrumWith({ 0: -28.8 }))).slice(0, 1), ["1–2 kHz: +0.4 dB"]);
});

test("a range sums its bands' power and leaves out bands measured on one side only", () => {
  // 2–4 kHz: one of three bands nearly silent takes a third of the power away (−1.8 dB), where
  // an average of the dB figures would say −33 dB.
  // 1–2 kHz: a band the processed sound lacks is left out, not taken as silence.
  // 12–20 kHz: no band measured on both sides, no line.
  const spectrum = spectrumWith({ 2: null, 5: -120, 11: null, 12: null, 13: null });
  assert.deepEqual(inLanguage("en", () => texts(spectrum)), [
    "1–2 kHz: 0.0 dB", "2–4 kHz: \u22121.8 dB", "4–8 kHz: 0.0 dB", "8–12 kHz: 0.0 dB",
  ]);
});

test("bands at the floor of -120 dB, or reported below it, sit on the scale's bottom", () => {
  // Bands above the rate's reach, or with no sound, read the floor; the room left below the
  // original's lowest band for a preset's cut must not reach past it.
  const cases = [
    { name: "original at the floor", spectrum: spectrumWith({ 12: -120, 13: -120 }, { 12: -120, 13: -120 }), band: 13 },
    { name: "processed cut to the floor", spectrum: spectrumWith({ 11: -120 }, { 11: -104 }), band: 11 },
    { name: "a level below the floor", spectrum: spectrumWith({ 13: -135 }, { 13: -120 }), band: 13 },
  ];
  for (const { name, spectrum, band } of cases) {
    const scale = levelScale(spectrum);
    assert.equal(scale.low, -120, name);
    const output = linePoints(spectrum, "output", scale);
    assert.equal(output[band][1], PLOT_HEIGHT, name);
    assert.ok(output.every(([, top]) => top <= PLOT_HEIGHT), name);
  }
  // Above the floor the room below the original's lowest band stays.
  assert.equal(levelScale(spectrumWith({}, { 4: -61 })).low, -87);
});

test("the text takes a level below the floor as the floor, as the picture draws it", () => {
  // 12–20 kHz: −60 dB in, −135 dB out reads as the cut to the floor, −60 dB, not −75 dB.
  const spectrum = spectrumWith({ 11: -135, 12: -135, 13: -135 }, { 11: -60, 12: -60, 13: -60 });
  assert.deepEqual(inLanguage("en", () => texts(spectrum)).at(-1), "12–20 kHz: \u221260.0 dB");
});
