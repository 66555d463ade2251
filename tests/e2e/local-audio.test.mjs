// Local audio for the page's player: the loopback address serves the files of the scope only.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launchProgram, makeTone, scratchDir } from "./harness.mjs";

// Plays the address in a fresh <audio>, then seeks to 2 s: where it got to, or its error code.
const PLAY_SCRIPT = `
  const [address, done] = arguments;
  const audio = new Audio();
  const timer = setTimeout(() => done({ timedOut: true, time: audio.currentTime }), 15000);
  const finish = (result) => { clearTimeout(timer); audio.pause(); done(result); };
  audio.addEventListener("error", () => finish({ error: audio.error.code }));
  audio.src = address;
  audio.play().then(() => setTimeout(() => {
    const played = audio.currentTime;
    audio.addEventListener("seeked", () => setTimeout(() => finish({ played, seekedTo: audio.currentTime }), 500), { once: true });
    audio.currentTime = 2;
  }, 1000), (error) => finish({ refused: String(error) }));`;

describe("local audio", () => {
  let run;
  let fixtures;
  before(async () => {
    fixtures = scratchDir("fixtures");
    run = await launchProgram();
  });
  after(async () => {
    await run?.stop();
  });

  const fileUrl = (file) => run.driver.executeScript("return window.tonquel.fileUrl(arguments[0])", file);

  for (const name of ["granted tone.mp3", "granted-tone.m4a"]) {
    test(`an inspected file plays and seeks: ${name}`, async () => {
      const file = makeTone(fixtures, name, 6);
      assert.equal((await run.invoke("inspect_file", { path: file })).ok, true);
      const played = await run.driver.executeAsyncScript(PLAY_SCRIPT, await fileUrl(file));
      assert.ok(played.played > 0.3, JSON.stringify(played));
      assert.ok(played.seekedTo >= 2, JSON.stringify(played));
    });
  }

  test("a file that was never inspected does not load", async () => {
    const file = makeTone(fixtures, "not-granted.mp3", 3);
    const played = await run.driver.executeAsyncScript(PLAY_SCRIPT, await fileUrl(file));
    // The source is refused either way: an error event or a refused play().
    assert.ok(played.error === 4 || /NotSupportedError/.test(played.refused), JSON.stringify(played));
  });

  test("the loopback address answers byte ranges and refuses everything outside the scope", async () => {
    const granted = makeTone(fixtures, "ranges.m4a", 3);
    const other = makeTone(fixtures, "other.mp3", 3);
    assert.equal((await run.invoke("inspect_file", { path: granted })).ok, true);
    const address = await fileUrl(granted);
    const bytes = readFileSync(granted);
    const size = bytes.length;
    const cases = [
      { range: null, status: 200, body: [0, size] },
      { range: "bytes=0-99", status: 206, contentRange: `bytes 0-99/${size}`, body: [0, 100] },
      { range: "bytes=100-", status: 206, contentRange: `bytes 100-${size - 1}/${size}`, body: [100, size] },
      { range: "bytes=-10", status: 206, contentRange: `bytes ${size - 10}-${size - 1}/${size}`, body: [size - 10, size] },
      { range: `bytes=10-${size + 500}`, status: 206, contentRange: `bytes 10-${size - 1}/${size}`, body: [10, size] },
      { range: `bytes=${size}-`, status: 416, contentRange: `bytes */${size}` },
      { range: "bytes=5-2", status: 200, body: [0, size] },
    ];
    for (const c of cases) {
      const response = await fetch(address, { headers: c.range ? { Range: c.range } : {} });
      assert.equal(response.status, c.status, c.range);
      assert.equal(response.headers.get("content-type"), "audio/mp4", c.range);
      if (c.contentRange) assert.equal(response.headers.get("content-range"), c.contentRange, c.range);
      const body = Buffer.from(await response.arrayBuffer());
      if (c.body) assert.ok(body.equals(bytes.subarray(...c.body)), c.range);
    }

    const origin = new URL(address).origin;
    const secret = new URL(address).pathname.split("/")[1];
    const refused = [
      await fileUrl(other),
      // Encoded slashes keep the client from folding the ".." away, so the server sees it.
      `${origin}/${secret}${encodeURI(fixtures)}%2F..%2F${encodeURIComponent(path.basename(fixtures))}%2Fother.mp3`,
      `${origin}/${secret}${encodeURI(granted)}%00.txt`,
      `${origin}/not-the-secret${encodeURI(granted)}`,
      `${origin}${encodeURI(granted)}`,
    ];
    for (const url of refused) {
      const response = await fetch(url);
      assert.ok([400, 403, 404].includes(response.status), `${url}: ${response.status}`);
      assert.equal((await response.arrayBuffer()).byteLength, 0, url);
    }
    const post = await fetch(address, { method: "POST" });
    assert.equal(post.status, 405);
  });

  // Any local program can reach the port: 1,100 idle connections once took every descriptor
  // under a limit of 1,024, and the next preview failed with "Too many open files".
  test("a flood of idle connections takes neither the program's descriptors nor the player", async () => {
    const file = makeTone(fixtures, "flooded.mp3", 6);
    assert.equal((await run.invoke("inspect_file", { path: file })).ok, true);
    const address = await fileUrl(file);
    const { port, pathname } = new URL(address);
    // The room of connections that have ended is free again: one request after another, each on
    // a connection of its own, is answered long past the number open at a time.
    const requestAlone = () => new Promise((resolve) => {
      let answer = "";
      const socket = net.connect(Number(port), "127.0.0.1", () =>
        socket.write(`HEAD ${pathname} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`));
      socket.on("data", (chunk) => { answer += chunk; });
      socket.on("error", () => resolve(""));
      socket.on("close", () => resolve(answer.split("\r\n")[0]));
    });
    for (let i = 0; i < 100; i += 1) assert.equal(await requestAlone(), "HTTP/1.1 200 OK", `request ${i}`);
    const sockets = [];
    try {
      await Promise.all(Array.from({ length: 1100 }, () => new Promise((resolve) => {
        const socket = net.connect(Number(port), "127.0.0.1", resolve);
        socket.on("error", resolve);
        socket.on("close", resolve);
        sockets.push(socket);
      })));
      await sleep(1000);
      const descriptors = readdirSync(`/proc/${run.processId()}/fd`).length;
      assert.ok(descriptors < 300, `the program holds ${descriptors} descriptors`);
      const played = await run.driver.executeAsyncScript(PLAY_SCRIPT, address);
      assert.ok(played.played > 0.3, JSON.stringify(played));
    } finally {
      for (const socket of sockets) socket.destroy();
    }
  });

  test("another user's connection is closed unanswered", { skip: process.getuid() !== 0 && "needs root to be another user" }, async () => {
    const file = makeTone(fixtures, "other user.mp3", 3);
    assert.equal((await run.invoke("inspect_file", { path: file })).ok, true);
    const client = `import sys, urllib.request
try:
    print(urllib.request.urlopen(sys.argv[1], timeout=10).status)
except Exception as error:
    print(type(error).__name__)`;
    const asNobody = (url) => spawnSync("setpriv", ["--reuid=65534", "--regid=65534", "--clear-groups", "python3", "-c", client, url],
      { encoding: "utf8" }).stdout.trim();
    assert.notEqual(asNobody(await fileUrl(file)), "200");
    assert.equal((await fetch(await fileUrl(file))).status, 200, "this user's request is answered");
  });
});
