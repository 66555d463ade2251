"use strict";

const page = require("../../ui/app.js");

// Runs body with the page switched to language, then switches back.
function inLanguage(language, body) {
  const before = page.state.language;
  page.state.language = language;
  try {
    return body();
  } finally {
    page.state.language = before;
  }
}

module.exports = { inLanguage };
