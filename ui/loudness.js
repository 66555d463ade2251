"use strict";
// Loudness-matched comparison: listeners take the louder of two versions for the better one, so
// while the original and the processed sound are compared the louder plays turned down by the
// measured difference. The switch is remembered like the language; saving is not affected.

const Loudness = (() => {
  const { setText } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { t, formatDecimal, formatSigned } = typeof Texts === "object" ? Texts : require("./texts.js");

  const MATCH_KEY = "tonquel-audio-match-loudness";

  // The processed sound's loudness minus the original's in LU, or null when either was silent
  // or not measured.
  function loudnessDifference(loudness) {
    const input = loudness?.input?.lufs;
    const output = loudness?.output?.lufs;
    if (!Number.isFinite(input) || !Number.isFinite(output)) return null;
    return output - input;
  }

  // The element volumes that make both equally loud: the louder one is attenuated by the
  // difference, the other plays as it is. Both 1 without a difference or with matching off.
  function matchedVolumes(difference, matching) {
    if (!matching || !Number.isFinite(difference)) return { original: 1, processed: 1 };
    const attenuation = 10 ** (-Math.abs(difference) / 20);
    return difference > 0 ? { original: 1, processed: attenuation } : { original: attenuation, processed: 1 };
  }

  // "−0,8 LU" / "−0.8 LU".
  function formatLoudnessDifference(difference) {
    return `${formatSigned(difference)} LU`;
  }

  // Matching is on unless it was turned off.
  function readStoredMatching() {
    try {
      return window.localStorage.getItem(MATCH_KEY) !== "off";
    } catch {
      return true;
    }
  }

  function storeMatching(matching) {
    try {
      window.localStorage.setItem(MATCH_KEY, matching ? "on" : "off");
    } catch {
      // Without storage matching is on again next time.
    }
  }

  // "Bearbeitet ist 1,9 LU leiser als das Original" / "Processed is 1.9 LU quieter than the
  // original": the figure in words, for whoever does not know the unit.
  function loudnessNote(difference) {
    const tenths = Math.round(difference * 10);
    if (tenths === 0) return t("compare.same");
    return t(tenths < 0 ? "compare.quieter" : "compare.louder", { difference: formatDecimal(Math.abs(tenths) / 10) });
  }

  // Draws one comparison's switch, figure and note: root holds an input[type=checkbox], a
  // .loudness-figure and a .loudness-note.
  function renderLoudnessMatch(root, difference, matching) {
    root.querySelector("input").checked = matching;
    const shown = Number.isFinite(difference);
    const figure = root.querySelector(".loudness-figure");
    setText(figure, shown ? formatLoudnessDifference(difference) : "");
    figure.title = shown ? t("compare.difference") : "";
    setText(root.querySelector(".loudness-note"), shown ? loudnessNote(difference) : "");
  }

  return { loudnessDifference, matchedVolumes, formatLoudnessDifference, loudnessNote, readStoredMatching, storeMatching,
    renderLoudnessMatch };
})();

if (typeof module === "object") module.exports = Loudness;
