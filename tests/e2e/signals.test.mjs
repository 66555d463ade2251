// Ended by a signal, the program takes its ffmpeg with it: SIGTERM, SIGHUP and SIGINT end it as
// closing the window does (the job is cancelled, the previews are stopped and their files go),
// and after SIGKILL, which nothing can answer, its children end too.

import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchProgram, makeTone, programPath, scratchDir } from "./harness.mjs";

const processIds = () => readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).map(Number);

// The state letter and parent of a process, or null when it is gone.
function processStat(id) {
  try {
    const stat = readFileSync(`/proc/${id}/stat`, "latin1");
    const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, parent: Number(parent) };
  } catch {
    return null;
  }
}

const alive = (id) => !["Z", "X", undefined].includes(processStat(id)?.state);

// The program of this run: the process running it whose environment names the run's exit file.
function programId(run) {
  const program = realpathSync(programPath);
  for (const id of processIds()) {
    try {
      if (readlinkSync(`/proc/${id}/exe`) !== program) continue;
      if (readFileSync(`/proc/${id}/environ`, "latin1").includes(`TONQUEL_E2E_EXIT_FILE=${run.exitFile}\0`)) return id;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

// The program's ffmpeg children that filter a song: a job's, or a preview's render.
function filteringChildren(parent) {
  return processIds().filter((id) => {
    if (processStat(id)?.parent !== parent || !alive(id)) return false;
    try {
      return readFileSync(`/proc/${id}/cmdline`, "latin1").split("\0").includes("-filter_complex");
    } catch {
      return false;
    }
  });
}

// The results and previews left in the program's jobs folder.
function outputsInJobs(run) {
  const jobs = path.join(run.folders.appCache, "jobs");
  if (!existsSync(jobs)) return [];
  return readdirSync(jobs, { recursive: true }).filter((name) => /\.(mp3|flac|wav)$/.test(name));
}

describe("a signal to the program", () => {
  const song = makeTone(scratchDir("songs"), "long.mp3", 240);
  const work = {
    job: ["process_file", { path: song, preset: "balanced" }],
    preview: ["preview_file", { path: song, preset: "balanced" }],
  };

  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT", "SIGKILL"]) {
    for (const [what, [command, args]] of Object.entries(work)) {
      test(`${signal} during a ${what} leaves no ffmpeg running`, async () => {
        const run = await launchProgram();
        try {
          const program = programId(run);
          assert.ok(program, "the program's process was found");
          // Never answered: the program ends first.
          run.invoke(command, args).catch(() => {});
          let children = [];
          for (const deadline = Date.now() + 60000; children.length === 0 && Date.now() < deadline;) {
            await sleep(50);
            children = filteringChildren(program);
          }
          assert.notEqual(children.length, 0, "ffmpeg began to filter");

          process.kill(program, signal);
          const signalled = Date.now();
          while (children.some(alive) && Date.now() - signalled < 2000) await sleep(20);
          assert.deepEqual(children.filter(alive), [], "no ffmpeg is left 2 s after the signal");
          if (signal !== "SIGKILL") {
            assert.equal(await run.exitStatus(), 0, "it ended as a closed window does");
            assert.deepEqual(outputsInJobs(run), [], "nothing of the work is left in the jobs folder");
          }
        } finally {
          await run.stop();
        }
      });
    }
  }
});
