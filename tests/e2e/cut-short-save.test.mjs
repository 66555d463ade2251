// A save cut short leaves nothing beside its destination: the copy goes to a hidden temporary
// file, which the program removes when it ends during the copy (a signal, the window closed),
// and the next start removes after a run that was killed. The destination keeps what it held.

import assert from "node:assert/strict";
import { closeSync, openSync, readdirSync, readFileSync, statSync, ftruncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchProgram, makeTone, scratchDir, userFolders } from "./harness.mjs";

const temporaries = (folder) => readdirSync(folder).filter((name) => name.startsWith(".tonquel-save-"));

// A large result to save: a sparse file in the program's own jobs folder, beside a real one, so
// that the copy takes long enough to be cut short.
async function largeResult(run, fixtures) {
  const job = await run.invoke("process_file", { path: makeTone(fixtures, "song.mp3", 5), preset: "gentle" });
  assert.equal(job.ok, true, job.error);
  const large = path.join(path.dirname(job.value.outputPath), "large.mp3");
  const descriptor = openSync(large, "w");
  ftruncateSync(descriptor, 3 * 1024 ** 3);
  closeSync(descriptor);
  return large;
}

const endings = {
  SIGTERM: (run, program) => process.kill(program, "SIGTERM"),
  SIGKILL: (run, program) => process.kill(program, "SIGKILL"),
  "closing the window": (run) => run.driver.close(),
};

describe("a save cut short", () => {
  for (const [ending, end] of Object.entries(endings)) {
    test(`by ${ending} leaves no partial file and the destination whole`, async () => {
      const folders = userFolders();
      const fixtures = scratchDir("songs");
      const saved = scratchDir("saved");
      const destination = path.join(saved, "song - fixed.mp3");
      writeFileSync(destination, "the user's earlier file");
      const run = await launchProgram({ folders });
      let again = null;
      try {
        const source = await largeResult(run, fixtures);
        const program = run.processId();
        assert.ok(program, "the program's process was found");
        // Never answered: the program ends first.
        run.invoke("save_output", { source, destination }).catch(() => {});
        let copying = [];
        for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(10)) {
          copying = temporaries(saved).filter((name) => statSync(path.join(saved, name), { throwIfNoEntry: false })?.size > 0);
          if (copying.length > 0) break;
        }
        assert.notEqual(copying.length, 0, "the copy began");
        await end(run, program);
        await run.exitStatus();
        if (ending === "SIGKILL") {
          assert.notDeepEqual(temporaries(saved), [], "a killed run could not remove its file");
          again = await launchProgram({ folders });
          for (const deadline = Date.now() + 10000; temporaries(saved).length > 0 && Date.now() < deadline;) await sleep(50);
        }
        assert.deepEqual(temporaries(saved), [], "no partial file beside the destination");
        assert.equal(readFileSync(destination, "utf8"), "the user's earlier file");
      } finally {
        await run.stop();
        await again?.stop();
      }
    });
  }
});
