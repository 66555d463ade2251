// Drives the real program for end-to-end tests: a virtual X display, a D-Bus session,
// WebKitWebDriver starting the program with --automation, and fresh per-user folders for
// every run, so runs share neither storage nor jobs.

import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

import { WebDriver, Capabilities } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

const here = path.dirname(fileURLToPath(import.meta.url));

function requiredFile(variable) {
  const file = process.env[variable];
  if (!file || !existsSync(file)) throw new Error(`${variable} must name an existing file (got ${file})`);
  return path.resolve(file);
}

export const programPath = requiredFile("TONQUEL_PROGRAM");
export const applicationId = "de.tonquel.TonquelAudio";
export const artifactsDir = path.join(here, "artifacts");

// Folders that live as long as the test process and go with it.
const scratchRoot = mkdtempSync(path.join(os.tmpdir(), "tonquel-e2e-"));
process.on("exit", () => rmSync(scratchRoot, { recursive: true, force: true }));

export function scratchDir(name) {
  const dir = mkdtempSync(path.join(scratchRoot, `${name}-`));
  return dir;
}

// Per-user folders of one run, as XDG variables.
export function userFolders() {
  const root = scratchDir("user");
  const folders = {
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_CONFIG_HOME: path.join(root, "config"),
  };
  for (const dir of Object.values(folders)) mkdirSync(dir, { recursive: true });
  return { ...folders, appCache: path.join(folders.XDG_CACHE_HOME, applicationId) };
}

let display = null;

// One Xvfb for the whole test process, at a display number it picks itself; the first call
// sets the screen's size in device pixels.
export async function startDisplay({ width = 1920, height = 1080 } = {}) {
  if (display) return display.name;
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  server.stdio[3].destroy();
  server.unref(); // the X server lives as long as the tests need it, and no longer
  display = { name: `:${number}`, server };
  process.on("exit", () => server.kill());
  return display.name;
}

export function baseEnvironment(folders, displayName) {
  return {
    ...process.env,
    ...folders,
    DISPLAY: displayName,
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
  };
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A window manager on the display, which frames and activates windows as a desktop does.
export async function startWindowManager() {
  const displayName = await startDisplay();
  const manager = spawn("openbox", ["--sm-disable"], {
    env: { ...process.env, DISPLAY: displayName },
    stdio: "ignore",
  });
  process.on("exit", () => manager.kill());
  manager.unref(); // it lives as long as the tests need it, and no longer
  // Running once it has claimed the screen: the root window then names its check window.
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const property = spawnSync("xprop", ["-root", "-display", displayName, "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" });
    if (property.stdout.includes("window id")) return manager;
    if (manager.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error("the window manager did not start");
}

function killGroup(child) {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

// Ends the child's process group and waits until the child has ended: a child left running
// would keep the test process, and with it the test, from ending.
async function endGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  killGroup(child);
  await ended;
}

async function waitForDriver(url, driverProcess) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (driverProcess.exitCode !== null) throw new Error("WebKitWebDriver ended early");
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("WebKitWebDriver did not start");
}

// A running program under WebKitWebDriver.
// The page as the window shows it, as PNG bytes. The program draws its page without GPU
// compositing, and WebKitWebDriver answers a screenshot only after the web view paints again,
// which an idle page never does: a transparent pixel, repainted until the picture arrives,
// brings that paint without changing what is on view.
export async function takeScreenshot(driver) {
  const picture = driver.takeScreenshot();
  await driver.executeScript(`
    const pixel = document.body.appendChild(document.createElement("div"));
    pixel.id = "screenshot-repaint";
    pixel.style.cssText = "position: fixed; left: 0; top: 0; width: 1px; height: 1px; pointer-events: none";
    let frame = 0;
    const repaint = () => {
      if (!pixel.isConnected) return;
      pixel.style.backgroundColor = frame++ % 2 ? "rgba(0, 0, 0, 0)" : "rgba(255, 255, 255, 0)";
      requestAnimationFrame(repaint);
    };
    repaint();`);
  try {
    return Buffer.from(await picture, "base64");
  } finally {
    await driver.executeScript(`document.getElementById("screenshot-repaint")?.remove()`);
  }
}

export class ProgramRun {
  constructor({ driver, driverProcess, folders, exitFile, busFile, displayName }) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.folders = folders;
    this.exitFile = exitFile;
    this.busFile = busFile;
    this.displayName = displayName;
  }

  // Starts the program once more, without a driver, on this run's display and session bus and
  // with its per-user folders, as a second start from the desktop would; answers how that
  // start ended.
  startAgain({ args = [], cwd = undefined } = {}) {
    const env = {
      ...baseEnvironment(this.folders, this.displayName),
      DBUS_SESSION_BUS_ADDRESS: readFileSync(this.busFile, "utf8").trim(),
    };
    return runProgramDirectly({ env, args, cwd });
  }

  // The process id of this run's program: the process running it whose environment names the
  // run's exit file; null when there is none.
  processId() {
    const program = realpathSync(programPath);
    for (const id of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).map(Number)) {
      try {
        if (readlinkSync(`/proc/${id}/exe`) !== program) continue;
        if (readFileSync(`/proc/${id}/environ`, "latin1").includes(`TONQUEL_E2E_EXIT_FILE=${this.exitFile}\0`)) return id;
      } catch {
        // gone meanwhile, or not ours to read
      }
    }
    return null;
  }

  // The program's top-level windows on the display, by their title.
  windowsTitled(title) {
    const tree = spawnSync("xwininfo", ["-root", "-tree", "-display", this.displayName], { encoding: "utf8" });
    if (tree.status !== 0) throw new Error(`xwininfo failed: ${tree.stderr}`);
    return tree.stdout.split("\n").filter((line) => line.includes(`"${title}"`)).length;
  }

  // Calls a command through the page interface: {ok: true, value} or {ok: false, error}.
  async invoke(command, args) {
    return this.driver.executeAsyncScript(
      `const [command, args, done] = arguments;
       window.tonquel.invoke(command, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      command,
      args,
    );
  }

  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name}.png`);
    writeFileSync(file, await takeScreenshot(this.driver));
    return file;
  }

  // Waits for the program to end by itself and answers its exit status.
  async exitStatus(timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (existsSync(this.exitFile)) {
        const text = readFileSync(this.exitFile, "utf8").trim();
        if (text !== "") return Number(text);
      }
      await sleep(50);
    }
    throw new Error("the program did not end");
  }

  // Ends the session and the driver, whatever state the program is in.
  async stop() {
    // The driver may never answer a program that hangs (in a dialog's own loop, say); ending its
    // group ends the request too.
    const quit = this.driver.quit().catch(() => {
      // the program may already be gone
    });
    await Promise.race([quit, sleep(10000)]);
    await endGroup(this.driverProcess);
    await quit;
  }
}

// Starts the program with its own per-user folders (or the given ones), the given arguments
// and any further environment variables (`environment`; a value of undefined removes the
// variable), and waits until the page has loaded and the page interface is there. The program
// gets a session bus of its own, or with `bus: false` none at all, or with `bus: "shared"` the
// one that `environment` names (DBUS_SESSION_BUS_ADDRESS), which a screen reader shares.
export async function launchProgram(options = {}) {
  try {
    return await launchOnce(options);
  } catch (error) {
    // Now and then, under load, WebKitWebDriver fails to take over the program's view ("Unknown
    // error creating top level browsing context"); the program is then started once more.
    if (error?.name !== "SessionNotCreatedError") throw error;
    return launchOnce(options);
  }
}

async function launchOnce({ folders = userFolders(), args = [], bus = true, environment: extra = {} } = {}) {
  const displayName = await startDisplay();
  const port = await freePort();
  const exitFile = path.join(scratchDir("exit"), "status");
  const busFile = path.join(scratchDir("bus"), "address");
  const environment = {
    ...baseEnvironment(folders, displayName),
    ...extra,
    TONQUEL_PROGRAM: programPath,
    TONQUEL_E2E_EXIT_FILE: exitFile,
    TONQUEL_E2E_BUS_FILE: busFile,
  };
  const driverCommand = ["WebKitWebDriver", `--port=${port}`, "--replace-on-new-session"];
  for (const [name, value] of Object.entries(environment)) if (value === undefined) delete environment[name];
  if (bus === true) {
    driverCommand.unshift("dbus-run-session", "--");
  } else if (bus === false) {
    // No address, and a runtime folder without the bus socket that GLib would look for.
    delete environment.DBUS_SESSION_BUS_ADDRESS;
    environment.XDG_RUNTIME_DIR = scratchDir("runtime");
  }
  const driverProcess = spawn(driverCommand[0], driverCommand.slice(1), {
    env: environment,
    stdio: ["ignore", "ignore", process.env.TONQUEL_E2E_VERBOSE ? "inherit" : "ignore"],
    detached: true, // its own process group, so that stopping it reaches the driver and the program
  });
  // A test process that ends early must not leave the driver and the program behind.
  process.on("exit", () => killGroup(driverProcess));
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, driverProcess);
  const capabilities = new Capabilities({
    "webkitgtk:browserOptions": { binary: path.join(here, "program-wrapper.sh"), args: ["--automation", ...args] },
  });
  // createSession answers at once; whether the session was made shows on the session itself.
  const driver = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  try {
    await driver.getSession();
  } catch (error) {
    // The driver and the program it started go with the failed attempt; the program has ended
    // when its wrapper wrote the exit file, and only then is its name on the bus free again.
    await endGroup(driverProcess);
    for (let waited = 0; waited < 10000 && !existsSync(exitFile); waited += 100) await sleep(100);
    throw error;
  }
  const run = new ProgramRun({ driver, driverProcess, folders, exitFile, busFile, displayName });
  await driver.manage().setTimeouts({ script: 60000 });
  await driver.wait(
    () => driver.executeScript("return document.readyState === 'complete' && typeof window.tonquel === 'object'"),
    20000,
    "the page did not load",
  );
  return run;
}

// Runs the program directly, without a driver, and answers how it ended.
export function runProgramDirectly({ env, args = [], cwd = undefined, timeoutMs = 20000 }) {
  const result = spawnSync(programPath, args, { env, cwd, encoding: "utf8", timeout: timeoutMs });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

// Drags the files from a helper window onto the screen point and drops them there ("drop"),
// or takes them back out before letting go ("leave").
export async function dragFiles(mode, x, y, files) {
  const helper = requiredFile("TONQUEL_DRAG_SOURCE");
  const displayName = await startDisplay();
  const dragged = spawnSync(helper, [mode, String(x), String(y), ...files], {
    // A sanitizer build of the helper would count GTK's memory held to the end as leaks.
    env: { ...process.env, DISPLAY: displayName, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1",
      ASAN_OPTIONS: "detect_leaks=0" },
    encoding: "utf8",
    timeout: 30000,
  });
  if (dragged.status !== 0) throw new Error(`the drag helper failed: ${dragged.stderr}`);
}

// Audio fixtures made with the project's ffmpeg: a stereo tone of the given length.
export function makeTone(dir, name, seconds) {
  const ffmpeg = requiredFile("TONQUEL_TEST_FFMPEG");
  const file = path.join(dir, name);
  const codec = name.toLowerCase().endsWith(".m4a") ? ["-c:a", "aac"] : ["-c:a", "libmp3lame"];
  const made = spawnSync(
    ffmpeg,
    ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
      `sine=frequency=440:sample_rate=44100:duration=${seconds}`, "-ac", "2", "-b:a", "128k", ...codec, file],
    { encoding: "utf8" },
  );
  if (made.status !== 0) throw new Error(`ffmpeg could not make ${name}: ${made.stderr}`);
  return file;
}
