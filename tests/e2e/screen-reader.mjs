// A screen reader beside the program, as its user has it: a session bus of its own with the
// accessibility bus, speech-dispatcher whose only voice writes every utterance to a file, and
// Orca. The program started with `screenReader.environment` joins that bus with its
// accessibility bridge on; `tree()` reads its accessible objects over AT-SPI.

import { spawn, spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

import { scratchDir, startDisplay } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// Debian's Python, which has pyatspi whatever python3 comes first on the path.
const systemPython = "/usr/bin/python3";

function killGroup(child) {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

async function waitFor(check, what, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// speech-dispatcher's generic module runs a command for each utterance; this one appends the
// text as a line to the file, in Latin-1 as the module hands it over (told to pass UTF-8, it
// garbles the text around Orca's marks). The sound device is ALSA's null device, as no machine here has one.
function speechConfig(dir, spokenFile) {
  mkdirSync(path.join(dir, "modules"), { recursive: true });
  writeFileSync(path.join(dir, "speechd.conf"), [
    'CommunicationMethod "unix_socket"',
    'AudioOutputMethod "alsa"',
    'AudioALSADevice "null"',
    'AddModule "record" "sd_generic" "record.conf"',
    'DefaultModule record',
    'LanguageDefaultModule "en" "record"',
    'LanguageDefaultModule "de" "record"',
    "",
  ].join("\n"));
  writeFileSync(path.join(dir, "modules", "record.conf"), [
    `GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> ${spokenFile}"`,
    'GenericCmdDependency "printf"',
    'AddVoice "en" "MALE1" "en"',
    'AddVoice "de" "MALE1" "de"',
    "",
  ].join("\n"));
}

class ScreenReader {
  constructor({ environment, spokenFile, processes }) {
    this.environment = environment;
    // What a program needs to join the screen reader's buses, with its accessibility bridge on.
    this.programEnvironment = {
      DBUS_SESSION_BUS_ADDRESS: environment.DBUS_SESSION_BUS_ADDRESS,
      XDG_RUNTIME_DIR: environment.XDG_RUNTIME_DIR,
      NO_AT_BRIDGE: undefined,
    };
    this.spokenFile = spokenFile;
    this.processes = processes;
  }

  // Everything Orca has said, one utterance a line.
  spoken() {
    return existsSync(this.spokenFile) ? readFileSync(this.spokenFile, "latin1").split("\n").filter(Boolean) : [];
  }

  // A place in what was said, for the utterances after it.
  mark() {
    return this.spoken().length;
  }

  saidSince(mark) {
    return this.spoken().slice(mark);
  }

  // Waits until what was said after the mark matches, and answers it. Orca hands over a long
  // text a sentence at a time: the utterances are joined, with single spaces. On time out the
  // error lists what was said instead.
  async waitForSpeech(pattern, { since = 0, timeoutMs = 20000 } = {}) {
    const said = () => this.saidSince(since).join(" ").replace(/\s+/g, " ");
    const matches = (text) => (typeof pattern === "string" ? text.includes(pattern) : pattern.test(text));
    try {
      return await waitFor(() => matches(said()) && said(), `Orca to say ${pattern}`, timeoutMs);
    } catch {
      const lines = this.spoken();
      throw new Error(`Orca did not say ${pattern}; it said ${JSON.stringify(lines.slice(since))} after ` +
        `${JSON.stringify(lines.slice(Math.max(0, since - 10), since))}`);
    }
  }

  // The accessible objects of the application with a window of that title, as nested
  // {role, name, description, states, children}.
  tree(windowTitle) {
    const read = spawnSync(systemPython, [path.join(here, "accessible_tree.py"), windowTitle], {
      env: this.environment,
      encoding: "utf8",
      timeout: 60000,
      maxBuffer: 64 * 1024 * 1024,
    });
    if (read.status !== 0) throw new Error(`reading the accessible tree failed: ${read.stderr}`);
    return JSON.parse(read.stdout);
  }

  async stop() {
    for (const child of [...this.processes].reverse()) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      killGroup(child);
      await ended;
    }
  }
}

// Starts the bus, the speech and Orca on the test process's display, and waits until Orca
// has said that it is on. Orca runs once for each user: a second one ends at once.
export async function startScreenReader() {
  const displayName = await startDisplay();
  const root = scratchDir("screen-reader");
  const runtime = path.join(root, "runtime");
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const spokenFile = path.join(root, "spoken.txt");
  const processes = [];
  const start = (command, args, env) => {
    const child = spawn(command, args, {
      env,
      stdio: ["ignore", "ignore", process.env.TONQUEL_E2E_VERBOSE ? "inherit" : "ignore"],
      detached: true, // its own process group, with whatever it starts
    });
    processes.push(child);
    process.on("exit", () => killGroup(child));
    return child;
  };

  const baseEnvironment = {
    ...process.env,
    DISPLAY: displayName,
    GSETTINGS_BACKEND: "memory",
    XDG_RUNTIME_DIR: runtime,
  };
  delete baseEnvironment.NO_AT_BRIDGE;

  // The session bus lives as long as the command it runs; the accessibility bus is started
  // on it when first asked for.
  const addressFile = path.join(root, "bus-address");
  start("dbus-run-session", ["--", "sh", "-c", `echo "$DBUS_SESSION_BUS_ADDRESS" > "${addressFile}"; exec sleep 86400`],
    baseEnvironment);
  const address = await waitFor(() => existsSync(addressFile) && readFileSync(addressFile, "utf8").trim(),
    "the session bus", 10000);
  const environment = { ...baseEnvironment, DBUS_SESSION_BUS_ADDRESS: address };

  const speechDir = path.join(root, "speech");
  speechConfig(speechDir, spokenFile);
  const socket = path.join(runtime, "speechd.sock");
  mkdirSync(path.join(speechDir, "log"));
  start("speech-dispatcher", ["--run-single", "--timeout", "0", "--config-dir", speechDir,
    "--communication-method", "unix_socket", "--socket-path", socket, "--log-dir", path.join(speechDir, "log")],
  environment);
  await waitFor(() => existsSync(socket), "speech-dispatcher", 20000);

  const orcaEnvironment = { ...environment, SPEECHD_ADDRESS: `unix_socket:${socket}` };
  start("orca", ["--user-prefs", path.join(root, "orca"), "--debug-file", path.join(root, "orca-debug.txt")],
    orcaEnvironment);
  const reader = new ScreenReader({ environment, spokenFile, processes });
  await reader.waitForSpeech("Screen reader on", { timeoutMs: 60000 });
  return reader;
}
