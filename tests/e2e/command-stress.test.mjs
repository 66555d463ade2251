// A fast stream of page commands while the machine is busy: every call is answered with what
// it should be, and the window stays up. Commands answered from worker threads race the main
// loop for the page's reply objects, which a busy machine makes likely to show.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { test } from "node:test";

import { launchProgram, makeTone, scratchDir } from "./harness.mjs";

const TOTAL_CALLS = 20000;
const AT_ONCE = 8;
const ROUNDS = 20;

// One busy process per core for as long as the test runs.
function loadTheMachine() {
  const spinners = Array.from({ length: 2 }, () =>
    spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }));
  return () => {
    for (const spinner of spinners) spinner.kill("SIGKILL");
  };
}

// Sends `count` calls from the page, `atOnce` at a time, cycling through the cases; answers how
// many came back as each case expects and the first few that did not.
const SEND_CALLS_SCRIPT = `
  const [cases, count, atOnce, done] = arguments;
  let next = 0;
  let matched = 0;
  const mismatches = [];
  const outcome = (value, error) => (error === undefined ? { ok: true, value } : { ok: false, error });
  async function lane() {
    while (next < count) {
      const sent = cases[next % cases.length];
      next += 1;
      let got;
      try {
        got = outcome(await window.tonquel.invoke(sent.command, sent.args));
      } catch (error) {
        got = outcome(undefined, error);
      }
      const expected = sent.expect;
      const fits = expected.ok ? got.ok && (expected.name === undefined || got.value?.name === expected.name)
        : !got.ok && got.error === expected.error;
      if (fits) matched += 1;
      else if (mismatches.length < 5) mismatches.push({ sent, got });
    }
  }
  Promise.all(Array.from({ length: atOnce }, lane)).then(() => done({ matched, mismatches }));`;

test("20,000 commands from the page, 8 at a time on a busy machine, are all answered and the window stays", async () => {
  const fixtures = scratchDir("fixtures");
  const song = makeTone(fixtures, "tone.mp3", 1);
  const missing = path.join(fixtures, "missing.mp3");
  const jobsSource = path.join(fixtures, "not-a-result.mp3");
  // Mostly commands answered from worker threads, as the page's inspections are; a real probe
  // of ffmpeg in every eighth call, and the calls answered at once in between.
  const cases = [
    { command: "inspect_file", args: { path: song }, expect: { ok: true, name: "tone.mp3" } },
    { command: "inspect_file", args: { path: missing }, expect: { ok: false, error: "not_found" } },
    { command: "inspect_file", args: { path: path.join(fixtures, "notes.txt") }, expect: { ok: false, error: "unsupported" } },
    { command: "inspect_file", args: { path: missing }, expect: { ok: false, error: "not_found" } },
    { command: "save_output", args: { source: jobsSource, destination: path.join(fixtures, "copy.mp3") },
      expect: { ok: false, error: "not_found" } },
    { command: "inspect_file", args: { path: missing }, expect: { ok: false, error: "not_found" } },
    { command: "cancel_processing", args: {}, expect: { ok: true } },
    { command: "inspect_file", args: {},
      expect: { ok: false, error: 'invalid args for command inspect_file: missing string argument "path"' } },
  ];

  const unload = loadTheMachine();
  const run = await launchProgram();
  const startedAt = Date.now();
  let answered = 0;
  try {
    await run.driver.manage().setTimeouts({ script: 600000 });
    for (let round = 0; round < ROUNDS; round += 1) {
      let result;
      try {
        result = await run.driver.executeAsyncScript(SEND_CALLS_SCRIPT, cases, TOTAL_CALLS / ROUNDS, AT_ONCE);
      } catch (failure) {
        assert.fail(`the window went away after about ${answered} answered calls: ${failure.message}`);
      }
      assert.deepEqual(result.mismatches, [], "every call answers what it should");
      answered += result.matched;
    }
    assert.equal(answered, TOTAL_CALLS);
    console.log(`${TOTAL_CALLS} calls answered in ${((Date.now() - startedAt) / 1000).toFixed(1)} s`);

    await run.driver.close();
    assert.equal(await run.exitStatus(), 0, "the program ends cleanly, with no memory error reported");
  } finally {
    unload();
    await run.stop();
  }
});
