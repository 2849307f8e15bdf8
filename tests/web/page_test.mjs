// The web build in a real browser: serves the page on the loopback, opens it in headless
// Chromium (WebGL 2 on SwiftShader) through the DevTools protocol on a pipe, plays a run
// by touch, reloads, and checks that what was saved came back.
//   node page_test.mjs SITE_DIR OUT_DIR
// Writes OUT_DIR/run-WxH.png, OUT_DIR/figures.json and OUT_DIR/console.log. Prints one
// "N passed, N failed" line; exits 1 when a check fails.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";

const [siteArg, out] = process.argv.slice(2);
if (!siteArg || !out) {
  console.error("usage: node page_test.mjs SITE_DIR OUT_DIR");
  process.exit(2);
}
const site = path.resolve(siteArg);
fs.mkdirSync(out, { recursive: true });
const browser = process.env.CHROMIUM || "chromium";
// Generous: SwiftShader draws on the CPU, and CI machines are small.
const LOAD_TIMEOUT_S = Number(process.env.WEB_TEST_TIMEOUT || 180);

const consoleLog = fs.createWriteStream(path.join(out, "console.log"));
let passed = 0;
let failed = 0;
function check(ok, what, detail = "") {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// [SECTION] A static server, as any host of the folder would be.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream" };
// Answers for the web requests the page makes: a short text, and one that never comes.
const probeBody = "quorvel probe \u91d1\u5e01";
const server = http.createServer((req, res) => {
  const route = new URL(req.url, "http://x").pathname;
  if (route === "/probe.txt") {
    res.writeHead(200, { "Content-Type": "text/plain; charset=utf-8" });
    res.end(probeBody);
    return;
  }
  if (route === "/never") return;  // held open until the client gives up
  const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
    "Cache-Control": "no-store" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const origin = `http://127.0.0.1:${server.address().port}`;
// Another origin (another port), which sends no CORS headers.
const other = http.createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/plain" });
  res.end("not for that page");
});
await new Promise((r) => other.listen(0, "127.0.0.1", r));
// A port nothing listens on: taken, then let go.
const closedPort = await new Promise((r) => {
  const s = http.createServer();
  s.listen(0, "127.0.0.1", () => {
    const p = s.address().port;
    s.close(() => r(p));
  });
});

// [SECTION] Chromium, driven over --remote-debugging-pipe (fd 3 in, fd 4 out, NUL-framed).
const profile = fs.mkdtempSync(path.join(out, "profile-"));
const chrome = spawn(browser, [
  "--headless", "--remote-debugging-pipe", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
  "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
  "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
  "--disable-backgrounding-occluded-windows", "--mute-audio", `--user-data-dir=${profile}`, "about:blank",
], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
chrome.stderr.on("data", (d) => consoleLog.write("[chromium] " + d));
let nextId = 1;
const waiting = new Map();
const listeners = [];
let inbox = Buffer.alloc(0);
chrome.stdio[4].on("data", (chunk) => {
  inbox = Buffer.concat([inbox, chunk]);
  for (let at; (at = inbox.indexOf(0)) >= 0;) {
    const msg = JSON.parse(inbox.subarray(0, at).toString("utf8"));
    inbox = inbox.subarray(at + 1);
    if (msg.id && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (msg.error) reject(new Error(JSON.stringify(msg.error)));
      else resolve(msg.result);
    } else if (msg.method) {
      for (const l of listeners) l(msg);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const msg = { id, method, params };
  if (sessionId) msg.sessionId = sessionId;
  chrome.stdio[3].write(JSON.stringify(msg) + "\0");
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}

let session;
const page = (method, params) => send(method, params, session);
async function evaluate(expression) {
  const r = await page("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
  return r.result.value;
}
const dump = () => evaluate("window.quorvel ? window.quorvel.dump() : null");

// Polls `fn` (a function of the dump) until it is true; the last dump, or null on timeout.
async function waitFor(what, fn, seconds) {
  const until = Date.now() + seconds * 1000;
  let d = null;
  while (Date.now() < until) {
    try {
      d = await dump();
      if (d && fn(d)) return d;
    } catch (e) {
      // the page is still loading
    }
    await sleep(250);
  }
  check(false, what, "timed out");
  return null;
}
// Waits for `seconds` of the game's own time: a slow machine draws fewer frames, and every
// check below is about what the game did, not how fast.
async function gameTime(seconds) {
  const t0 = (await dump()).time;
  return waitFor(`${seconds} s of game time pass`, (d) => d.time >= t0 + seconds, seconds * 30 + 30);
}

// [SECTION] Touch. The protocol takes the whole set of fingers down: one missing from a
// start or move has lifted, and an end lifts the last ones.
const fingers = new Map();
async function touch(type, id, x, y) {
  if (type === "touchEnd") fingers.delete(id);
  else fingers.set(id, { x, y, id, radiusX: 8, radiusY: 8, force: 1 });
  const points = [...fingers.values()];
  if (type === "touchEnd" && points.length > 0) type = "touchMove";
  await page("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : points });
}
async function at(name) {
  const p = await evaluate(`window.quorvel.locate(${JSON.stringify(name)})`);
  if (!p) throw new Error(`no control ${name} on screen`);
  return p;
}

async function openPage(width, height, mobile, query, deviceScaleFactor = 1) {
  await page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor, mobile });
  await page("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page("Page.navigate", { url: `${origin}/${query}` });
}

const figures = { sizes: {} };
let exitCode = 1;
// The data folder's files but the log, each as size and a hash of its bytes (of only the
// first `upTo[name]` bytes where given: logs are appended to at every start).
const files = (upTo = {}) => evaluate(`(function(upTo){ var out = {}; FS.readdir("/quorvel").forEach(function(n) {
    if (n === "." || n === ".." || n === "quorvel.log") return;
    var b = FS.readFile("/quorvel/" + n), h = 0, len = n in upTo ? Math.min(upTo[n], b.length) : b.length;
    for (var i = 0; i < len; i++) h = (h * 31 + b[i]) >>> 0;
    out[n] = len + ":" + h; }); return out; })(${JSON.stringify(upTo)})`);
const audioState = () => evaluate(`(function(){ var s=[]; if (typeof AL!=="undefined") for (var k in AL.contexts)
    if (AL.contexts[k]) s.push(AL.contexts[k].audioCtx.state); return s.join(","); })()`);
async function screenshot(name) {
  const shot = await page("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(path.join(out, name), Buffer.from(shot.data, "base64"));
}
// Frames per second over a few seconds: a figure, never a check.
async function fps() {
  const [f0, t0] = await evaluate("[window.quorvel.dump().frame, performance.now()]");
  await sleep(5000);
  const [f1, t1] = await evaluate("[window.quorvel.dump().frame, performance.now()]");
  return Math.round(((f1 - f0) / ((t1 - t0) / 1000)) * 10) / 10;
}
// From the menu to a run, by a tap on the play button.
async function tapPlay(what) {
  const menu = await waitFor(`${what}: the menu shows its play button`, (d) => d.scene === 1 && d.texts.playButton,
    LOAD_TIMEOUT_S);
  if (!menu) throw new Error("no menu");
  await gameTime(1);  // the menu's entrance
  // The games service asks for a name once; a phone has no keys to type it with: later.
  if ((await dump()).texts.signInLater) {
    const later = await at("signInLater");
    await touch("touchStart", 5, later.x, later.y);
    await touch("touchEnd", 5);
    await waitFor(`${what}: the sign-in prompt goes`, (d) => !d.texts.signInLater, 10);
  }
  const p = await at("playButton");
  await touch("touchStart", 5, p.x, p.y);
  await touch("touchEnd", 5);
  const run = await waitFor(`${what}: a tap on play starts a run`, (d) => d.scene === 2 && d.car && d.game, 30);
  if (!run) throw new Error("no run");
  await gameTime(1.5);  // past the loading overlay
  return { menu, run };
}

try {
  const { targetInfos } = await send("Target.getTargets");
  const target = targetInfos.find((t) => t.type === "page");
  ({ sessionId: session } = await send("Target.attachToTarget", { targetId: target.targetId, flatten: true }));
  listeners.push((m) => {
    if (m.sessionId !== session) return;
    if (m.method === "Runtime.consoleAPICalled")
      consoleLog.write(`[${m.params.type}] ${m.params.args.map((a) => a.value ?? a.description).join(" ")}\n`);
    else if (m.method === "Runtime.exceptionThrown")
      consoleLog.write(`[exception] ${m.params.exceptionDetails.exception?.description}\n`);
  });
  await page("Runtime.enable");
  await page("Page.enable");

  for (const f of ["quorvel.wasm", "quorvel.data", "quorvel.js", "index.html"]) {
    const bytes = fs.readFileSync(path.join(site, f));
    figures[f] = { bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
  }

  // [SECTION] A desktop-sized page, played by touch to the end of a run. The preference
  // in the address is written once; the reload below comes without it.
  await openPage(1280, 720, false, "?pref=webCheck=7&seed=1");
  await waitFor("the first frame", (d) => d.scene >= 0, LOAD_TIMEOUT_S);
  figures.startup = await evaluate("window.quorvel.startup()");

  // Web requests go through fetch and come back on the game's main thread.
  const requests = [
    ["same-origin page", `${origin}/probe.txt`, (a) => a.ok && a.status === 200 && a.body === probeBody],
    ["missing page", `${origin}/nothing-here`, (a) => !a.ok && a.status === 404 && a.error === "HTTP 404"],
    ["other origin without CORS", `http://127.0.0.1:${other.address().port}/`, (a) => !a.ok && /CORS/.test(a.error)],
    ["closed port", `http://127.0.0.1:${closedPort}/`, (a) => !a.ok && a.status === 0 && /network error/.test(a.error)],
    ["not a web link", "file:///etc/passwd", (a) => !a.ok && /only http/.test(a.error)],
    ["server that never answers", `${origin}/never`, (a) => !a.ok && /timed out/.test(a.error)],
  ];
  const answers = await evaluate(`Promise.all(${JSON.stringify(requests.map((r) => r[1]))}.map((u) => window.quorvel.get(u)))`);
  requests.forEach(([what, , ok], i) => check(ok(answers[i]), `web request: ${what}`, JSON.stringify(answers[i])));

  const soundBefore = await audioState();
  const { menu, run } = await tapPlay("desktop");
  check(run.audio.device === "openal" && run.audio.voices.some((v) => v.clip === "runMusic"),
    "the run's sounds play through the browser's audio", `${run.audio.device}: ${run.audio.voices.map((v) => v.clip).join(" ")}`);
  // The tap on play was the gesture browsers wait for before sound may start.
  const soundAfter = await audioState();
  check(soundAfter !== "" && soundAfter.split(",").every((s) => s === "running"), "a tap unlocks the sound",
    `${soundBefore || "none"} -> ${soundAfter || "none"}`);

  // Throttle held; then a second finger steers left while the first still holds it. The
  // traffic ends a run within seconds, so these come first.
  const start = await dump();
  const runAt = await at("run");
  const leftAt = await at("left");
  await touch("touchStart", 1, runAt.x, runAt.y);
  const moving = await gameTime(0.6);
  await touch("touchStart", 2, leftAt.x, leftAt.y);
  const steered = await gameTime(0.6);
  await touch("touchEnd", 2);
  check(moving.car.z > start.car.z + 0.3, "holding the throttle drives the car", `z ${start.car.z} -> ${moving.car.z}`);
  check(steered.car.x < moving.car.x - 0.2, "a second finger steers while the throttle is held",
    `x ${moving.car.x} -> ${steered.car.x}`);
  check(steered.car.z > moving.car.z + 1, "the throttle stays held while steering", `z ${moving.car.z} -> ${steered.car.z}`);
  check(/^\d+$/.test(steered.texts.coinsText ?? ""), "the HUD shows a coin count", `coinsText=${steered.texts.coinsText}`);
  check(/^[1-9]\d* km\/h$/.test(steered.texts.speedText ?? ""), "the HUD shows the speed", steered.texts.speedText);
  await screenshot("run-1280x720.png");

  // On with the throttle, weaving for coins, until the traffic ends the run: its coins go
  // into the bank and the coins file. A run that paid nothing is played again.
  let saved = null;
  for (let runs = 1; runs <= 6; runs++) {
    if (runs > 1) {
      const again = await at("restartButton");
      await touch("touchStart", 5, again.x, again.y);
      await touch("touchEnd", 5);
      if (!(await waitFor("restart starts a new run", (d) => d.scene === 2 && d.game && !d.game.GameOver, 30))) break;
      await gameTime(1.5);
      await touch("touchStart", 1, runAt.x, runAt.y);
    }
    // Steers with a second finger towards the nearest coin ahead, as a player would.
    const until = Date.now() + 120000;
    const rightAt = await at("right");
    for (let held = null; Date.now() < until;) {
      const d = await dump();
      if (d.game.GameOver) break;
      const ahead = d.objects.filter((o) => o.tag === "Coin" && o.pos[2] > d.car.z + 1 && o.pos[2] < d.car.z + 40);
      ahead.sort((a, b) => a.pos[2] - b.pos[2]);
      const want = ahead.length ? ahead[0].pos[0] : 0;
      const side = want < d.car.x - 0.3 ? "left" : want > d.car.x + 0.3 ? "right" : null;
      if (side !== held) {
        if (held) await touch("touchEnd", 2);
        if (side) {
          const p = side === "left" ? leftAt : rightAt;
          await touch("touchStart", 2, p.x, p.y);
        }
        held = side;
      }
      await gameTime(0.1);
    }
    await touch("touchEnd", 2);
    await touch("touchEnd", 1);
    if (!(await waitFor("the run ends", (d) => d.game && d.game.GameOver, 5))) throw new Error("the run did not end");
    await gameTime(2);  // the score screen comes in
    saved = await dump();
    if (runs === 1) await screenshot("gameover-1280x720.png");
    if (saved.bank.myMoney > menu.bank.myMoney) break;
  }
  check(saved.bank.myMoney > menu.bank.myMoney, "runs pay coins into the bank",
    `${menu.bank.myMoney} -> ${saved.bank.myMoney}`);
  for (let i = 0; i < 40 && (await evaluate("window.quorvel.pendingWrites()")) > 0; i++) await sleep(250);
  check((await evaluate("window.quorvel.pendingWrites()")) === 0, "every write is copied to IndexedDB");
  const savedFiles = await files();

  // [SECTION] The same page at a phone's size, portrait, three device pixels to a CSS
  // pixel, reloaded without the preference.
  await openPage(390, 844, true, "", 3);
  if (!(await waitFor("the menu comes back", (d) => d.scene === 1 && d.bank && d.prefs, LOAD_TIMEOUT_S)))
    throw new Error("no menu after the reload");
  const back = await gameTime(1);
  check(back.prefs.webCheck === 7, "a preference survives the reload", `webCheck=${back.prefs.webCheck}`);
  check(back.bank.myMoney === saved.bank.myMoney && back.bank.myTickets === saved.bank.myTickets &&
    back.texts.coinsText === String(saved.bank.myMoney), "coins and tickets survive the reload",
    `${saved.bank.myMoney}/${saved.bank.myTickets} -> ${back.bank.myMoney}/${back.bank.myTickets}, shown ${back.texts.coinsText}`);
  check(back.prefs.longestDist === saved.prefs.longestDist, "the best distance survives the reload",
    `longestDist=${back.prefs.longestDist}`);
  // What was there comes back; an event log may have grown at this start, after its old lines.
  const appended = Object.fromEntries(Object.keys(savedFiles).filter((n) => n.endsWith(".jsonl"))
    .map((n) => [n, Number(savedFiles[n].split(":")[0])]));
  const backFiles = await files(appended);
  const differ = Object.keys(savedFiles).filter((n) => backFiles[n] !== savedFiles[n]);
  check("Coins.pepe" in savedFiles && differ.length === 0, "the data folder comes back from IndexedDB as it was",
    differ.length ? `differ: ${differ.map((n) => `${n} ${savedFiles[n]} -> ${backFiles[n]}`).join(", ")}`
                  : Object.keys(savedFiles).join(" "));
  const canvas = await evaluate("(function(){var c=Module.canvas;return [c.width,c.height,c.clientWidth,c.clientHeight];})()");
  check(canvas[2] === 390 && canvas[3] === 844, "the canvas fills a portrait screen", `${canvas[2]}x${canvas[3]} CSS pixels`);
  // The settings' resolution caps the pixels drawn; the shape stays the page's.
  const [rw, rh] = back.settings.resolution;
  check(canvas[0] === back.render.width && canvas[1] === back.render.height &&
    Math.max(canvas[0], canvas[1]) <= Math.max(rw, rh) && Math.abs(canvas[0] / canvas[1] - 390 / 844) < 0.01,
    "the game draws the canvas's pixels, within the resolution setting", `canvas ${canvas[0]}x${canvas[1]}, ` +
    `drawn ${back.render.width}x${back.render.height}, setting ${rw}x${rh}`);
  await tapPlay("phone");
  const phoneRun = await at("run");
  const p0 = await dump();
  await touch("touchStart", 1, phoneRun.x, phoneRun.y);
  const p1 = await gameTime(0.8);
  check(p1.car.z > p0.car.z + 1, "the throttle drives on a phone-sized page", `z ${p0.car.z} -> ${p1.car.z}`);
  await screenshot("run-390x844.png");
  await touch("touchEnd", 1);

  // The phone turns to landscape: the canvas and the game's screen follow.
  await page("Emulation.setDeviceMetricsOverride", { width: 844, height: 390, deviceScaleFactor: 1, mobile: true });
  const turned = await waitFor("the game sees the turned screen",
    (d) => d.render.width === 844 && d.render.height === 390, 10);
  if (turned) check(true, "the canvas follows a turn to landscape", `${turned.render.width}x${turned.render.height}`);

  // [SECTION] Figures: frames per second while the autopilot drives, at both sizes.
  for (const [w, h, mobile] of [[1280, 720, false], [390, 844, true]]) {
    await openPage(w, h, mobile, "?autopilot&seed=1");
    if (!(await waitFor(`the autopilot drives at ${w}x${h}`, (d) => d.scene === 2 && d.car, LOAD_TIMEOUT_S))) continue;
    await gameTime(2);
    figures.sizes[`${w}x${h}`] = { fps: await fps() };
  }
  exitCode = failed === 0 ? 0 : 1;
} catch (e) {
  check(false, "the page plays", e.message);
} finally {
  fs.writeFileSync(path.join(out, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
  console.log("figures: " + JSON.stringify(figures));
  const gone = () => chrome.exitCode !== null || chrome.signalCode !== null;
  const exited = new Promise((r) => (gone() ? r() : chrome.once("exit", r)));
  send("Browser.close").catch(() => {});
  await Promise.race([exited, sleep(5000)]);
  if (!gone()) chrome.kill();
  await exited;
  server.closeAllConnections();
  server.close();
  other.close();
  consoleLog.end();
  try {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.log(`(the browser profile ${profile} is left behind: ${e.code})`);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? exitCode : 1);
}
