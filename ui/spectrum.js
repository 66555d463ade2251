"use strict";
// A small picture of what a preset does: the band levels of the original and the processed
// sound from 1 to 20 kHz on a logarithmic axis, as the backend measured them, and the same for
// screen readers as the change per broad range.

const Spectrum = (() => {
  const { setText } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { t, formatSigned } = typeof Texts === "object" ? Texts : require("./texts.js");

  const SVG = "http://www.w3.org/2000/svg";
  const WIDTH = 300;
  const HEIGHT = 88;
  // Below the plot, for the frequency labels, and left of it, for the level labels.
  const LABEL_ROOM = 16;
  const LEVEL_ROOM = 48;
  const LEVEL_STEP_DB = 12;
  const LOWEST_HZ = 1000;
  const HIGHEST_HZ = 20000;
  const GRID_KHZ = [1, 2, 5, 10, 20];
  // The backend's lowest band level: a band with less sound, or none, reads this.
  const FLOOR_DB = -120;

  // The ranges the text names; a band belongs to the last range that starts at or below its
  // centre, so the top band (centred just above 20 kHz) is in the highest.
  const RANGES_KHZ = [[1, 2], [2, 4], [4, 8], [8, 12], [12, 20]];

  // A band's level as the picture and its text take it: the floor for anything below it, and
  // nothing for a band not measured.
  function shownLevel(level) {
    return Number.isFinite(level) ? Math.max(level, FLOOR_DB) : null;
  }

  function shownLevels(levels) {
    return levels.map(shownLevel).filter((level) => level !== null);
  }

  // The level change of each broad range in dB: the processed bands' power over the original
  // bands' power, counting only bands measured in both. Ranges without such a band are left out.
  function rangeChanges(spectrum) {
    const sums = RANGES_KHZ.map(([from, to]) => ({ from, to, input: 0, output: 0, bands: 0 }));
    spectrum.centresHz.forEach((centre, band) => {
      const input = shownLevel(spectrum.input[band]);
      const output = shownLevel(spectrum.output[band]);
      if (input === null || output === null) return;
      const range = sums.findLast((sum) => sum.from * 1000 <= centre * 1.001);
      if (range === undefined) return;
      range.input += 10 ** (input / 10);
      range.output += 10 ** (output / 10);
      range.bands += 1;
    });
    return sums.filter((sum) => sum.bands > 0)
      .map(({ from, to, input, output }) => ({ from, to, change: 10 * Math.log10(output / input) }));
  }

  // "8–12 kHz: −3,1 dB" / "8–12 kHz: −3.1 dB".
  function rangeChangeText({ from, to, change }) {
    return `${from}–${to} kHz: ${formatSigned(change)} dB`;
  }

  function x(hz) {
    return LEVEL_ROOM + (Math.log10(hz / LOWEST_HZ) / Math.log10(HIGHEST_HZ / LOWEST_HZ)) * (WIDTH - LEVEL_ROOM);
  }

  // The height of a level within the picture's range (low to high dB), the lowest at the bottom.
  function y(level, low, high) {
    return Math.min(HEIGHT, HEIGHT - ((level - low) / (high - low)) * HEIGHT);
  }

  // "−24 dB", with a real minus sign.
  function levelText(db) {
    return `${db < 0 ? "\u2212" : ""}${Math.abs(db)} dB`;
  }

  function svgElement(tag, attributes) {
    const node = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
    return node;
  }

  // The points of one side's line, [x, y] per band measured, within the picture's level scale.
  function linePoints(spectrum, side, { low, high }) {
    const points = [];
    spectrum.centresHz.forEach((centre, band) => {
      const level = shownLevel(spectrum[side][band]);
      if (level === null) return;
      points.push([x(Math.min(centre, HIGHEST_HZ)), y(level, low, high)]);
    });
    return points;
  }

  function levelLine(spectrum, side, scale) {
    const points = linePoints(spectrum, side, scale).map(([left, top]) => `${left.toFixed(1)},${top.toFixed(1)}`);
    return svgElement("polyline", { class: `spectrum-${side}`, points: points.join(" ") });
  }

  // The picture's level range in dB: the original's, in whole 6 dB steps with room below for
  // what a preset takes away, so that the original's line stays put while the presets change;
  // never below the floor, where a cut to silence is drawn.
  function levelScale(spectrum) {
    const original = shownLevels(spectrum.input);
    const levels = original.length > 0 ? original : shownLevels(spectrum.output);
    const high = Math.ceil(Math.max(...levels) / 6) * 6 + 3;
    const low = Math.max(FLOOR_DB, Math.floor(Math.min(...levels) / 6) * 6 - 21);
    return { low, high };
  }

  function drawing(spectrum) {
    const scale = levelScale(spectrum);
    const { low, high } = scale;
    const svg = svgElement("svg",
      { viewBox: `0 0 ${WIDTH} ${HEIGHT + LABEL_ROOM}`, "aria-hidden": "true", focusable: "false" });
    // A dashed line and its level every 12 dB, the band levels being what they are: a scale to
    // read a preset's cut by.
    for (let level = Math.ceil(low / LEVEL_STEP_DB) * LEVEL_STEP_DB; level < high; level += LEVEL_STEP_DB) {
      const height = y(level, low, high);
      if (height < 6 || height > HEIGHT - 4) continue; // no room for the label at the edges
      svg.append(svgElement("line", { class: "spectrum-level", x1: LEVEL_ROOM, x2: WIDTH, y1: height, y2: height }));
      const label = svgElement("text", { class: "spectrum-label", x: LEVEL_ROOM - 4, y: height + 4, "text-anchor": "end" });
      label.textContent = levelText(level);
      svg.append(label);
    }
    for (const khz of GRID_KHZ) {
      const position = x(khz * 1000);
      svg.append(svgElement("line", { class: "spectrum-grid", x1: position, x2: position, y1: 0, y2: HEIGHT }));
      const label = svgElement("text", { class: "spectrum-label", x: position, y: HEIGHT + LABEL_ROOM - 3,
        "text-anchor": khz === 1 ? "start" : khz === 20 ? "end" : "middle" });
      label.textContent = khz === 20 ? "20 kHz" : String(khz);
      svg.append(label);
    }
    svg.append(levelLine(spectrum, "input", scale), levelLine(spectrum, "output", scale));
    return svg;
  }

  function isSpectrum(spectrum) {
    return spectrum !== null && typeof spectrum === "object" && Array.isArray(spectrum.centresHz) &&
      Array.isArray(spectrum.input) && Array.isArray(spectrum.output) &&
      [...spectrum.input, ...spectrum.output].some(Number.isFinite);
  }

  // The spectrum each box shows, so that a redraw for anything else leaves the picture alone.
  const drawn = new WeakMap();

  // Draws the spectrum into root (a box with a .spectrum-plot and a .spectrum-processed legend
  // entry, a picture for assistive technology), or hides it without numbers. The picture is
  // named by the change per range, the words that a screen reader reads for it on Tab and by its
  // browse keys. processedName: what the processed side is called.
  function renderSpectrum(root, spectrum, processedName) {
    const shown = isSpectrum(spectrum);
    root.classList.toggle("hidden", !shown);
    if (!shown) return;
    if (drawn.get(root) !== spectrum) {
      root.querySelector(".spectrum-plot").replaceChildren(drawing(spectrum));
      drawn.set(root, spectrum);
    }
    setText(root.querySelector(".spectrum-processed"), processedName);
    const name = [t("spectrum.text", { preset: processedName }), ...rangeChanges(spectrum).map(rangeChangeText)];
    const label = `${name.join(". ")}.`;
    if (root.getAttribute("aria-label") !== label) root.setAttribute("aria-label", label);
  }

  return { PLOT_HEIGHT: HEIGHT, rangeChanges, rangeChangeText, levelScale, linePoints, renderSpectrum };
})();

if (typeof module === "object") module.exports = Spectrum;
