"use strict";
// The two text tables, the markup that refers to them, and the lookup `t`.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const page = require("../../ui/app.js");
const { inLanguage } = require("./in-language.js");

const markup = fs.readFileSync(path.join(__dirname, "../../ui/index.html"), "utf8");

function textKeys(table, prefix = "") {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === "string" ? [prefix + name] : textKeys(value, `${prefix}${name}.`));
}

function attributeValues(name) {
  return [...markup.matchAll(new RegExp(`${name}="([^"]*)"`, "g"))].map((match) => match[1]);
}

test("German and English tables hold exactly the same keys", () => {
  assert.deepEqual(textKeys(page.I18N.en).sort(), textKeys(page.I18N.de).sort());
});

test("every text key in the markup exists in both tables", () => {
  const keys = new Set(textKeys(page.I18N.de));
  const used = [...attributeValues("data-i18n"), ...attributeValues("data-i18n-title")];
  assert.ok(used.length > 0);
  for (const key of used) assert.ok(keys.has(key), `missing text key ${key}`);
});

test("every preset has a label, a description and an icon that exists", () => {
  for (const language of ["de", "en"]) {
    for (const key of page.PRESET_ORDER) {
      const texts = page.I18N[language].presets[key];
      assert.equal(typeof texts.label, "string", `${language} ${key}`);
      assert.equal(typeof texts.description, "string", `${language} ${key}`);
    }
  }
  assert.deepEqual(Object.keys(page.PRESET_ICONS), page.PRESET_ORDER);
  for (const name of Object.values(page.PRESET_ICONS)) assert.ok(page.ICONS[name], name);
});

test("the error group knows every backend code but cancelled, plus unknown", () => {
  assert.deepEqual(Object.keys(page.I18N.de.errors).sort(), [
    "busy", "ffmpeg_failed", "ffmpeg_missing", "invalid_preset", "io_failed", "no_audio",
    "not_found", "save_failed", "too_large", "unknown", "unsupported",
  ]);
});

test("the markup's initial content is the German text of its key", () => {
  const elements = markup.matchAll(/data-i18n="([^"]+)"[^>]*>([^<]*)</g);
  for (const [, key, content] of elements) {
    assert.equal(content, inLanguage("de", () => page.t(key)), key);
  }
});

test("t looks texts up in the current language", () => {
  inLanguage("de", () => assert.equal(page.t("menu.open"), "Datei öffnen …"));
  inLanguage("en", () => assert.equal(page.t("menu.open"), "Open file …"));
  inLanguage("en", () => assert.equal(page.t("presets.strong.label"), "Strong"));
  inLanguage("de", () => assert.equal(page.presetLabel("strong"), "Kräftig"));
});

test("t answers the key itself when the walk does not end at a text", () => {
  for (const key of ["nothing.here", "file.nothing", "file", "presets.gentle", "toString", "file.constructor", "constructor.name", ""]) {
    assert.equal(page.t(key), key);
  }
});

test("t inserts values literally and only once", () => {
  const cases = [
    [{ name: "{preset}.mp3", preset: "Balanced" }, "{preset}.mp3 · Balanced"],
    [{ name: "$& $1 $$ $` $'", preset: "$&" }, "$& $1 $$ $` $' · $&"],
    [{ name: "a", preset: "{name}" }, "a · {name}"],
    [{ name: "" , preset: "Sanft" }, " · Sanft"],
    [{ preset: "Sanft" }, "{name} · Sanft"],
    [{}, "{name} · {preset}"],
  ];
  for (const [values, expected] of cases) {
    assert.equal(page.t("result.workingText", values), expected);
  }
  inLanguage("en", () => assert.equal(page.t("result.saved", { path: "C:\\Musik\\{x} $1.mp3" }), "Saved: C:\\Musik\\{x} $1.mp3"));
});
