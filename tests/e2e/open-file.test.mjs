// Opening a file from outside the window: the program's command line, and a second start that
// hands its file to the window already running.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launchProgram, makeTone, runProgramDirectly, scratchDir, userFolders } from "./harness.mjs";
import { readView, waitUntil } from "./page-driver.mjs";

const fileNameIs = (name) => `document.getElementById("file-name").textContent === ${JSON.stringify(name)}`;

test("help, version and a mistyped option are answered on the terminal, without a window", () => {
  // No display: a start that tried to open a window would fail with status 101.
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const cases = [
    { args: ["--help"], status: 0, stdout: /^Usage: tonquel-audio \[FILE\]\n[^]*--version/, stderr: /^$/ },
    { args: ["-h", "song.mp3"], status: 0, stdout: /^Usage: tonquel-audio \[FILE\]\n/, stderr: /^$/ },
    { args: ["--version"], status: 0, stdout: /^Tonquel Audio 1\.0\.0\n$/, stderr: /^$/ },
    { args: ["--frobnicate", "song.mp3"], status: 2, stdout: /^$/,
      stderr: /^tonquel-audio: unknown option '--frobnicate'\nTry 'tonquel-audio --help' for more information\.\n$/ },
  ];
  for (const { args, status, stdout, stderr } of cases) {
    const ended = runProgramDirectly({ env, args });
    assert.equal(ended.status, status, `${args.join(" ")}: ${ended.stderr}`);
    assert.match(ended.stdout, stdout, args.join(" "));
    assert.match(ended.stderr, stderr, args.join(" "));
  }
});

test("a file named on the command line opens in the page as a dropped one does", async () => {
  const song = makeTone(scratchDir("fixtures"), "Erstes Lied.mp3", 2);
  const run = await launchProgram({ args: [song] });
  try {
    await waitUntil(run.driver, fileNameIs("Erstes Lied.mp3"), "the file from the command line did not show");
    const view = await readView(run.driver);
    assert.equal(view.file.tooltip, song);
    assert.match(view.file.meta, /00:02 · MP3$/);
    assert.equal(view.process.disabled, false);
  } finally {
    await run.stop();
  }
});

test("without a session bus the program still starts, and a wrong file shows the page's error", async () => {
  const notes = path.join(scratchDir("fixtures"), "notes.txt");
  writeFileSync(notes, "not a song");
  const run = await launchProgram({ args: [notes], bus: false });
  try {
    await waitUntil(run.driver, `!document.getElementById("state-error").classList.contains("hidden")`,
      "the wrong file did not show an error");
    const view = await readView(run.driver);
    assert.equal(view.file, null);
    assert.equal(view.error.text, await run.driver.executeScript("return t('errors.unsupported')"));
  } finally {
    await run.stop();
  }
});

test("a second start hands its file to the running window, which stays the only one and keeps its jobs", async () => {
  const fixtures = scratchDir("fixtures");
  const song = makeTone(fixtures, "Zweites Lied.mp3", 2);
  const folders = userFolders();
  const run = await launchProgram({ folders });
  try {
    // A result of the running window, which a second start must not clear away.
    const result = path.join(folders.appCache, "jobs", "output-1700000000000.mp3");
    mkdirSync(path.dirname(result), { recursive: true });
    writeFileSync(result, "the running window's result");

    const bare = run.startAgain();
    assert.equal(bare.status, 0, bare.stderr);

    // Named relative to the second start's own working folder, with one file too many.
    const handing = run.startAgain({ args: ["Zweites Lied.mp3", "Drittes Lied.mp3"], cwd: fixtures });
    assert.equal(handing.status, 0, handing.stderr);
    assert.equal(handing.stderr, "tonquel-audio: the window takes one file at a time; ignoring 'Drittes Lied.mp3'\n");
    await waitUntil(run.driver, fileNameIs("Zweites Lied.mp3"), "the handed-over file did not show");
    assert.equal((await readView(run.driver)).file.tooltip, song);

    assert.equal(run.windowsTitled("Tonquel Audio"), 1);
    assert.equal(existsSync(result), true);
  } finally {
    await run.stop();
  }
});
