// How the program starts and ends.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { baseEnvironment, launchProgram, runProgramDirectly, userFolders } from "./harness.mjs";

test("a start removes the jobs directory of earlier runs and keeps the rest of the cache folder", async () => {
  const folders = userFolders();
  const jobs = path.join(folders.appCache, "jobs");
  mkdirSync(path.join(jobs, "nested"), { recursive: true });
  writeFileSync(path.join(jobs, "output-1700000000000.mp3"), "an old result");
  writeFileSync(path.join(jobs, "nested", "output-1700000000001.m4a"), "an older result");
  writeFileSync(path.join(folders.appCache, "keep.txt"), "not ours to remove");

  const run = await launchProgram({ folders });
  try {
    assert.equal(existsSync(jobs), false);
    assert.equal(existsSync(path.join(folders.appCache, "keep.txt")), true);
  } finally {
    await run.stop();
  }
});

test("closing the window ends the program with status 0, and local storage survives it", async () => {
  const folders = userFolders();
  const first = await launchProgram({ folders });
  await first.driver.executeScript("localStorage.setItem('tonquel-audio-language', 'en')");
  await first.driver.close();
  assert.equal(await first.exitStatus(), 0);
  await first.stop();

  const second = await launchProgram({ folders });
  try {
    assert.equal(await second.driver.executeScript("return localStorage.getItem('tonquel-audio-language')"), "en");
  } finally {
    await second.stop();
  }
});

test("without a display the program fails to start with status 101 and says why", async () => {
  const env = baseEnvironment(userFolders(), "");
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const ended = runProgramDirectly({ env });
  assert.equal(ended.status, 101);
  assert.match(ended.stderr, /^Tonquel Audio konnte nicht gestartet werden: .+\n$/);
});
