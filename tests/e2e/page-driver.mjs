// Drives the page of the real program the way its user does: real clicks on its elements,
// the shell's dialogs answered by the test, shell events delivered through the shell's own
// delivery function, and a readout of everything the page shows.

import { spawnSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before } from "node:test";

import { launchProgram, scratchDir, takeScreenshot, userFolders } from "./harness.mjs";

// WebKit takes its preferred language from the program's locale, which only takes effect when
// the system has that locale; the test builds the locale itself into a folder of its own.
let localeDir = null;

function compiledLocale(locale) {
  localeDir ??= scratchDir("locales");
  const name = `${locale}.UTF-8`;
  if (!existsSync(path.join(localeDir, name))) {
    const built = spawnSync("localedef", ["-i", locale, "-f", "UTF-8", path.join(localeDir, name)], { encoding: "utf8" });
    if (built.status !== 0) throw new Error(`localedef could not build ${name}: ${built.stderr}`);
  }
  return name;
}

export async function launchInLanguage(locale, { folders = userFolders(), environment = {}, bus = true } = {}) {
  return launchProgram({
    folders,
    bus,
    environment: {
      ...environment,
      LANG: compiledLocale(locale),
      LOCPATH: localeDir,
      LANGUAGE: undefined,
      LC_ALL: undefined,
      LC_MESSAGES: undefined,
      LC_CTYPE: undefined,
    },
  });
}

// The program in this locale for the tests of one describe block: started before them, ended
// after them, with a fresh folder for the fixtures they make. Its fields are set once started.
export function programForSuite(locale) {
  const page = { run: undefined, driver: undefined, fixtures: undefined };
  before(async () => {
    page.fixtures = scratchDir("fixtures");
    page.run = await launchInLanguage(locale);
    page.driver = page.run.driver;
  });
  after(async () => {
    await page.run?.stop();
  });
  return page;
}

function runFfmpeg(args, what) {
  const made = spawnSync(process.env.TONQUEL_TEST_FFMPEG, ["-hide_banner", "-loglevel", "error", "-y", ...args],
    { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`ffmpeg could not make ${what}: ${made.stderr}`);
}

// A stereo song stand-in: a tone under bright noise, so the filters have something to cut.
export function makeSong(dir, name, seconds) {
  const file = path.join(dir, name);
  const codec = name.toLowerCase().endsWith(".m4a") ? "aac" : "libmp3lame";
  runFfmpeg([
    "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=44100:duration=${seconds}`,
    "-f", "lavfi", "-i", `anoisesrc=color=white:amplitude=0.08:sample_rate=44100:duration=${seconds}:seed=7`,
    "-filter_complex", "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo",
    "-c:a", codec, "-b:a", "128k", file,
  ], name);
  return file;
}

// Bytes that only look like audio by their name; the same bytes on every run.
export function makeJunk(dir, name, size) {
  const bytes = Buffer.alloc(size);
  let seed = 0x2545f491;
  for (let i = 0; i < size; i += 1) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    bytes[i] = seed & 0xff;
  }
  const file = path.join(dir, name);
  writeFileSync(file, bytes);
  return file;
}

export async function click(driver, selector) {
  await (await driver.findElement({ css: selector })).click();
}

export async function clickPreset(driver, key) {
  await click(driver, `.preset[data-preset="${key}"]`);
}

// Clicks through the page itself rather than with the driver's pointer, which misses its mark
// on a zoomed page.
export async function clickInPage(driver, selector) {
  await driver.executeScript("document.querySelector(arguments[0]).click()", selector);
}

// Switches the page to the language with its own button, unless it speaks it already.
export async function useLanguage(driver, language) {
  if ((await driver.executeScript("return document.documentElement.lang")) !== language) {
    await clickInPage(driver, "#language-button");
  }
}

// The page's next process_file call never reaches the program: the job is held until
// window.endHeldJob() ends it as cancelled, or, given a failure text, it fails with it at once.
export async function replaceNextJob(driver, failure = null) {
  await driver.executeScript(`
    const [failure] = arguments;
    const realInvoke = window.tonquel.invoke;
    window.tonquel.invoke = (command, args) => command !== "process_file" ? realInvoke(command, args)
      : new Promise((resolve, reject) => {
          window.endHeldJob = () => { window.tonquel.invoke = realInvoke; reject(failure ?? "cancelled"); };
          if (failure !== null) window.endHeldJob();
        });`, failure);
}

// Replaces the shell's dialogs with ones that answer at once and note how they were asked.
// An answer of null stands for a cancelled dialog.
export async function answerDialogs(driver, { open = null, save = null }) {
  await driver.executeScript(`
    const [openAnswer, saveAnswer] = arguments;
    window.dialogRequests = [];
    window.tonquel.openDialog = async (options) => {
      window.dialogRequests.push({ dialog: "open", options });
      return openAnswer;
    };
    window.tonquel.saveDialog = async (options) => {
      window.dialogRequests.push({ dialog: "save", options });
      return saveAnswer;
    };`, open, save);
}

export async function dialogRequests(driver) {
  return driver.executeScript("return window.dialogRequests");
}

// Delivers an event to the page exactly as the program does.
export async function deliver(driver, name, payload) {
  await driver.executeScript("window.__tonquelDeliver(arguments[0], arguments[1])", name, payload);
}

export async function waitUntil(driver, condition, message, timeoutMs = 20000) {
  await driver.wait(() => driver.executeScript(`return Boolean(${condition})`), timeoutMs, message);
}

// A condition for waitUntil: the result panel shows the block of the phase (empty, working,
// done, error).
export const resultShows = (phase) => `!document.getElementById("state-${phase}").classList.contains("hidden")`;

// The page's passing states, each with show, which puts it on view, and hide, which takes it
// away: the open menu and the drag overlay of a file dragged in.
export function passingStates(driver, { dragged, press = click }) {
  const toggleMenu = () => press(driver, "#menu-button");
  return [
    ["menu", { show: toggleMenu, hide: toggleMenu }],
    ["drag", {
      show: () => deliver(driver, "drag-enter", { paths: [dragged] }),
      hide: () => deliver(driver, "drag-leave", {}),
    }],
  ];
}

// Walks the page through the states that choosing a file leads to and awaits visit(state) in
// each: "idle-file" (the song chosen), "working" (a job held at 25 %), "done" (the song
// processed for real, with the preset if one is given, and loaded into the player) and "error"
// (the broken file refused). press clicks, with the pointer unless another is given.
export async function walkFileStates(driver, { song, broken, preset = null, press = click }, visit) {
  await answerDialogs(driver, { open: song });
  await press(driver, "#dropzone");
  await waitUntil(driver, `document.getElementById("file-name").textContent === ${JSON.stringify(path.basename(song))}`,
    `${song} was not loaded`);
  await visit("idle-file");

  await replaceNextJob(driver);
  await press(driver, "#process-button");
  await deliver(driver, "process-progress", { percent: 25 });
  await visit("working");
  await driver.executeScript("window.endHeldJob()");
  await waitUntil(driver, resultShows("empty"), "the held job did not end");

  if (preset !== null) await press(driver, `.preset[data-preset="${preset}"]`);
  await press(driver, "#process-button");
  await waitUntil(driver, resultShows("done"), "the job did not finish", 120000);
  await waitUntil(driver, `document.getElementById("audio").readyState >= 1`, "the result did not load");
  await visit("done");

  await answerDialogs(driver, { open: broken });
  await press(driver, "#dropzone");
  await waitUntil(driver, resultShows("error"), "the broken file was not refused", 60000);
  await visit("error");
}

// Everything the page shows, as text: the result block on view, the file, the cards, the
// action bar and the result's details. Hidden parts read as null.
export async function readView(driver) {
  return driver.executeScript(`
    const byId = (id) => document.getElementById(id);
    const shown = (id) => !byId(id).classList.contains("hidden");
    const text = (id) => byId(id).textContent;
    const textIfShown = (id) => (shown(id) ? text(id) : null);
    const blocks = { "state-empty": "idle", "state-working": "working", "state-error": "error", "state-done": "done" };
    const button = byId("process-button");
    return {
      lang: document.documentElement.lang,
      result: Object.entries(blocks).filter(([id]) => shown(id)).map(([, name]) => name).join(","),
      file: shown("dropzone-file") ? { name: text("file-name"), tooltip: byId("file-name").title, meta: text("file-meta") } : null,
      fileButtonsDisabled: [byId("file-change").disabled, byId("file-remove").disabled],
      presets: [...document.querySelectorAll(".preset")].map((card) => ({
        key: card.dataset.preset,
        checked: card.getAttribute("aria-checked") === "true",
        disabled: card.disabled,
        badge: card.querySelector(".badge")?.textContent ?? null,
        label: card.querySelector("strong").textContent,
      })),
      summary: { preset: text("summary-preset"), file: text("summary-file") },
      process: {
        label: text("process-label"),
        disabled: button.disabled,
        cancel: button.classList.contains("cancel"),
        arrow: !button.querySelector(".trailing").classList.contains("hidden"),
      },
      bar: shown("bar-progress") ? byId("bar-fill").style.width : null,
      ring: shown("state-working") ? { text: text("ring-percent"), p: byId("ring").style.getPropertyValue("--p") } : null,
      working: shown("state-working") ? text("working-text") : null,
      error: shown("state-error")
        ? { title: text("error-title"), text: text("error-text"), detail: textIfShown("error-detail") }
        : null,
      done: shown("state-done")
        ? {
            name: text("done-name"),
            metrics: [...byId("metrics").children].map((entry) =>
              [entry.querySelector("dt").textContent, entry.querySelector("dd").textContent]),
            listening: byId("listen-original").classList.contains("active") ? "original" : "fixed",
            savedNote: textIfShown("saved-note"),
          }
        : null,
      overlay: shown("drag-overlay"),
      menu: shown("menu"),
    };`);
}

// From now on notes ring number, ring fill and bar width each time the progress is drawn.
export async function recordProgress(driver) {
  await driver.executeScript(`
    window.progressDraws = [];
    const ring = document.getElementById("ring");
    const note = () => window.progressDraws.push({
      text: document.getElementById("ring-percent").textContent,
      p: ring.style.getPropertyValue("--p"),
      bar: document.getElementById("bar-fill").style.width,
    });
    new MutationObserver(note).observe(ring, { attributes: true, childList: true, subtree: true, characterData: true });`);
}

export async function progressDraws(driver) {
  return driver.executeScript("return window.progressDraws");
}

// The visible words of the page, with its tooltips and accessible names and the closed
// menu's entries, for checking which language the page speaks.
export async function visibleWords(driver) {
  return driver.executeScript(`
    const attributes = [...document.querySelectorAll("[title], [aria-label]")]
      .flatMap((node) => [node.getAttribute("title"), node.getAttribute("aria-label")]);
    return [document.body.innerText, document.getElementById("menu").textContent, ...attributes]
      .filter(Boolean).join("\\n");`);
}

export async function saveScreenshot(driver, file) {
  writeFileSync(file, await takeScreenshot(driver));
  return file;
}
