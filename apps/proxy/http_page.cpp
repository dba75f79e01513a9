#include "proxy/http_page.h"

namespace proxy {

const char* const kHttpPage = R"html(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Video-Proxy</title>
<style>
  body { font-family: sans-serif; margin: 1em; background: #f4f4f4; }
  #bild { display: block; max-width: 100%; background: #000; min-width: 320px; min-height: 240px; }
  #status { white-space: pre-line; margin: 0.5em 0; }
  #empfaenger { margin: 0; padding-left: 1.2em; }
</style>
</head>
<body>
<h1>Video-Proxy</h1>
<img id="bild" src="/stream.mjpg" alt="Live-Bild">
<p id="status">Verbinde...</p>
<h2>Empfänger</h2>
<ul id="empfaenger"></ul>
<script>
"use strict";
async function zeigeStatus() {
  try {
    const antwort = await fetch("/status.json", { cache: "no-store" });
    const s = await antwort.json();
    document.getElementById("status").textContent =
        s.text + "\nIm Browser: " + s.viewers;
    const liste = document.getElementById("empfaenger");
    liste.replaceChildren(...s.receivers.map(r => {
      const eintrag = document.createElement("li");
      eintrag.textContent = r;
      return eintrag;
    }));
    if (s.receivers.length === 0) {
      const eintrag = document.createElement("li");
      eintrag.textContent = "keine";
      liste.appendChild(eintrag);
    }
  } catch (e) {
    document.getElementById("status").textContent = "Proxy nicht erreichbar";
  }
}
zeigeStatus();
setInterval(zeigeStatus, 1000);
</script>
</body>
</html>
)html";

}  // namespace proxy
