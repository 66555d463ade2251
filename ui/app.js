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

function buildPresetCard(key) {
  const card = element("button", "preset");
  card.type = "button";
  card.setAttribute("role", "radio");
  card.setAttribute("aria-checked", String(key === state.preset));
  card.dataset.preset = key;
  card.disabled = isWorking();
  if (key === DEFAULT_PRESET) card.append(element("span", "badge", t("preset.recommended")));
  const radio = element("span", "radio");
  radio.innerHTML = icon("check");
  card.append(
    radio,
    iconElement(PRESET_ICONS[key]),
    element("strong", "", presetLabel(key)),
    element("small", "", t(`presets.${key}.description`)),
  );
  return card;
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
  if (state.phase === "working") renderWorking();
  if (state.phase === "error") renderError();
  if (state.phase === "done") renderDone();
}

function renderWorking() {
  byId("ring").style.setProperty("--p", String(state.progress));
  byId("ring-percent").textContent = `${state.progress} %`;
  byId("working-text").textContent = t("result.workingText", {
    name: state.file ? state.file.name : "",
    preset: presetLabel(state.preset),
  });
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
  byId("listen-original").classList.toggle("active", state.listening === "original");
  byId("listen-fixed").classList.toggle("active", state.listening === "fixed");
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

// The player is made when a result is first played, not with the page: a media element with
// controls costs the start a good part of its time and memory, and until a result is there
// the player is hidden anyway.
function player() {
  let audio = byId("audio");
  if (audio === null) {
    audio = document.createElement("audio");
    audio.id = "audio";
    audio.controls = true;
    audio.preload = "metadata";
    document.querySelector("#state-done .player").append(audio);
  }
  return audio;
}

function stopAudio() {
  const audio = byId("audio");
  if (audio === null) return;
  dropPendingMetadataHandler(audio);
  audio.pause();
  audio.removeAttribute("src");
  audio.load();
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

// refusedPath: the file whose inspection failed, if that is what failed.
function showError(error, refusedPath = "") {
  stopAudio();
  state.result = null;
  state.error = { ...parseError(error), refusedName: fileNameOf(refusedPath) };
  state.phase = "error";
  render();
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
  clearResult();
  state.file = null;
  state.preset = DEFAULT_PRESET;
  render();
}

function removeFile() {
  if (isWorking()) return;
  clearResult();
  state.file = null;
  render();
}

function setListening(which) {
  if (state.result === null) return;
  const audio = player();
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
    },
    (error) => {
      if (isCancellation(parseError(error))) {
        state.phase = "idle";
        state.progress = 0;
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
    return;
  }
  // The shown result may have changed while the copy ran.
  if (state.result !== result) return;
  state.savedPath = destination;
  renderResult();
}

function toggleMenu(force) {
  const menu = byId("menu");
  const open = typeof force === "boolean" ? force : menu.classList.contains("hidden");
  menu.classList.toggle("hidden", !open);
  byId("menu-button").setAttribute("aria-expanded", String(open));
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
  const dropzone = byId("dropzone");
  dropzone.addEventListener("click", (event) => {
    if (event.target.closest("#file-remove")) removeFile();
    else chooseFile();
  });
  dropzone.addEventListener("keydown", (event) => {
    if (event.target !== dropzone || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    chooseFile();
  });

  byId("preset-grid").addEventListener("click", (event) => {
    const card = event.target.closest("[data-preset]");
    if (!card || isWorking()) return;
    state.preset = card.dataset.preset;
    renderPresets();
    renderActionBar();
  });

  byId("process-button").addEventListener("click", () => {
    if (isWorking()) window.tonquel.invoke("cancel_processing").catch(() => {});
    else startProcessing();
  });
  byId("save-button").addEventListener("click", saveResult);
  byId("listen-original").addEventListener("click", () => setListening("original"));
  byId("listen-fixed").addEventListener("click", () => setListening("fixed"));
  byId("language-button").addEventListener("click", switchLanguage);

  byId("menu-button").addEventListener("click", (event) => {
    event.stopPropagation();
    toggleMenu();
  });
  byId("menu-open").addEventListener("click", () => {
    toggleMenu(false);
    chooseFile();
  });
  byId("menu-reset").addEventListener("click", () => {
    toggleMenu(false);
    resetAll();
  });
  document.addEventListener("click", (event) => {
    if (!(event.target instanceof Element && event.target.closest(".menu-wrap"))) toggleMenu(false);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") toggleMenu(false);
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
  };
}
