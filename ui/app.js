"use strict";

// The page keeps a single state record, draws everything from it and turns
// user actions into calls on window.tonquel, the interface the shell injects
// before this script runs. Shell functions are looked up at each call, never
// kept, so a test harness can replace them in a running page.

// The parts of the page, each a script of its own loaded before this one; under Node (the page
// tests) they are required.
const { byId, element, setText, steppedIndex } = typeof Dom === "object" ? Dom : require("./dom.js");
const texts = typeof Texts === "object" ? Texts : require("./texts.js");
const { LANGUAGE_KEY, I18N, t, presetLabel, parseError, isCancellation, errorDetail, fileNameOf, besideFile,
  formatDuration, formatSize, initialLanguage, readStoredLanguage, storeLanguage, renderStaticTexts } = texts;
const { ICONS, icon, hydrateIcons, setIcon } = typeof Icons === "object" ? Icons : require("./icons.js");
const { playerClock, seekTarget, renderResultPlayer, stopResultAudio, switchResultSource, setResultVolume } =
  typeof Player === "object" ? Player : require("./player.js");
const { loudnessDifference, matchedVolumes, readStoredMatching, storeMatching, renderLoudnessMatch } =
  typeof Loudness === "object" ? Loudness : require("./loudness.js");
const { PRESET_ORDER, DEFAULT_PRESET, PRESET_ICONS, renderCards, bindPresetGrid } =
  typeof Presets === "object" ? Presets : require("./presets.js");
const { connectPreview, previewPending, renderPreview, startPreview, holdPreview, pausePreview, dropPreview,
  presetChosen, setPreviewListening, previewReady } = typeof Preview === "object" ? Preview : require("./preview.js");
const { renderSpectrum } = typeof Spectrum === "object" ? Spectrum : require("./spectrum.js");
const { bindMenu } = typeof Menu === "object" ? Menu : require("./menu.js");
const { pickDroppedPath, renderFile, bindDropZone } = typeof DropZone === "object" ? DropZone : require("./drop-zone.js");
const { followNames, whenCurrent } = typeof AccessibleNames === "object" ? AccessibleNames : require("./accessible-names.js");
const { keepFocusInPage, refocusAfterDialog } = typeof FocusCycle === "object" ? FocusCycle : require("./focus-cycle.js");

const state = {
  // The language is the texts' own; the record shows it with the rest of the page's state.
  get language() {
    return texts.language;
  },
  set language(language) {
    texts.language = language;
  },
  preset: DEFAULT_PRESET,
  file: null,
  phase: "idle",
  progress: 0,
  result: null,
  error: null,
  savedPath: null,
  listening: "fixed",
  // Whether the louder side of a comparison plays turned down to the other's loudness.
  matchLoudness: true,
};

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

function isWorking() {
  return state.phase === "working";
}

function render() {
  // What was announced belongs to the state before; left in place it would be found later, in
  // the wrong state or language.
  for (const id of ["status-announcer", "alert-announcer"]) byId(id).textContent = "";
  renderStaticTexts();
  renderPresets();
  renderFile(state.file, isWorking());
  renderResult();
  renderActionBar();
}

function renderPresets() {
  renderCards({ selected: state.preset, locked: isWorking(), pending: previewPending });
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
  // The ring is a progress bar only while a job runs: hidden, WebKitGTK still reports its value
  // to screen readers whenever the page's texts change.
  const ring = byId("ring");
  if (state.phase === "working") ring.setAttribute("role", "progressbar");
  else ring.removeAttribute("role");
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
  const difference = loudnessDifference(result.loudness);
  renderLoudnessMatch(byId("result-match"), difference, state.matchLoudness);
  renderSpectrum(byId("result-spectrum"), result.spectrum, presetLabel(result.preset));
  const volumes = matchedVolumes(difference, state.matchLoudness);
  setResultVolume(state.listening === "original" ? volumes.original : volumes.processed);
  renderResultPlayer();
  const note = byId("saved-note");
  note.classList.remove("failed");
  note.classList.toggle("hidden", state.savedPath === null);
  if (state.savedPath !== null) note.textContent = t("result.saved", { path: state.savedPath });
}

function processLabelKey() {
  if (isWorking()) return "action.cancel";
  return sameAsResult() ? "action.again" : "action.process";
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

// Says text through the polite live region, or through the urgent one for a failure, and
// through the shell, which reaches a screen reader where the webview's live regions do not.
function announce(text, { urgent = false } = {}) {
  byId(urgent ? "status-announcer" : "alert-announcer").textContent = "";
  byId(urgent ? "alert-announcer" : "status-announcer").textContent = text;
  window.tonquel.announce(text).catch(() => {});
}

function clearResult() {
  stopResultAudio();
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
  stopResultAudio();
  // A refused file leaves the song on show as it was, and its previews with it, for when the
  // preview is on view again.
  if (refusedPath !== "" && state.file !== null) pausePreview();
  else dropPreview();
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
      startPreview(state.file.path);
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
  refocusAfterDialog();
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
  const dropzone = byId("dropzone");
  whenCurrent(dropzone).then(() => dropzone.focus());
}

function setListening(which) {
  if (state.result === null) return;
  state.listening = which;
  const path = which === "original" ? state.result.file.path : state.result.outputPath;
  switchResultSource(window.tonquel.fileUrl(path), resultDuration);
  renderResult();
}

// The processed file has the input's length, which is known before either file loads.
function resultDuration() {
  return state.result ? state.result.file.durationSeconds : 0;
}

function startProcessing() {
  if (state.file === null || isWorking()) return;
  const file = state.file;
  const preset = state.preset;
  stopResultAudio();
  // The job stops the backend's previews before it starts, keeping those written.
  holdPreview();
  state.result = null;
  state.error = null;
  state.savedPath = null;
  state.progress = 0;
  state.phase = "working";
  render();
  announce(t("result.started", { name: file.name, preset: presetLabel(preset) }));
  window.tonquel.invoke("process_file", { path: file.path, preset }).then(
    (answer) => {
      // The song's previews are not shown beside its result: those the job kept go.
      dropPreview();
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
        // The song is on show again, and so are its previews: those written before the job come
        // back at once, and only the rest are made.
        startPreview(state.file.path);
        render();
        announce(t("result.cancelled"));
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
    // In the song's own folder, where its user looks for it.
    defaultPath: besideFile(result.file.path, result.suggestedName),
    filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
  });
  refocusAfterDialog();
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
    note.classList.add("failed");
    announce(note.textContent, { urgent: true });
    return;
  }
  // The shown result may have changed while the copy ran.
  if (state.result !== result) return;
  state.savedPath = destination;
  renderResult();
  announce(byId("saved-note").textContent);
}

// Whether the error on show is a refused file's, beside a song that is still loaded.
function refusedBesideSong() {
  return state.phase === "error" && state.error.refusedName !== "" && state.file !== null;
}

function selectPreset(key) {
  // A card chosen after a refused file goes back to the song's preview.
  if (refusedBesideSong()) {
    state.error = null;
    state.phase = "idle";
  }
  state.preset = key;
  presetChosen(key);
  renderPresets();
  renderResult();
  renderActionBar();
}

function switchLanguage() {
  state.language = state.language === "de" ? "en" : "de";
  storeLanguage(state.language);
  render();
}

function setMatchLoudness(matching) {
  state.matchLoudness = matching;
  storeMatching(matching);
  renderResult();
}

function progressFrom(payload) {
  const percent = Number(payload && payload.percent);
  return Number.isFinite(percent) ? percent : 0;
}

function bindEvents() {
  bindDropZone({ choose: chooseFile, remove: removeFile, load: loadFile, locked: isWorking });
  bindPresetGrid(selectPreset, isWorking);
  bindMenu({ openFile: chooseFile, reset: resetAll });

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
  for (const id of ["preview-match", "result-match"]) {
    byId(id).querySelector("input").addEventListener("change", (event) => setMatchLoudness(event.target.checked));
  }

  document.addEventListener("contextmenu", (event) => {
    const copyable = event.target instanceof Element && event.target.closest("#error-detail, #saved-note");
    if (!copyable) event.preventDefault();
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
  connectPreview({ state, renderPresets, renderResult, announce });
  state.language = initialLanguage(readStoredLanguage(), navigator.language);
  state.matchLoudness = readStoredMatching();
  hydrateIcons(document);
  bindEvents();
  keepFocusInPage(document);
  // Before the first drawing: the webview may have read the markup's names already.
  followNames(document.body);
  render();
  document.body.classList.remove("unwired");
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
    besideFile,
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
