"use strict";
// The six preset cards: a radio group drawn from the selected preset, locked while a job runs,
// each card marked while its preview is being made.

const Presets = (() => {
  const { byId, element, steppedIndex } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { t, presetLabel } = typeof Texts === "object" ? Texts : require("./texts.js");
  const { icon, iconElement } = typeof Icons === "object" ? Icons : require("./icons.js");

  const PRESET_ORDER = ["gentle", "balanced", "strong", "deep", "rescue", "total"];
  const DEFAULT_PRESET = "balanced";
  const PRESET_ICONS = {
    gentle: "feather",
    balanced: "sliders",
    strong: "wave",
    deep: "sparkles",
    rescue: "medkit",
    total: "zap",
  };

  // A card is named by its label alone and described by its description; the recommended card's
  // description says so already, so its badge is not read a second time. The group is
  // one stop for the Tab key, on the selected card; the arrow keys move the selection.
  function buildPresetCard(key, { selected, locked, pending }) {
    const checked = key === selected;
    const card = element("button", "preset");
    card.type = "button";
    card.setAttribute("role", "radio");
    card.setAttribute("aria-checked", String(checked));
    card.tabIndex = checked ? 0 : -1;
    card.dataset.preset = key;
    card.disabled = locked;
    const label = element("strong", "", presetLabel(key));
    const description = element("small", "", t(`presets.${key}.description`));
    description.id = `preset-${key}-description`;
    // Named by its own label rather than by reference: a screen reader reads a referenced label
    // besides the name, the same word twice.
    card.setAttribute("aria-label", presetLabel(key));
    const describedBy = [description.id];
    if (key === DEFAULT_PRESET) {
      const badge = element("span", "badge", t("preset.recommended"));
      badge.setAttribute("aria-hidden", "true");
      card.append(badge);
    }
    card.setAttribute("aria-describedby", describedBy.join(" "));
    const radio = element("span", "radio");
    radio.innerHTML = icon("check");
    card.append(radio, iconElement(PRESET_ICONS[key]), label, description);
    markPreviewPending(card, pending(key));
    return card;
  }

  // Marks the card while its preview is being made, and describes it so. Changed in place when a
  // preview comes: a card rebuilt under a pressed pointer would lose the click.
  function markPreviewPending(card, pending) {
    const key = card.dataset.preset;
    const id = `preset-${key}-pending`;
    let mark = card.querySelector(".preview-pending");
    if (pending && mark === null) {
      mark = element("span", "preview-pending");
      mark.id = id;
      mark.title = t("preview.pending");
      mark.append(element("span", "visually-hidden", t("preview.pending")));
      card.append(mark);
    } else if (!pending && mark !== null) {
      mark.remove();
    }
    const describedBy = card.getAttribute("aria-describedby").split(" ").filter((part) => part !== id);
    if (pending) describedBy.push(id);
    card.setAttribute("aria-describedby", describedBy.join(" "));
  }

  // Draws the cards from view: { selected (the preset key), locked (a job runs), pending(key)
  // (whether the preset's preview is still being made) }.
  function renderCards(view) {
    const grid = byId("preset-grid");
    // The cards are rebuilt, so a card that had the focus hands it to its successor.
    const focusedKey = grid.contains(document.activeElement) ? document.activeElement.dataset.preset : undefined;
    grid.replaceChildren(...PRESET_ORDER.map((key) => buildPresetCard(key, view)));
    if (focusedKey) grid.querySelector(`[data-preset="${focusedKey}"]`).focus();
  }

  // Clicks and the arrow keys choose a card, unless locked() says a job runs.
  function bindPresetGrid(select, locked) {
    const presetGrid = byId("preset-grid");
    presetGrid.addEventListener("click", (event) => {
      const card = event.target.closest("[data-preset]");
      if (!card || locked()) return;
      select(card.dataset.preset);
    });
    presetGrid.addEventListener("keydown", (event) => {
      const card = event.target.closest("[data-preset]");
      if (!card || locked()) return;
      const index = steppedIndex(PRESET_ORDER.indexOf(card.dataset.preset), PRESET_ORDER.length, event.key);
      if (index === null) return;
      event.preventDefault();
      select(PRESET_ORDER[index]);
      presetGrid.querySelector(`[data-preset="${PRESET_ORDER[index]}"]`).focus();
    });
  }

  return { PRESET_ORDER, DEFAULT_PRESET, PRESET_ICONS, renderCards, markPreviewPending, bindPresetGrid };
})();

if (typeof module === "object") module.exports = Presets;
