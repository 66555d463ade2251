// Ended by a signal, the program takes its ffmpeg with it, also on a machine under load:
// SIGTERM, SIGHUP and SIGINT end it as closing the window does (the job is cancelled, the
// previews are stopped and their files go), and after SIGKILL, which nothing can answer, its
// children end too. An ffmpeg that holds much memory, as a long song's does, is gone as soon.

import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchProgram, makeTone, scratchDir } from "./harness.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
// Stands in for ffmpeg's filtering runs with one that holds this much memory until it is ended.
const heavyFfmpeg = { TONQUEL_FFMPEG: path.join(here, "heavy-ffmpeg.py"), TONQUEL_HEAVY_FFMPEG_MIB: "2048" };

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

// The memory a process holds, in KiB.
function residentKib(id) {
  try {
    return Number(readFileSync(`/proc/${id}/status`, "latin1").match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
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

describe("a signal to the program on a busy machine", () => {
  const song = makeTone(scratchDir("songs"), "long.mp3", 240);
  const work = {
    job: ["process_file", { path: song, preset: "balanced" }],
    preview: ["preview_file", { path: song, preset: "balanced" }],
  };
  const cases = [];
  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT", "SIGKILL"]) {
    for (const what of Object.keys(work)) cases.push({ signal, what, heavy: false });
  }
  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT"]) {
    for (const what of Object.keys(work)) cases.push({ signal, what, heavy: true });
  }

  for (const { signal, what, heavy } of cases) {
    const holding = heavy ? " that holds 2 GiB" : "";
    test(`${signal} during a ${what}${holding} leaves no ffmpeg running`, async () => {
      const run = await launchProgram({ environment: heavy ? heavyFfmpeg : {} });
      try {
        const program = run.processId();
        assert.ok(program, "the program's process was found");
        const [command, args] = work[what];
        // Never answered: the program ends first.
        run.invoke(command, args).catch(() => {});
        let children = [];
        const ready = (ids) => ids.length > 0 && (!heavy || ids.every((id) => residentKib(id) >= 2000 * 1024));
        for (const deadline = Date.now() + 60000; !ready(children) && Date.now() < deadline;) {
          await sleep(50);
          children = filteringChildren(program);
        }
        assert.ok(ready(children), "ffmpeg began to filter");

        // Busy loops on every core from here on, weighed against the program (its wrapper
        // starts them in its session); they have the processors to themselves for a moment.
        process.kill(processStat(program).parent, "SIGUSR1");
        await sleep(1000);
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
});
