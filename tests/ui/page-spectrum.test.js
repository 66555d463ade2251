"use strict";
// The spectrum's text for screen readers: the change per broad range from the measured bands.

const test = require("node:test");
const assert = require("node:assert/strict");
const { rangeChanges, rangeChangeText } = require("../../ui/spectrum.js");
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
