"use strict";
// Markup rules the script and the security policy depend on, and the icon set.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const page = require("../../ui/app.js");

const markup = fs.readFileSync(path.join(__dirname, "../../ui/index.html"), "utf8");

test("the scripts are the page's parts, deferred in the head, each after the parts it uses, and app.js last", () => {
  const scripts = [...markup.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)];
  const sources = scripts.map((script) => {
    const match = script[0].match(/^<script defer src="([\w-]+\.js)"><\/script>$/);
    assert.ok(match, `${script[0]} is a deferred script file of its own, without inline code`);
    return match[1];
  });
  const pageDir = path.join(__dirname, "../../ui");
  assert.deepEqual([...sources].sort(), fs.readdirSync(pageDir).filter((name) => name.endsWith(".js")).sort());
  sources.forEach((source, index) => {
    const code = fs.readFileSync(path.join(pageDir, source), "utf8");
    for (const [, , used] of code.matchAll(/typeof (\w+) === "object" \? \1 : require\("\.\/([\w-]+\.js)"\)/g)) {
      assert.ok(sources.indexOf(used) > -1 && sources.indexOf(used) < index, `${source} uses ${used}, loaded before it`);
    }
  });
  assert.equal(sources.at(-1), "app.js");
  assert.match(markup, /<script defer src="app\.js"><\/script>\s*<\/head>/);
  assert.doesNotMatch(markup, /\son[a-z]+=/i, "no inline event handlers");
});

test("every button has type button", () => {
  const buttons = [...markup.matchAll(/<button\b[^>]*>/g)].map((match) => match[0]);
  assert.ok(buttons.length > 0);
  for (const button of buttons) assert.match(button, /\stype="button"/, button);
});

test("the icon set has the twenty-two names and every icon in the markup exists", () => {
  assert.deepEqual(Object.keys(page.ICONS).sort(), [
    "alert", "arrow", "check", "download", "feather", "folder", "inbox", "languages", "lock", "medkit",
    "menu", "pause", "play", "plus", "rotate", "sliders", "sparkles", "swap", "wand", "wave", "x", "zap",
  ]);
  const used = [...markup.matchAll(/data-icon="([^"]*)"/g)].map((match) => match[1]);
  for (const name of used) assert.ok(Object.hasOwn(page.ICONS, name), name);
});

test("icon draws a 24 x 24 hidden drawing, and nothing for an unknown name", () => {
  assert.match(page.icon("check"), /^<svg [^>]*viewBox="0 0 24 24"[^>]*aria-hidden="true"[^>]*><path /);
  for (const name of ["nope", "toString", "", undefined]) {
    assert.match(page.icon(name), /^<svg [^>]*viewBox="0 0 24 24"[^>]*><\/svg>$/, String(name));
  }
});
