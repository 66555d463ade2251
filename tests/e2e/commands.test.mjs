// The commands and their events, through the page interface of the real program.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchProgram, makeTone, scratchDir } from "./harness.mjs";

// Starts a job in the page and collects its progress events until it answers.
const RUN_JOB_SCRIPT = `
  const [path, preset, done] = arguments;
  const percents = [];
  const stopListening = window.tonquel.listen("process-progress", (payload) => percents.push(payload.percent));
  window.tonquel.invoke("process_file", { path, preset }).then(
    (value) => { stopListening(); done({ ok: true, value, percents }); },
    (error) => { stopListening(); done({ ok: false, error, percents }); });`;

describe("commands", () => {
  let run;
  let fixtures;
  before(async () => {
    fixtures = scratchDir("fixtures");
    run = await launchProgram();
  });
  after(async () => {
    await run?.stop();
  });

  test("inspect_file answers the whole record of a real file, and the error text of a missing one", async () => {
    const file = makeTone(fixtures, "Lied für dich.MP3", 3);
    const inspected = await run.invoke("inspect_file", { path: file });
    assert.equal(inspected.ok, true, inspected.error);
    // The driver does not keep key order, so the page reports it.
    const keys = await run.driver.executeAsyncScript(`
      window.tonquel.invoke("inspect_file", { path: arguments[0] }).then((info) => arguments[1](Object.keys(info)));`, file);
    assert.deepEqual(keys, [
      "path", "name", "extension", "sizeBytes", "durationSeconds", "codec", "sampleRate", "channels", "bitRate",
    ]);
    assert.equal(inspected.value.path, file);
    assert.equal(inspected.value.name, "Lied für dich.MP3");
    assert.equal(inspected.value.extension, "mp3");
    assert.equal(inspected.value.sizeBytes, statSync(file).size);
    assert.ok(Math.abs(inspected.value.durationSeconds - 3) < 0.2, String(inspected.value.durationSeconds));
    assert.equal(inspected.value.codec, "mp3");

    const missing = await run.invoke("inspect_file", { path: path.join(fixtures, "gone.mp3") });
    assert.deepEqual(missing, { ok: false, error: "not_found", type: "string" });
  });

  test("process_file sends rising progress and then answers; save_output copies only out of the jobs directory", async () => {
    const file = makeTone(fixtures, "song.mp3", 20);
    const job = await run.driver.executeAsyncScript(RUN_JOB_SCRIPT, file, "balanced");
    assert.equal(job.ok, true, job.error);
    assert.equal(job.percents[0], 1);
    assert.equal(job.percents.at(-1), 100, "the last event comes before the answer");
    for (let i = 1; i < job.percents.length; i += 1) {
      assert.ok(job.percents[i] >= job.percents[i - 1], `in order: ${job.percents}`);
    }
    const output = job.value.outputPath;
    assert.ok(existsSync(output));
    assert.equal(job.value.sizeBytes, statSync(output).size);
    // Both sides measured; the tone keeps about its level and stays below the true-peak promise.
    const measured = job.value.loudness;
    for (const side of [measured.input, measured.output]) {
      assert.ok(Number.isFinite(side.lufs) && Number.isFinite(side.truePeakDbtp), JSON.stringify(measured));
    }
    assert.ok(Math.abs(measured.output.lufs - measured.input.lufs) < 3, JSON.stringify(measured));
    assert.ok(measured.output.truePeakDbtp <= -1, JSON.stringify(measured));

    const destination = path.join(scratchDir("saved"), job.value.suggestedName);
    assert.deepEqual(await run.invoke("save_output", { source: output, destination }), { ok: true, value: null });
    assert.deepEqual(readFileSync(destination), readFileSync(output));

    const outside = await run.invoke("save_output", { source: file, destination: path.join(fixtures, "copy.mp3") });
    assert.deepEqual(outside, { ok: false, error: "not_found", type: "string" });
    assert.equal(existsSync(path.join(fixtures, "copy.mp3")), false);
  });

  test("preview_file answers the excerpt and announces each preview, cancel_preview deletes them", async () => {
    const file = makeTone(fixtures, "kurz.mp3", 3);
    const previews = await run.driver.executeAsyncScript(`
      const [path, done] = arguments;
      const ready = [];
      let excerpt = null;
      const stop = window.tonquel.listen("preview-ready", (payload) => {
        ready.push(payload);
        if (ready.length === 7) { stop(); done({ excerpt, ready }); }
      });
      window.tonquel.invoke("preview_file", { path, preset: "deep" }).then(
        (value) => { excerpt = value; },
        (error) => { stop(); done({ error }); });`, file);
    assert.equal(previews.error, undefined, previews.error);
    assert.equal(previews.excerpt.start, 0, "a song shorter than the excerpt is previewed whole");
    assert.ok(Math.abs(previews.excerpt.seconds - 3) < 0.1, JSON.stringify(previews.excerpt));
    // The chosen preset's and the original are made together, whichever ends first.
    assert.deepEqual(previews.ready.slice(0, 2).map((ready) => ready.preset).sort(), ["deep", "original"]);
    for (const ready of previews.ready) {
      assert.match(ready.path, ready.preset === "original" ? /preview-\d+-original\.wav$/ : /preview-\d+-[a-z]+\.flac$/);
      assert.equal(ready.error, "");
      assert.ok(existsSync(ready.path), ready.path);
      assert.equal(typeof ready.loudness.input.lufs, "number", JSON.stringify(ready));
      assert.equal(typeof ready.loudness.output.truePeakDbtp, "number", JSON.stringify(ready));
      assert.equal(ready.spectrum.centresHz.length, 14, JSON.stringify(ready.spectrum));
      assert.equal(ready.spectrum.output.length, 14, JSON.stringify(ready.spectrum));
    }
    // The original is float WAV, which keeps samples beyond full scale; the presets' are FLAC.
    for (const [preset, type] of [["deep", "audio/flac"], ["original", "audio/wav"]]) {
      const ready = previews.ready.find((each) => each.preset === preset);
      const address = await run.driver.executeScript("return window.tonquel.fileUrl(arguments[0])", ready.path);
      const response = await fetch(address);
      assert.equal(response.status, 200, `the page may play the ${preset} preview`);
      assert.equal(response.headers.get("content-type"), type);
    }

    assert.deepEqual(await run.invoke("cancel_preview", {}), { ok: true, value: null });
    const paths = previews.ready.map((ready) => ready.path);
    for (let i = 0; i < 100 && paths.some((file) => existsSync(file)); i += 1) await sleep(50);
    assert.deepEqual(paths.filter((file) => existsSync(file)), [], "cancelled previews are deleted");

    assert.deepEqual(await run.invoke("preview_file", { path: path.join(fixtures, "missing.mp3"), preset: "deep" }),
      { ok: false, error: "not_found", type: "string" });
    assert.deepEqual(await run.invoke("preview_file", { path: file, preset: "loud" }),
      { ok: false, error: "invalid_preset", type: "string" });
  });

  test("a second job is busy and a cancelled job answers cancelled", async () => {
    const file = makeTone(fixtures, "long.m4a", 120);
    await run.driver.executeScript(`
      window.firstJob = null;
      window.firstJobProgress = 0;
      window.tonquel.listen("process-progress", (payload) => { window.firstJobProgress = payload.percent; });
      window.tonquel.invoke("process_file", { path: arguments[0], preset: "total" }).then(
        (value) => { window.firstJob = { ok: true, value }; },
        (error) => { window.firstJob = { ok: false, error }; });`, file);
    await run.driver.wait(() => run.driver.executeScript("return window.firstJobProgress > 0"), 20000);

    assert.deepEqual(await run.invoke("process_file", { path: file, preset: "gentle" }),
      { ok: false, error: "busy", type: "string" });
    assert.deepEqual(await run.invoke("cancel_processing", {}), { ok: true, value: null });
    await run.driver.wait(() => run.driver.executeScript("return window.firstJob !== null"), 20000);
    assert.deepEqual(await run.driver.executeScript("return window.firstJob"), { ok: false, error: "cancelled" });
  });
});

test("closing the window during a job ends the program at once with status 0 and stops its ffmpeg", async () => {
  const fixtures = scratchDir("fixtures");
  const file = makeTone(fixtures, "very-long.mp3", 300);
  const run = await launchProgram();
  const ffmpegOfTheJob = () =>
    spawnSync("pgrep", ["-f", file], { encoding: "utf8" }).stdout.trim().split("\n").filter(Boolean);
  try {
    await run.driver.executeScript(`
      window.started = false;
      window.tonquel.listen("process-progress", () => { window.started = true; });
      window.tonquel.invoke("process_file", { path: arguments[0], preset: "total" }).catch(() => {});`, file);
    await run.driver.wait(() => run.driver.executeScript("return window.started"), 20000);
    // The job's ffmpeg, and perhaps still the decode of its input for the meter beside it.
    assert.ok(ffmpegOfTheJob().length >= 1, "the job's ffmpeg runs");
    const closedAt = Date.now();
    await run.driver.close();
    assert.equal(await run.exitStatus(), 0);
    assert.ok(Date.now() - closedAt < 3000, "the program ended at once");

    while (ffmpegOfTheJob().length > 0 && Date.now() - closedAt < 2000) await sleep(50);
    const left = ffmpegOfTheJob();
    for (const id of left) process.kill(Number(id));
    assert.deepEqual(left, [], "no ffmpeg of the job runs 2 s after the window closed");
    const jobs = path.join(run.folders.appCache, "jobs");
    const outputs = existsSync(jobs) ? readdirSync(jobs, { recursive: true }).filter((name) => name.endsWith(".mp3")) : [];
    assert.deepEqual(outputs, [], "the partial output is gone");
  } finally {
    await run.stop();
  }
});
