// Makes the screenshots of the page from the real program: every phase in German and in
// English, at the window's opening size and at its minimum size, and the phases with a file
// at 200 % text (the minimum size) and on a screen of scale 2 (the window's opening size
// there). Run by hand on a build made with TONQUEL_AUTOMATION=ON:
//
//   TONQUEL_PROGRAM=build/<dir>/tonquel-audio TONQUEL_TEST_FFMPEG=build/<dir>/bin/ffmpeg \
//     node tests/e2e/screenshots.mjs [output folder, tests/e2e/artifacts/screenshots by default]
//
// Files are named phase-language.png, with -960x640 added at the minimum size, -large-text at
// 200 % text and -hidpi at scale 2. Where the page scrolls, a second picture, -end, shows it
// scrolled to its end. The page takes the first font of its list that the machine has; on
// Debian, fonts-cantarell gives the look of a GNOME desktop. The pictures are test artifacts:
// docs/screenshots keeps only those a document links, copied there by hand.

import { mkdirSync } from "node:fs";
import path from "node:path";

import { artifactsDir, scratchDir } from "./harness.mjs";
import {
  click, clickInPage, launchInLanguage, makeJunk, makeSong, passingStates, saveScreenshot, useLanguage, waitUntil,
  walkFileStates,
} from "./page-driver.mjs";

const outputDir = path.resolve(process.argv[2] ?? path.join(artifactsDir, "screenshots"));
const LANGUAGES = ["de", "en"];
const ALL_PHASES = ["idle", "menu", "drag", "idle-file", "preview", "working", "done", "error"];

// Each set is one run of the program: its environment, the window sizes (none: the size the
// window opens at), the phases it shows and how it clicks: with the pointer, as a user does, or
// through the page where the driver's pointer misses its mark on a zoomed page.
const SETS = [
  {
    environment: {},
    sizes: [{ width: 1200, height: 780, suffix: "" }, { width: 960, height: 640, suffix: "-960x640" }],
    phases: ALL_PHASES,
    press: click,
  },
  {
    environment: { GDK_DPI_SCALE: "2" },
    sizes: [{ width: 960, height: 640, suffix: "-large-text" }],
    phases: ["idle-file", "working", "done", "error"],
    press: clickInPage,
  },
  {
    environment: { GDK_SCALE: "2" },
    sizes: [{ suffix: "-hidpi" }],
    phases: ["idle", "idle-file", "preview", "done"],
    press: click,
  },
];

const fixtures = scratchDir("fixtures");
const song = makeSong(fixtures, "Midnight Drive (Suno v4.5 Remix) – Final Master 2.mp3", 14);
const junk = makeJunk(fixtures, "broken export.mp3", 100 * 1024);

mkdirSync(outputDir, { recursive: true });

async function shootSet({ environment, sizes, phases, press }) {
  const run = await launchInLanguage("de_AT", { environment });
  const { driver } = run;
  const openingSize = await driver.manage().window().getRect();

  async function save(name) {
    const file = await saveScreenshot(driver, path.join(outputDir, `${name}.png`));
    console.log(path.relative(process.cwd(), file));
  }

  // The phase on view, in both languages and at every size of the set. Passing states (an
  // open menu, the drag overlay) are put on view by show after the language switch and taken
  // away by hide. The window goes back to its opening size and German afterwards.
  async function shoot(phase, { show = async () => {}, hide = async () => {} } = {}) {
    if (!phases.includes(phase)) return;
    for (const size of sizes) {
      if (size.width) await driver.manage().window().setRect({ width: size.width, height: size.height });
      for (const language of LANGUAGES) {
        await useLanguage(driver, language);
        await show();
        await driver.sleep(400); // the progress bar's width eases in
        const name = `${phase}-${language}${size.suffix}`;
        await save(name);
        if (await driver.executeScript("return document.documentElement.scrollHeight > innerHeight")) {
          await driver.executeScript("scrollTo(0, document.documentElement.scrollHeight)");
          await save(`${name}-end`);
          await driver.executeScript("scrollTo(0, 0)");
        }
        await hide();
      }
    }
    await driver.manage().window().setRect({ width: openingSize.width, height: openingSize.height });
    await useLanguage(driver, "de");
  }

  try {
    await shoot("idle");

    for (const [phase, passing] of passingStates(driver, { dragged: song, press })) await shoot(phase, passing);

    // The job on view while working is held at 25 %, so that the ring always shows the same quarter.
    // The song's preview is shown playing once every preset's is ready, after the song was chosen.
    await walkFileStates(driver, { song, broken: junk, preset: "strong", press }, async (phase) => {
      await shoot(phase);
      if (phase !== "idle-file" || !phases.includes("preview")) return;
      await waitUntil(driver, `document.querySelectorAll(".preview-pending").length === 0`, "the previews were not made",
        240000);
      await press(driver, "#preview-player .player-toggle");
      await driver.sleep(2500);
      await shoot("preview");
      await press(driver, "#preview-player .player-toggle");
    });
  } finally {
    await run.stop();
  }
}

for (const set of SETS) await shootSet(set);
process.exit(0);
