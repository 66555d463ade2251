"use strict";

// The page keeps a single state record, draws everything from it and turns
// user actions into calls on window.tonquel, the interface the shell injects
// before this script runs. Shell functions are looked up at each call, never
// kept, so a test harness can replace them in a running page.

const LANGUAGE_KEY = "tonquel-audio-language";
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

const I18N = {
  de: {
    top: {
      language: "Sprache: Deutsch (zu Englisch wechseln)",
      menu: "Menü",
    },
    menu: {
      open: "Datei öffnen …",
      reset: "Zurücksetzen",
    },
    file: {
      title: "Audiodatei",
      choose: "MP3 oder M4A auswählen",
      limit: "MP3, M4A · Bis 100 MB",
      local: "100 % lokal. Dein Audio bleibt bei dir.",
      change: "Andere Datei",
      remove: "Entfernen",
      none: "Keine Datei ausgewählt",
      dropHere: "Datei hier ablegen",
      dialogTitle: "Audiodatei auswählen",
      filter: "Audio (MP3, M4A)",
    },
    preset: {
      title: "Intensität wählen",
      recommended: "Empfohlen",
    },
    result: {
      title: "Ergebnis",
      emptyTitle: "Noch kein Ergebnis",
      emptyText: "Deine bearbeitete Datei erscheint hier.",
      workingTitle: "Audio wird bearbeitet",
      workingText: "{name} · {preset}",
      doneTitle: "Fertig bearbeitet",
      original: "Original",
      fixed: "Bearbeitet",
      save: "Speichern unter …",
      saved: "Gespeichert: {path}",
      level: "Stufe",
      length: "Länge",
      format: "Format",
      size: "Größe",
      errorTitle: "Hat nicht geklappt",
      refusedFile: "Datei: {name}",
    },
    preview: {
      title: "Vorschau",
      span: "Ausschnitt {from}–{to}",
      preparing: "Vorschau wird vorbereitet …",
      pending: "Vorschau wird vorbereitet",
      ready: "Vorschau bereit: {preset}",
      unavailable: "Vorschau nicht verfügbar: {reason}",
    },
    player: {
      play: "Abspielen",
      pause: "Pause",
      position: "Wiedergabeposition",
      time: "{elapsed} von {total}",
    },
    action: {
      process: "Datei bearbeiten",
      again: "Erneut bearbeiten",
      cancel: "Abbrechen",
    },
    errors: {
      unsupported: "Nur MP3 und M4A werden unterstützt.",
      too_large: "Die Datei ist leer oder größer als 100 MB.",
      not_found: "Die Datei wurde nicht gefunden.",
      no_audio: "In dieser Datei wurde kein nutzbares Audio gefunden.",
      ffmpeg_missing: "ffmpeg konnte nicht gestartet werden.",
      ffmpeg_failed: "Die Datei konnte nicht bearbeitet werden.",
      invalid_preset: "Bitte wähle eine gültige Intensität.",
      busy: "Es läuft bereits eine Bearbeitung.",
      save_failed: "Die Datei konnte nicht gespeichert werden.",
      io_failed: "Ein Dateifehler ist aufgetreten.",
      unknown: "Ein unerwarteter Fehler ist aufgetreten.",
    },
    presets: {
      gentle: {
        label: "Sanft",
        description: "Leichte Reduktion für Dateien, die nur etwas zu hell wirken.",
      },
      balanced: {
        label: "Balanced",
        description: "Empfohlener Startpunkt für die meisten Dateien.",
      },
      strong: {
        label: "Kräftig",
        description: "Stärkere Reduktion, wenn Balanced noch zu hell klingt.",
      },
      deep: {
        label: "Deep Fix",
        description: "Deutliche Reduktion für sehr präsente Höhen.",
      },
      rescue: {
        label: "Suno Rescue",
        description: "Sehr starke Reduktion für problematische Dateien.",
      },
      total: {
        label: "Total Control",
        description: "Maximale Reduktion, wenn die anderen Stufen nicht ausreichen.",
      },
    },
  },
  en: {
    top: {
      language: "Language: English (switch to German)",
      menu: "Menu",
    },
    menu: {
      open: "Open file …",
      reset: "Reset",
    },
    file: {
      title: "Audio file",
      choose: "Choose MP3 or M4A",
      limit: "MP3, M4A · Up to 100 MB",
      local: "100% local. Your audio stays with you.",
      change: "Other file",
      remove: "Remove",
      none: "No file selected",
      dropHere: "Drop file here",
      dialogTitle: "Choose audio file",
      filter: "Audio (MP3, M4A)",
    },
    preset: {
      title: "Choose intensity",
      recommended: "Recommended",
    },
    result: {
      title: "Result",
      emptyTitle: "No result yet",
      emptyText: "Your processed file will appear here.",
      workingTitle: "Processing audio",
      workingText: "{name} · {preset}",
      doneTitle: "Processing complete",
      original: "Original",
      fixed: "Processed",
      save: "Save as …",
      saved: "Saved: {path}",
      level: "Level",
      length: "Length",
      format: "Format",
      size: "Size",
      errorTitle: "Something went wrong",
      refusedFile: "File: {name}",
    },
    preview: {
      title: "Preview",
      span: "Excerpt {from}–{to}",
      preparing: "Preparing the preview …",
      pending: "Preview being prepared",
      ready: "Preview ready: {preset}",
      unavailable: "Preview unavailable: {reason}",
    },
    player: {
      play: "Play",
      pause: "Pause",
      position: "Playback position",
      time: "{elapsed} of {total}",
    },
    action: {
      process: "Process file",
      again: "Process again",
      cancel: "Cancel",
    },
    errors: {
      unsupported: "Only MP3 and M4A are supported.",
      too_large: "The file is empty or larger than 100 MB.",
      not_found: "The file was not found.",
      no_audio: "No usable audio was found in this file.",
      ffmpeg_missing: "ffmpeg could not be started.",
      ffmpeg_failed: "The file could not be processed.",
      invalid_preset: "Please choose a valid intensity.",
      busy: "Processing is already running.",
      save_failed: "The file could not be saved.",
      io_failed: "A file error occurred.",
      unknown: "An unexpected error occurred.",
    },
    presets: {
      gentle: {
        label: "Gentle",
        description: "Light reduction for files that sound only slightly too bright.",
      },
      balanced: {
        label: "Balanced",
        description: "Recommended starting point for most files.",
      },
      strong: {
        label: "Strong",
        description: "Stronger reduction when Balanced still sounds too bright.",
      },
      deep: {
        label: "Deep Fix",
        description: "Clear reduction for very prominent highs.",
      },
      rescue: {
        label: "Suno Rescue",
        description: "Very strong reduction for problematic files.",
      },
      total: {
        label: "Total Control",
        description: "Maximum reduction when the other levels are not enough.",
      },
    },
  },
};

// Outlines on a 24 x 24 grid; fill, stroke colour, width and line ends come
// from the style sheet so every icon follows the text colour it sits in.
const ICONS = {
  feather:
    '<path d="M20 4C12 4 7 9 7 17c8 0 13-5 13-13z"/>' +
    '<path d="M4 20L15 9"/><path d="M10.5 13H16.5"/>',
  sliders:
    '<path d="M4 6h8M16 6h4M14 3v6"/>' +
    '<path d="M4 12h3M11 12h9M9 9v6"/>' +
    '<path d="M4 18h10.5M18.5 18H20M16.5 15v6"/>',
  wave:
    '<path d="M4.5 10.5v3M7.5 7.5v9M10.5 4.5v15M13.5 9v6M16.5 7.5v9M19.5 10.5v3"/>',
  sparkles:
    '<path d="M10 4.5Q11 12 18 13Q11 14 10 21.5Q9 14 2 13Q9 12 10 4.5z"/>' +
    '<path d="M19 2.5v5M16.5 5h5"/>',
  medkit:
    '<rect x="3" y="7" width="18" height="13" rx="2.5"/>' +
    '<path d="M9 7V5.5A1.5 1.5 0 0 1 10.5 4h3A1.5 1.5 0 0 1 15 5.5V7"/>' +
    '<path d="M12 10.5v6M9 13.5h6"/>',
  zap: '<path d="M13.5 2.5L4.5 14H12l-1.5 7.5L19.5 10H12z"/>',
  check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  x: '<path d="M6 6l12 12M18 6L6 18"/>',
  arrow: '<path d="M5 12h14M13 6l6 6-6 6"/>',
  lock:
    '<rect x="5" y="11" width="14" height="10" rx="2"/>' +
    '<path d="M8 11V7.5a4 4 0 0 1 8 0V11"/>',
  menu: '<path d="M4 6h16M4 12h16M4 18h16"/>',
  inbox:
    '<path d="M2.5 13l3.3-7.2A2 2 0 0 1 7.6 4.5h8.8a2 2 0 0 1 1.8 1.3L21.5 13v5a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z"/>' +
    '<path d="M2.5 13h5l1.5 3h6l1.5-3h5"/>',
  download:
    '<path d="M12 3.5v11M7 9.5l5 5 5-5"/>' +
    '<path d="M4 15.5v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"/>',
  folder:
    '<path d="M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
  rotate:
    '<path d="M3.5 12A8.5 8.5 0 1 0 6 6L3.5 8.5"/><path d="M3.5 3.5v5h5"/>',
  swap:
    '<path d="M4 8h15M15 4l4 4-4 4"/><path d="M20 16H5M9 12l-4 4 4 4"/>',
  alert:
    '<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.5v.01"/>',
  wand:
    '<path d="M4 20L16.5 7.5M13 9l2 2"/>' +
    '<path d="M19 2.5v3M17.5 4h3M9 3.5v3M7.5 5h3M19.5 11.5v3M18 13h3"/>',
  languages:
    '<path d="M3 5.5h8M7 3.5v2M9.5 5.5C9 9 6.5 11.5 3.5 12.5M5 8c1 2 2.8 3.6 5 4.5"/>' +
    '<path d="M12.5 21l4-10 4 10M14 17.5h5"/>',
  play: '<path d="M8 5.5v13l10.5-6.5z"/>',
  pause: '<path d="M9 5.5v13M15 5.5v13"/>',
};

const state = {
  language: "de",
  preset: DEFAULT_PRESET,
  file: null,
  phase: "idle",
  progress: 0,
  result: null,
  error: null,
  savedPath: null,
  listening: "fixed",
  // The loaded song's previews while no result is shown: null, or { path, excerpt (null until
  // the backend placed it), ready (key -> local path), failed (key -> error code), error (the
  // request's parsed error or null), listening ("preset" or "original") }.
  preview: null,
};

function hasOwn(object, key) {
  return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
}

function t(key, values = {}) {
  let node = I18N[state.language];
  for (const part of key.split(".")) {
    node = hasOwn(node, part) ? node[part] : undefined;
  }
  const text = typeof node === "string" ? node : key;
  // One pass over the template: a value is never searched for placeholders,
  // and a function replacement keeps "$" in values literal.
  return text.replace(/\{([^{}]+)\}/g, (placeholder, name) =>
    hasOwn(values, name) ? String(values[name]) : placeholder);
}

function presetLabel(key) {
  return t(`presets.${key}.label`);
}

function icon(name) {
  const outlines = hasOwn(ICONS, name) ? ICONS[name] : "";
  return `<svg class="icon" viewBox="0 0 24 24" aria-hidden="true">${outlines}</svg>`;
}

function hydrateIcons(root) {
  for (const element of root.querySelectorAll("[data-icon]")) {
    element.innerHTML = icon(element.dataset.icon);
  }
}

function errorText(error) {
  if (error === null || error === undefined) return "unknown";
  let text;
  if (typeof error === "string") text = error;
  else if (typeof error.message === "string" && error.message !== "") text = error.message;
  else text = String(error);
  return text === "" ? "unknown" : text;
}

function parseError(error) {
  const text = errorText(error);
  const [code, ...rest] = text.split(/\r\n|\n|\r/);
  if (hasOwn(I18N.en.errors, code)) {
    return { code, detail: rest.join("\n").trim() };
  }
  return { code: "unknown", detail: text };
}

function formatDuration(seconds) {
  const rounded = Number.isFinite(seconds) ? Math.round(seconds) : 0;
  const total = Math.max(0, rounded);
  const minutes = String(Math.floor(total / 60)).padStart(2, "0");
  const rest = String(total % 60).padStart(2, "0");
  return `${minutes}:${rest}`;
}

function formatSize(bytes) {
  const locale = state.language === "de" ? "de-DE" : "en-US";
  const megabytes = new Intl.NumberFormat(locale, {
    minimumFractionDigits: 1,
    maximumFractionDigits: 1,
  }).format(bytes / (1024 * 1024));
  return `${megabytes} MB`;
}

function initialLanguage(stored, preferredTag) {
  if (stored === "de" || stored === "en") return stored;
  const tag = (preferredTag || "de").toLowerCase();
  return tag.startsWith("de") ? "de" : "en";
}

function pickDroppedPath(paths) {
  const candidates = Array.isArray(paths) ? paths.filter((path) => typeof path === "string") : [];
  return candidates.find((path) => /\.(mp3|m4a)$/i.test(path)) ?? candidates[0] ?? null;
}

function sameAsResult() {
  return state.phase === "done" &&
    state.result !== null &&
    state.result.preset === state.preset &&
    state.file !== null &&
    state.result.file.path === state.file.path;
}

// The value the progress bar tells assistive technology: the progress in whole tens, so that a
// screen reader speaks it at most every 10 %, while the ring's number follows every percent.
function progressStep(percent) {
  const value = Number(percent);
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, Math.floor(value / 10) * 10));
}

// The player's clock in whole seconds: the elapsed time, and the rest of the rounded length, so
// that the two add up to the length the result shows.
function playerClock(position, duration) {
  const total = Number.isFinite(duration) && duration > 0 ? Math.round(duration) : 0;
  const reached = Number.isFinite(position) && position > 0 ? Math.floor(position) : 0;
  const elapsed = Math.min(reached, total);
  return { elapsed, remaining: total - elapsed, total };
}

const SEEK_STEP_SECONDS = 5;

// Where a key on the player seeks to, inside the length: the arrows 5 s, the page keys a tenth
// of the length (at least 5 s), Home and End to either end. Null for any other key, or while
// the length is unknown.
function seekTarget(key, position, duration) {
  if (!(Number.isFinite(duration) && duration > 0)) return null;
  const from = Number.isFinite(position) ? position : 0;
  const page = Math.max(SEEK_STEP_SECONDS, duration / 10);
  const targets = {
    ArrowLeft: from - SEEK_STEP_SECONDS,
    ArrowDown: from - SEEK_STEP_SECONDS,
    ArrowRight: from + SEEK_STEP_SECONDS,
    ArrowUp: from + SEEK_STEP_SECONDS,
    PageDown: from - page,
    PageUp: from + page,
    Home: 0,
    End: duration,
  };
  return hasOwn(targets, key) ? Math.min(duration, Math.max(0, targets[key])) : null;
}

// The index a key moves to in a list of count items that wraps around (the preset cards, the
// menu entries): the arrows step, Home and End jump. Null for any other key.
function steppedIndex(index, count, key) {
  const moves = {
    ArrowDown: index + 1,
    ArrowRight: index + 1,
    ArrowUp: index - 1,
    ArrowLeft: index - 1,
    Home: 0,
    End: count - 1,
  };
  if (count < 1 || !hasOwn(moves, key)) return null;
  return (moves[key] + count) % count;
}

// ---- drawing ----

function byId(id) {
  return document.getElementById(id);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function iconElement(name, className) {
  const node = element("span", className);
  node.dataset.icon = name;
  node.innerHTML = icon(name);
  return node;
}

function isWorking() {
  return state.phase === "working";
}

function render() {
  // What was announced belongs to the state before; left in place it would be found later, in
  // the wrong state or language.
  for (const id of ["status-announcer", "alert-announcer"]) byId(id).textContent = "";
  renderStaticTexts();
  renderPresets();
  renderFile();
  renderResult();
  renderActionBar();
}

function renderStaticTexts() {
  document.documentElement.lang = state.language;
  for (const node of document.querySelectorAll("[data-i18n]")) {
    node.textContent = t(node.dataset.i18n);
  }
  for (const node of document.querySelectorAll("[data-i18n-title]")) {
    const text = t(node.dataset.i18nTitle);
    node.title = text;
    node.setAttribute("aria-label", text);
  }
}

// A card is named by its label alone and described by its badge and description. The group is
// one stop for the Tab key, on the selected card; the arrow keys move the selection.
function buildPresetCard(key) {
  const checked = key === state.preset;
  const card = element("button", "preset");
  card.type = "button";
  card.setAttribute("role", "radio");
  card.setAttribute("aria-checked", String(checked));
  card.tabIndex = checked ? 0 : -1;
  card.dataset.preset = key;
  card.disabled = isWorking();
  const label = element("strong", "", presetLabel(key));
  label.id = `preset-${key}-label`;
  const description = element("small", "", t(`presets.${key}.description`));
  description.id = `preset-${key}-description`;
  card.setAttribute("aria-labelledby", label.id);
  const describedBy = [description.id];
  if (key === DEFAULT_PRESET) {
    const badge = element("span", "badge", t("preset.recommended"));
    badge.id = "preset-badge";
    describedBy.unshift(badge.id);
    card.append(badge);
  }
  card.setAttribute("aria-describedby", describedBy.join(" "));
  const radio = element("span", "radio");
  radio.innerHTML = icon("check");
  card.append(radio, iconElement(PRESET_ICONS[key]), label, description);
  markPreviewPending(card);
  return card;
}

// Marks the card while its preview is being made, and describes it so. Changed in place when a
// preview comes: a card rebuilt under a pressed pointer would lose the click.
function markPreviewPending(card) {
  const key = card.dataset.preset;
  const id = `preset-${key}-pending`;
  const pending = previewPending(key);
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

function renderPresets() {
  const grid = byId("preset-grid");
  // The cards are rebuilt, so a card that had the focus hands it to its successor.
  const focusedKey = grid.contains(document.activeElement) ? document.activeElement.dataset.preset : undefined;
  grid.replaceChildren(...PRESET_ORDER.map(buildPresetCard));
  if (focusedKey) grid.querySelector(`[data-preset="${focusedKey}"]`).focus();
}

function renderFile() {
  const file = state.file;
  byId("dropzone-empty").classList.toggle("hidden", file !== null);
  byId("dropzone-file").classList.toggle("hidden", file === null);
  byId("file-actions").classList.toggle("hidden", file === null);
  if (file !== null) {
    const name = byId("file-name");
    name.textContent = file.name;
    name.title = file.path;
    const meta = [formatSize(file.sizeBytes)];
    if (file.durationSeconds > 0) meta.push(formatDuration(file.durationSeconds));
    if (file.codec) meta.push(file.codec.toUpperCase());
    byId("file-meta").textContent = meta.join(" · ");
  }
  byId("file-change").disabled = isWorking();
  byId("file-remove").disabled = isWorking();
}

const RESULT_BLOCKS = {
  idle: "state-empty",
  working: "state-working",
  error: "state-error",
  done: "state-done",
};

function renderResult() {
  for (const [phase, id] of Object.entries(RESULT_BLOCKS)) {
    byId(id).classList.toggle("hidden", phase !== state.phase);
  }
  if (state.phase === "idle") renderPreview();
  if (state.phase === "working") renderWorking();
  if (state.phase === "error") renderError();
  if (state.phase === "done") renderDone();
}

function renderWorking() {
  const ring = byId("ring");
  ring.style.setProperty("--p", String(state.progress));
  const step = String(progressStep(state.progress));
  if (ring.getAttribute("aria-valuenow") !== step) ring.setAttribute("aria-valuenow", step);
  byId("ring-percent").textContent = `${state.progress} %`;
  byId("working-text").textContent = t("result.workingText", {
    name: state.file ? state.file.name : "",
    preset: presetLabel(state.preset),
  });
}

// The preview key the player plays: the original's, or the selected preset's.
function previewKey() {
  return state.preview.listening === "original" ? "original" : state.preset;
}

// Whether the preset's preview is still being made for the song on show.
function previewPending(key) {
  const preview = state.preview;
  return preview !== null && preview.error === null && state.phase === "idle" &&
    !hasOwn(preview.ready, key) && !hasOwn(preview.failed, key);
}

function previewStatus() {
  const preview = state.preview;
  const key = previewKey();
  const code = preview.error !== null ? preview.error.code : preview.failed[key];
  if (code !== undefined) return t("preview.unavailable", { reason: t(`errors.${code}`) });
  return hasOwn(preview.ready, key) ? "" : t("preview.preparing");
}

function renderPreview() {
  const preview = state.preview;
  byId("state-empty").classList.toggle("previewing", preview !== null);
  byId("preview").classList.toggle("hidden", preview === null);
  if (preview === null) return;
  const excerpt = preview.excerpt;
  setText(byId("preview-span"), excerpt === null ? "" : t("preview.span", {
    from: formatDuration(excerpt.start),
    to: formatDuration(excerpt.start + excerpt.seconds),
  }));
  setText(byId("preview-preset"), presetLabel(state.preset));
  for (const [id, side] of [["preview-original", "original"], ["preview-preset", "preset"]]) {
    const pressed = preview.listening === side;
    byId(id).classList.toggle("active", pressed);
    byId(id).setAttribute("aria-pressed", String(pressed));
  }
  setText(byId("preview-status"), previewStatus());
  previewPlayer().render();
}

// The name of the file a path leads to, with either kind of separator.
function fileNameOf(path) {
  return String(path).split(/[\\/]/).filter(Boolean).pop() ?? "";
}

// The detail under an error: which file was refused, while the panel may still show the one
// chosen before, then the backend's own detail.
function errorDetail(error) {
  const lines = [];
  if (error.refusedName) lines.push(t("result.refusedFile", { name: error.refusedName }));
  if (error.detail) lines.push(error.detail);
  return lines.join("\n");
}

function renderError() {
  byId("error-title").textContent = t("result.errorTitle");
  byId("error-text").textContent = t(`errors.${state.error.code}`);
  const detail = byId("error-detail");
  const text = errorDetail(state.error);
  detail.textContent = text;
  detail.classList.toggle("hidden", text === "");
}

function metricEntry(nameKey, value) {
  const entry = element("div");
  const term = element("dt", "", t(nameKey));
  const description = element("dd", "", value);
  description.title = value;
  entry.append(term, description);
  return entry;
}

function renderDone() {
  const result = state.result;
  byId("done-name").textContent = result.suggestedName;
  const format = [result.file.extension.toUpperCase(), result.file.sampleRate].filter((part) => part !== "");
  byId("metrics").replaceChildren(
    metricEntry("result.level", presetLabel(result.preset)),
    metricEntry("result.length", formatDuration(result.file.durationSeconds)),
    metricEntry("result.format", format.join(" · ")),
    metricEntry("result.size", formatSize(result.sizeBytes)),
  );
  for (const [id, side] of [["listen-original", "original"], ["listen-fixed", "fixed"]]) {
    const pressed = state.listening === side;
    byId(id).classList.toggle("active", pressed);
    byId(id).setAttribute("aria-pressed", String(pressed));
  }
  if (resultPlayerInstance !== null) resultPlayerInstance.render();
  const note = byId("saved-note");
  note.classList.toggle("hidden", state.savedPath === null);
  if (state.savedPath !== null) note.textContent = t("result.saved", { path: state.savedPath });
}

function processLabelKey() {
  if (isWorking()) return "action.cancel";
  return sameAsResult() ? "action.again" : "action.process";
}

// Writes only what differs. The action bar is drawn on every progress event; replacing the
// nodes under a pointer that is pressed on the button makes WebKit drop the click, so a
// redraw must leave the button's contents alone unless the state changed them.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function setIcon(node, name) {
  if (node.dataset.shown === name) return;
  node.dataset.shown = name;
  node.innerHTML = icon(name);
}

function renderActionBar() {
  setIcon(byId("summary-icon"), PRESET_ICONS[state.preset]);
  setText(byId("summary-preset"), presetLabel(state.preset));
  setText(byId("summary-file"), state.file ? state.file.name : t("file.none"));
  byId("bar-progress").classList.toggle("hidden", !isWorking());
  byId("bar-fill").style.width = `${state.progress}%`;
  const button = byId("process-button");
  button.classList.toggle("cancel", isWorking());
  button.disabled = !isWorking() && state.file === null;
  setText(byId("process-label"), t(processLabelKey()));
  setIcon(button.querySelector('[data-icon="wand"]'), isWorking() ? "x" : "wand");
  button.querySelector(".trailing").classList.toggle("hidden", isWorking());
}

// ---- player ----

// A player of the page's own: play and pause, a seek slider and the elapsed and remaining time,
// drawn in the page's look and speaking its language. The media element it is given does the
// playing and stays hidden; knownDuration answers the length to show until the element has read
// its own. Space toggles playing anywhere on the player, the other keys of seekTarget seek.
function createPlayer(audio, knownDuration) {
  const toggle = element("button", "player-toggle");
  toggle.type = "button";
  const slider = element("div", "player-slider");
  slider.tabIndex = 0;
  slider.setAttribute("role", "slider");
  slider.setAttribute("aria-valuemin", "0");
  const track = element("span", "player-track");
  track.append(element("span", "player-fill"));
  slider.append(track, element("span", "player-thumb"));
  // The slider tells the same times to assistive technology in words.
  const elapsedTime = element("span", "player-time");
  const remainingTime = element("span", "player-time");
  for (const time of [elapsedTime, remainingTime]) time.setAttribute("aria-hidden", "true");
  const root = element("div", "media-player");
  root.append(toggle, elapsedTime, slider, remainingTime);

  const duration = () => (Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : knownDuration());

  function render() {
    const playing = !audio.paused;
    setIcon(toggle, playing ? "pause" : "play");
    const action = t(playing ? "player.pause" : "player.play");
    toggle.title = action;
    toggle.setAttribute("aria-label", action);
    const length = duration();
    const clock = playerClock(audio.currentTime, length);
    const reached = length > 0 ? Math.min(1, Math.max(0, audio.currentTime / length)) : 0;
    slider.style.setProperty("--reached", String(reached));
    slider.setAttribute("aria-label", t("player.position"));
    slider.setAttribute("aria-valuemax", String(clock.total));
    slider.setAttribute("aria-valuenow", String(clock.elapsed));
    slider.setAttribute("aria-valuetext",
      t("player.time", { elapsed: formatDuration(clock.elapsed), total: formatDuration(clock.total) }));
    setText(elapsedTime, formatDuration(clock.elapsed));
    setText(remainingTime, `−${formatDuration(clock.remaining)}`);
  }

  function seek(seconds) {
    audio.currentTime = seconds;
    render();
  }

  function togglePlaying() {
    if (audio.paused) audio.play().catch(() => {});
    else audio.pause();
  }

  function seekToPointer(event) {
    const box = track.getBoundingClientRect();
    const length = duration();
    if (!(length > 0) || box.width === 0) return;
    seek(Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) * length);
  }

  toggle.addEventListener("click", togglePlaying);
  root.addEventListener("keydown", (event) => {
    if (event.key === " ") {
      // Kept from the button too, whose own activation would toggle a second time.
      event.preventDefault();
      togglePlaying();
      return;
    }
    const target = seekTarget(event.key, audio.currentTime, duration());
    if (target === null) return;
    event.preventDefault();
    seek(target);
  });
  slider.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    slider.setPointerCapture(event.pointerId);
    seekToPointer(event);
  });
  slider.addEventListener("pointermove", (event) => {
    if (slider.hasPointerCapture(event.pointerId)) seekToPointer(event);
  });
  for (const name of ["play", "pause", "timeupdate", "durationchange", "seeking", "emptied", "ended"]) {
    audio.addEventListener(name, render);
  }
  render();
  return { element: root, audio, render };
}

// The result's player is made when a result is first played, not with the page: a media
// element costs the start a good part of its time and memory, and until a result is there the
// player is hidden anyway.
let resultPlayerInstance = null;

function resultPlayer() {
  if (resultPlayerInstance === null) {
    const audio = document.createElement("audio");
    audio.id = "audio";
    audio.preload = "metadata";
    // The processed file has the input's length, which is known before either file loads.
    resultPlayerInstance = createPlayer(audio, () => (state.result ? state.result.file.durationSeconds : 0));
    document.querySelector("#state-done .player").append(audio, resultPlayerInstance.element);
  }
  return resultPlayerInstance;
}

// The previews' media behind one player: an element per preview, each loaded as soon as it is
// ready, so that a switch between presets only hands the position and the playing over, with no
// load in between. The player sees the current key's element through the members of a media
// element it uses; play() before that element exists waits for it.
function createPreviewMedia(container) {
  const elements = new Map();
  const listeners = [];
  let currentKey = null;
  let position = 0;
  let waiting = false;

  const current = () => elements.get(currentKey) ?? null;
  // Events of the other elements (a pause on switching away) are not the player's business.
  const attach = (audio, name, handler) => audio.addEventListener(name, (event) => {
    if (audio === current()) handler(event);
  });
  const changed = () => {
    for (const handler of new Set(listeners.map((listener) => listener.handler))) handler();
  };

  return {
    get paused() {
      const audio = current();
      return !waiting && (audio === null || audio.paused);
    },
    get currentTime() {
      const audio = current();
      return audio === null ? position : audio.currentTime;
    },
    set currentTime(seconds) {
      position = seconds;
      const audio = current();
      if (audio !== null) audio.currentTime = seconds;
    },
    get duration() {
      const audio = current();
      return audio === null ? NaN : audio.duration;
    },
    play() {
      const audio = current();
      if (audio !== null) return audio.play();
      waiting = true;
      changed();
      return Promise.resolve();
    },
    pause() {
      waiting = false;
      const audio = current();
      if (audio !== null) audio.pause();
      changed();
    },
    addEventListener(name, handler) {
      listeners.push({ name, handler });
      for (const audio of elements.values()) attach(audio, name, handler);
    },
    add(key, url) {
      if (elements.has(key)) return;
      const audio = document.createElement("audio");
      audio.preload = "auto";
      audio.dataset.preview = key;
      for (const { name, handler } of listeners) attach(audio, name, handler);
      audio.src = url;
      container.append(audio);
      elements.set(key, audio);
      if (key !== currentKey) return;
      audio.currentTime = position;
      if (waiting) {
        waiting = false;
        audio.play().catch(() => {});
      }
      changed();
    },
    // Makes the key's preview the one heard, at the same position, playing if the other played.
    switchTo(key) {
      if (key === currentKey) return;
      const playing = !this.paused;
      const from = current();
      if (from !== null) {
        position = from.currentTime;
        from.pause();
      }
      currentKey = key;
      const to = current();
      waiting = to === null && playing;
      if (to !== null) {
        to.currentTime = position;
        if (playing) to.play().catch(() => {});
      }
      changed();
    },
    clear() {
      for (const audio of elements.values()) {
        audio.pause();
        audio.removeAttribute("src");
        audio.load();
        audio.remove();
      }
      elements.clear();
      currentKey = null;
      position = 0;
      waiting = false;
      changed();
    },
  };
}

// Made when the first preview is shown, like the result's player.
let previewMediaInstance = null;
let previewPlayerInstance = null;

function previewMedia() {
  previewMediaInstance ??= createPreviewMedia(byId("preview-player"));
  return previewMediaInstance;
}

function previewPlayer() {
  if (previewPlayerInstance === null) {
    previewPlayerInstance = createPlayer(previewMedia(),
      () => (state.preview !== null && state.preview.excerpt !== null ? state.preview.excerpt.seconds : 0));
    byId("preview-player").append(previewPlayerInstance.element);
  }
  return previewPlayerInstance;
}

// ---- actions ----

// The metadata handler of the last A/B switch; dropped when the source changes
// again before it fired, so an old position is never applied to a new file.
let pendingMetadataHandler = null;

function dropPendingMetadataHandler(audio) {
  if (pendingMetadataHandler !== null) {
    audio.removeEventListener("loadedmetadata", pendingMetadataHandler);
    pendingMetadataHandler = null;
  }
}

// Says text through the polite live region, or through the urgent one for a failure.
function announce(text, { urgent = false } = {}) {
  byId(urgent ? "status-announcer" : "alert-announcer").textContent = "";
  byId(urgent ? "alert-announcer" : "status-announcer").textContent = text;
}

function stopAudio() {
  const audio = byId("audio");
  if (audio === null) return;
  dropPendingMetadataHandler(audio);
  audio.pause();
  audio.removeAttribute("src");
  audio.load();
}

// Only the answer to the latest preview request counts, and the preview-ready events count
// once it came: until then they may be the replaced song's last ones.
let latestPreview = 0;
let previewsPlaced = false;

// Starts the previews of the song on show, the selected preset's first.
function startPreview() {
  stopPreview();
  const path = state.file.path;
  state.preview = { path, excerpt: null, ready: {}, failed: {}, error: null, listening: "preset" };
  previewMedia().switchTo(previewKey());
  const request = ++latestPreview;
  const isCurrent = () => request === latestPreview && state.preview !== null;
  const preset = state.preset;
  window.tonquel.invoke("preview_file", { path, preset }).then(
    (excerpt) => {
      if (!isCurrent()) return;
      state.preview.excerpt = excerpt;
      previewsPlaced = true;
      // A card chosen while the excerpt was being placed is made next.
      if (state.preset !== preset) askPreviewFirst(state.preset);
      renderResult();
    },
    (error) => {
      const parsed = parseError(error);
      if (!isCurrent() || isCancellation(parsed)) return;
      state.preview.error = parsed;
      renderPresets();
      renderResult();
    },
  );
}

// Stops the preview player and forgets the previews. The backend's end with the command that
// follows: a job, another song's previews, or cancel_preview.
function stopPreview() {
  latestPreview += 1;
  previewsPlaced = false;
  if (previewMediaInstance !== null) previewMediaInstance.clear();
  state.preview = null;
}

function dropPreview() {
  if (state.preview === null) return;
  stopPreview();
  window.tonquel.invoke("cancel_preview").catch(() => {});
}

// A preset chosen before its preview is ready is made next.
function askPreviewFirst(key) {
  const preview = state.preview;
  if (preview === null || !previewsPlaced || !previewPending(key)) return;
  window.tonquel.invoke("preview_file", { path: preview.path, preset: key }).catch(() => {});
}

function setPreviewListening(which) {
  if (state.preview === null) return;
  state.preview.listening = which;
  previewMedia().switchTo(previewKey());
  renderPreview();
}

function previewReady(payload) {
  const preview = state.preview;
  if (preview === null || !previewsPlaced || !payload || typeof payload.preset !== "string") return;
  const key = payload.preset;
  if (hasOwn(preview.ready, key) || hasOwn(preview.failed, key)) return;
  if (typeof payload.path === "string" && payload.path !== "") {
    preview.ready[key] = payload.path;
    previewMedia().add(key, window.tonquel.fileUrl(payload.path));
  } else {
    preview.failed[key] = parseError(payload.error).code;
  }
  for (const card of document.querySelectorAll(".preset")) markPreviewPending(card);
  renderResult();
  if (key === previewKey() && hasOwn(preview.ready, key)) {
    announce(t("preview.ready", { preset: key === "original" ? t("result.original") : presetLabel(key) }));
  }
}

function clearResult() {
  stopAudio();
  state.result = null;
  state.error = null;
  state.savedPath = null;
  state.progress = 0;
  state.listening = "fixed";
  state.phase = "idle";
}

// A finished job or a failure takes the focus to its heading, so that a screen reader goes on
// from there and the keyboard from the result. refusedPath: the file whose inspection failed,
// if that is what failed.
function showError(error, refusedPath = "") {
  stopAudio();
  dropPreview();
  state.result = null;
  state.error = { ...parseError(error), refusedName: fileNameOf(refusedPath) };
  state.phase = "error";
  render();
  announce(`${t("result.errorTitle")}. ${t(`errors.${state.error.code}`)}`, { urgent: true });
  byId("error-title").focus();
}

// Only the answer to the latest inspection counts, and none while a job runs:
// a late answer must neither replace a newer choice nor end a running job's view.
let latestInspection = 0;

function loadFile(path) {
  if (isWorking() || !path) return;
  const inspection = ++latestInspection;
  const isCurrent = () => inspection === latestInspection && !isWorking();
  window.tonquel.invoke("inspect_file", { path }).then(
    (info) => {
      if (!isCurrent()) return;
      clearResult();
      state.file = info;
      startPreview();
      render();
    },
    (error) => {
      if (isCurrent()) showError(error, path);
    },
  );
}

async function chooseFile() {
  if (isWorking()) return;
  const picked = await window.tonquel.openDialog({
    title: t("file.dialogTitle"),
    multiple: false,
    directory: false,
    filters: [{ name: t("file.filter"), extensions: ["mp3", "m4a"] }],
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (typeof path === "string" && path !== "") loadFile(path);
}

function resetAll() {
  if (isWorking()) return;
  dropPreview();
  clearResult();
  state.file = null;
  state.preset = DEFAULT_PRESET;
  render();
}

// The focus stays in the file panel: the removed file's buttons are gone, the drop zone is not.
function removeFile() {
  if (isWorking()) return;
  dropPreview();
  clearResult();
  state.file = null;
  render();
  byId("dropzone").focus();
}

function setListening(which) {
  if (state.result === null) return;
  const { audio } = resultPlayer();
  const wasPlaying = !audio.paused;
  const position = Number.isFinite(audio.currentTime) ? audio.currentTime : 0;
  state.listening = which;
  const path = which === "original" ? state.result.file.path : state.result.outputPath;
  dropPendingMetadataHandler(audio);
  audio.src = window.tonquel.fileUrl(path);
  pendingMetadataHandler = () => {
    pendingMetadataHandler = null;
    audio.currentTime = Number.isFinite(audio.duration) ? Math.min(position, audio.duration) : position;
    if (wasPlaying) audio.play().catch(() => {});
  };
  audio.addEventListener("loadedmetadata", pendingMetadataHandler, { once: true });
  audio.load();
  renderResult();
}

function isCancellation(parsed) {
  return parsed.code === "unknown" && parsed.detail.startsWith("cancelled");
}

function startProcessing() {
  if (state.file === null || isWorking()) return;
  const file = state.file;
  const preset = state.preset;
  stopAudio();
  // The job stops the backend's previews before it starts.
  stopPreview();
  state.result = null;
  state.error = null;
  state.savedPath = null;
  state.progress = 0;
  state.phase = "working";
  render();
  window.tonquel.invoke("process_file", { path: file.path, preset }).then(
    (answer) => {
      state.result = { ...answer, preset, file };
      state.progress = 100;
      state.phase = "done";
      state.listening = "fixed";
      render();
      setListening("fixed");
      announce(`${t("result.doneTitle")}: ${state.result.suggestedName}`);
      byId("done-title").focus();
    },
    (error) => {
      if (isCancellation(parseError(error))) {
        state.phase = "idle";
        state.progress = 0;
        // The job took the previews with it; the song is on show again, and so are they.
        startPreview();
        render();
        return;
      }
      showError(error);
    },
  );
}

async function saveResult() {
  const result = state.result;
  if (result === null) return;
  const extension = result.file.extension;
  const destination = await window.tonquel.saveDialog({
    title: t("result.save"),
    defaultPath: result.suggestedName,
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  });
  if (!destination) return;
  try {
    await window.tonquel.invoke("save_output", { source: result.outputPath, destination });
  } catch (error) {
    if (state.result !== result) return;
    state.savedPath = null;
    const parsed = parseError(error);
    const note = byId("saved-note");
    note.textContent = parsed.detail ? `${t(`errors.${parsed.code}`)} ${parsed.detail}` : t(`errors.${parsed.code}`);
    note.classList.remove("hidden");
    announce(note.textContent, { urgent: true });
    return;
  }
  // The shown result may have changed while the copy ran.
  if (state.result !== result) return;
  state.savedPath = destination;
  renderResult();
  announce(byId("saved-note").textContent);
}

function toggleMenu(force) {
  const menu = byId("menu");
  const open = typeof force === "boolean" ? force : menu.classList.contains("hidden");
  menu.classList.toggle("hidden", !open);
  byId("menu-button").setAttribute("aria-expanded", String(open));
}

const MENU_ENTRIES = ["menu-open", "menu-reset"];

// Opens the menu with the focus on an entry: the first, or with -1 the last.
function openMenu(entry) {
  toggleMenu(true);
  byId(MENU_ENTRIES.at(entry)).focus();
}

// Closes the menu; a focus that was in it goes back to the menu button.
function closeMenu() {
  const hadFocus = byId("menu").contains(document.activeElement);
  toggleMenu(false);
  if (hadFocus) byId("menu-button").focus();
}

function selectPreset(key) {
  state.preset = key;
  if (state.preview !== null && state.preview.listening === "preset") previewMedia().switchTo(key);
  askPreviewFirst(key);
  renderPresets();
  renderResult();
  renderActionBar();
}

function switchLanguage() {
  state.language = state.language === "de" ? "en" : "de";
  try {
    window.localStorage.setItem(LANGUAGE_KEY, state.language);
  } catch {
    // Without storage the language follows the webview's preference next time.
  }
  render();
}

function readStoredLanguage() {
  try {
    return window.localStorage.getItem(LANGUAGE_KEY);
  } catch {
    return null;
  }
}

function progressFrom(payload) {
  const percent = Number(payload && payload.percent);
  return Number.isFinite(percent) ? percent : 0;
}

function bindEvents() {
  // A click anywhere on the drop zone's box picks a file, but on the remove button.
  const dropzone = byId("dropzone");
  dropzone.parentElement.addEventListener("click", (event) => {
    if (event.target.closest("#file-remove")) removeFile();
    else chooseFile();
  });
  dropzone.addEventListener("keydown", (event) => {
    if (event.target !== dropzone || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    chooseFile();
  });

  const presetGrid = byId("preset-grid");
  presetGrid.addEventListener("click", (event) => {
    const card = event.target.closest("[data-preset]");
    if (!card || isWorking()) return;
    selectPreset(card.dataset.preset);
  });
  presetGrid.addEventListener("keydown", (event) => {
    const card = event.target.closest("[data-preset]");
    if (!card || isWorking()) return;
    const index = steppedIndex(PRESET_ORDER.indexOf(card.dataset.preset), PRESET_ORDER.length, event.key);
    if (index === null) return;
    event.preventDefault();
    selectPreset(PRESET_ORDER[index]);
    presetGrid.querySelector(`[data-preset="${PRESET_ORDER[index]}"]`).focus();
  });

  byId("process-button").addEventListener("click", () => {
    if (isWorking()) window.tonquel.invoke("cancel_processing").catch(() => {});
    else startProcessing();
  });
  byId("save-button").addEventListener("click", saveResult);
  byId("listen-original").addEventListener("click", () => setListening("original"));
  byId("listen-fixed").addEventListener("click", () => setListening("fixed"));
  byId("preview-original").addEventListener("click", () => setPreviewListening("original"));
  byId("preview-preset").addEventListener("click", () => setPreviewListening("preset"));
  byId("language-button").addEventListener("click", switchLanguage);

  const menuButton = byId("menu-button");
  menuButton.addEventListener("click", (event) => {
    event.stopPropagation();
    if (byId("menu").classList.contains("hidden")) openMenu(0);
    else toggleMenu(false);
  });
  menuButton.addEventListener("keydown", (event) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    openMenu(event.key === "ArrowDown" ? 0 : -1);
  });
  byId("menu").addEventListener("keydown", (event) => {
    const index = steppedIndex(MENU_ENTRIES.indexOf(document.activeElement.id), MENU_ENTRIES.length, event.key);
    if (index === null) return;
    event.preventDefault();
    byId(MENU_ENTRIES[index]).focus();
  });
  // The menu closes when the focus leaves it, by Tab or otherwise.
  const menuWrap = document.querySelector(".menu-wrap");
  menuWrap.addEventListener("focusout", (event) => {
    if (!menuWrap.contains(event.relatedTarget)) toggleMenu(false);
  });
  byId("menu-open").addEventListener("click", () => {
    closeMenu();
    chooseFile();
  });
  byId("menu-reset").addEventListener("click", () => {
    closeMenu();
    resetAll();
  });
  document.addEventListener("click", (event) => {
    if (!(event.target instanceof Element && event.target.closest(".menu-wrap"))) toggleMenu(false);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeMenu();
  });

  // The shell delivers dropped files as events; the webview must never open them itself.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
  document.addEventListener("contextmenu", (event) => {
    const copyable = event.target instanceof Element && event.target.closest("#error-detail, #saved-note");
    if (!copyable) event.preventDefault();
  });

  const overlay = byId("drag-overlay");
  window.tonquel.listen("drag-enter", () => {
    if (!isWorking()) overlay.classList.remove("hidden");
  });
  window.tonquel.listen("drag-leave", () => overlay.classList.add("hidden"));
  window.tonquel.listen("drag-drop", (payload) => {
    overlay.classList.add("hidden");
    const path = pickDroppedPath(payload && payload.paths);
    if (path !== null) loadFile(path);
  });
  window.tonquel.listen("preview-ready", previewReady);
  window.tonquel.listen("process-progress", (payload) => {
    if (!isWorking()) return;
    state.progress = Math.max(state.progress, progressFrom(payload));
    renderResult();
    renderActionBar();
  });
}

function init() {
  state.language = initialLanguage(readStoredLanguage(), navigator.language);
  hydrateIcons(document);
  bindEvents();
  render();
  window.tonquel.version().then(
    (version) => {
      byId("menu-version").textContent = `Tonquel Audio ${version}`;
    },
    () => {},
  );
}

if (typeof document !== "undefined" && typeof window !== "undefined" && window.tonquel) init();

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    LANGUAGE_KEY,
    PRESET_ORDER,
    DEFAULT_PRESET,
    PRESET_ICONS,
    I18N,
    ICONS,
    state,
    t,
    presetLabel,
    icon,
    parseError,
    errorDetail,
    fileNameOf,
    formatDuration,
    formatSize,
    initialLanguage,
    pickDroppedPath,
    sameAsResult,
    progressStep,
    playerClock,
    seekTarget,
    steppedIndex,
  };
}
