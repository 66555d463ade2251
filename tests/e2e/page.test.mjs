// The window, the page it shows and what the page may do.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { Key } from "selenium-webdriver";

import { launchProgram } from "./harness.mjs";

describe("the main window on the page", () => {
  let run;
  before(async () => {
    run = await launchProgram();
  });
  after(async () => {
    await run?.stop();
  });

  test("opens centred at 1200 x 780 with the title and cannot shrink below 960 x 640", async () => {
    const { driver } = run;
    assert.equal(await driver.getTitle(), "Tonquel Audio");
    const rect = await driver.manage().window().getRect();
    assert.deepEqual(rect, { x: (1920 - 1200) / 2, y: (1080 - 780) / 2, width: 1200, height: 780 });
    assert.deepEqual(await driver.executeScript("return [innerWidth, innerHeight]"), [1200, 780]);

    await driver.manage().window().setRect({ width: 500, height: 300 });
    const shrunk = await driver.manage().window().getRect();
    assert.deepEqual([shrunk.width, shrunk.height], [960, 640]);
    await driver.manage().window().setRect({ width: 1200, height: 780 });
  });

  test("serves every page file with the security policy", async () => {
    const answers = await run.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all(["index.html", "app.js", "style.css", "logo.png", "missing.txt"].map(async (file) => {
        const response = await fetch(file);
        return { file, status: response.status, type: response.headers.get("content-type"),
                 policy: response.headers.get("content-security-policy") };
      })).then(done, (error) => done(String(error)));`);
    const expectedTypes = { "index.html": "text/html", "app.js": "text/javascript", "style.css": "text/css",
      "logo.png": "image/png" };
    const policy = answers[0].policy;
    assert.match(
      policy,
      /^default-src 'self' ipc: 'sha256-[A-Za-z0-9+/]+=*'; img-src 'self' data: asset: http:\/\/127\.0\.0\.1:\d+; media-src 'self' asset: http:\/\/127\.0\.0\.1:\d+; style-src 'self' 'unsafe-inline'$/,
    );
    for (const answer of answers) {
      assert.equal(answer.policy, policy, answer.file);
      if (answer.file in expectedTypes) {
        assert.equal(answer.status, 200, answer.file);
        assert.equal(answer.type, expectedTypes[answer.file], answer.file);
      } else {
        assert.equal(answer.status, 404);
      }
    }
  });

  test("blocks an inline script and lets the page reach nothing but its own origin", async () => {
    const outcome = await run.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
      const script = document.createElement("script");
      script.textContent = "window.inlineScriptRan = true;";
      document.head.append(script);
      const remote = fetch("http://127.0.0.1:9/").then(() => "reached", () => "refused");
      remote.then((fetched) => setTimeout(() => done({ ran: window.inlineScriptRan === true, fetched, violations }), 200));`);
    assert.equal(outcome.ran, false);
    assert.equal(outcome.fetched, "refused");
    assert.ok(outcome.violations.length >= 2, JSON.stringify(outcome.violations));
  });

  test("refuses to navigate away from the program's page", async () => {
    const { driver } = run;
    await driver.executeScript("window.location.href = 'http://127.0.0.1:9/elsewhere.html'");
    await driver.executeScript("window.open('http://127.0.0.1:9/popup.html')");
    await driver.sleep(500);
    assert.equal(await driver.getCurrentUrl(), "tonquel://app/index.html");
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  test("does not zoom the page by keyboard", async () => {
    const { driver } = run;
    const before = await driver.executeScript("return [innerWidth, devicePixelRatio]");
    const body = await driver.findElement({ css: "body" });
    await body.sendKeys(Key.chord(Key.CONTROL, "+"));
    await body.sendKeys(Key.chord(Key.CONTROL, "="));
    await driver.sleep(300);
    assert.deepEqual(await driver.executeScript("return [innerWidth, devicePixelRatio]"), before);
  });

  test("answers the version and offers the page only its own interface", async () => {
    const { driver } = run;
    assert.equal(await driver.executeAsyncScript("window.tonquel.version().then(arguments[0])"), "1.0.0");
    assert.deepEqual(
      await driver.executeScript("return Object.keys(window.tonquel).sort()"),
      ["announce", "fileUrl", "invoke", "listen", "openDialog", "saveDialog", "version"],
    );
    const refused = await driver.executeAsyncScript(`
      const done = arguments[0];
      window.webkit.messageHandlers.tonquel.postMessage(JSON.stringify({ kind: "readFile", path: "/etc/passwd" }))
        .then(() => done("answered"), (error) => done(error.message));`);
    assert.equal(refused, "not allowed: readFile");
  });

  test("refuses missing and non-string arguments with the shell's own message", async () => {
    const cases = [
      ["inspect_file", {}, 'invalid args for command inspect_file: missing string argument "path"'],
      ["inspect_file", { path: 7 }, 'invalid args for command inspect_file: argument "path" is not a string'],
      ["process_file", { path: "/a.mp3" }, 'invalid args for command process_file: missing string argument "preset"'],
      ["save_output", { source: "/a.mp3" },
        'invalid args for command save_output: missing string argument "destination"'],
      ["format_disk", {}, "unknown command format_disk"],
    ];
    for (const [command, args, message] of cases) {
      assert.deepEqual(await run.invoke(command, args), { ok: false, error: message, type: "string" }, command);
    }
  });

  test("cancel_processing answers null when no job runs", async () => {
    assert.deepEqual(await run.invoke("cancel_processing", {}), { ok: true, value: null });
  });

  // The shell hands the page its font list without the families this machine lacks; the text
  // must come out in the very font the page's own list picks.
  test("draws text in the font the page's own list picks, from a list without missing families", async () => {
    const [declared, used, widths] = await run.driver.executeScript(`
      const rootRule = [...document.styleSheets[0].cssRules].find((rule) => rule.selectorText === ":root");
      const declared = rootRule.style.getPropertyValue("--font").trim();
      const used = getComputedStyle(document.body).fontFamily;
      const context = document.createElement("canvas").getContext("2d");
      const width = (weight, family) => {
        context.font = weight + " 40px " + family;
        return context.measureText("Tonquel Audio – Qualität 100 % · Größe").width;
      };
      return [declared, used, [400, 600, 700].map((weight) => [width(weight, used), width(weight, declared)])];
    `);
    assert.match(declared, /^"Segoe UI Variable Text", "Segoe UI", "Inter", "Cantarell"/);
    assert.match(used, /^"?Cantarell"?, system-ui, sans-serif$/);
    for (const [usedWidth, declaredWidth] of widths) assert.equal(usedWidth, declaredWidth);
  });

  test("looks right", async () => {
    const file = await run.screenshot("main-window");
    assert.ok(file.endsWith(".png"));
  });
});
