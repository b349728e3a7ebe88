// The injected bridge script, run against a stand-in page: a window with session storage, a
// message handler that records posts, a fetch that records requests, a sign-in library and a
// clock that only moves when a test advances it.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const sourceDir =
  process.env.NB_SOURCE_DIR ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUNDLE_ID = "app.nimbaro.test";
const APP_VERSION = "3.4.5";
const scriptText = fs
  .readFileSync(path.join(sourceDir, "src/Nimbaro/web/BridgeScript.js"), "utf8")
  .replace('"__NB_BUNDLE_IDENTIFIER__"', JSON.stringify(BUNDLE_ID))
  .replace('"__NB_APP_VERSION__"', JSON.stringify(APP_VERSION));

// Values made inside the page have the page's own prototypes; compare them as plain data, the way
// a message crosses into the application.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const flush = () => new Promise((resolve) => setImmediate(resolve));

class FakeClock {
  constructor() {
    this.now = 0;
    this.timers = new Map();
    this.nextId = 1;
  }
  add(fn, ms, repeat) {
    const id = this.nextId++;
    this.timers.set(id, { due: this.now + (ms || 0), fn, every: repeat ? ms : null });
    return id;
  }
  clear(id) {
    this.timers.delete(id);
  }
  get pending() {
    return this.timers.size;
  }
  // Fires every timer due within ms, in time order, letting promises settle after each.
  async advance(ms) {
    const end = this.now + ms;
    for (;;) {
      let nextId = null;
      let next = null;
      for (const [id, t] of this.timers) {
        if (t.due <= end && (next === null || t.due < next.due)) {
          nextId = id;
          next = t;
        }
      }
      if (next === null) break;
      this.now = next.due;
      if (next.every !== null) next.due += next.every;
      else this.timers.delete(nextId);
      next.fn();
      await flush();
    }
    this.now = end;
    await flush();
  }
}

function base64url(text) {
  return Buffer.from(text, "utf8").toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
function jwt(payload) {
  return [base64url('{"alg":"none"}'), base64url(JSON.stringify(payload)), "sig"].join(".");
}

// A stand-in for the service's sign-in library: a listener list, the current user and session.
class FakeClerk {
  constructor() {
    this.listeners = [];
    this.user = null;
    this.session = null;
    this.nextToken = null;
    this.tokenError = null;
    this.tokenCalls = 0;
  }
  addListener(fn) {
    this.listeners.push(fn);
  }
  makeSession() {
    return {
      getToken: () => {
        this.tokenCalls += 1;
        return this.tokenError ? Promise.reject(this.tokenError) : Promise.resolve(this.nextToken);
      },
    };
  }
  // Sets the state without telling the listeners (the library filled in its user first).
  setSignedIn(userId, token) {
    this.user = { id: userId };
    this.session = this.makeSession();
    this.nextToken = token;
  }
  signIn(userId, token) {
    this.setSignedIn(userId, token);
    this.emit();
  }
  signOut() {
    this.user = null;
    this.session = null;
    this.emit();
  }
  emit() {
    for (const fn of this.listeners) fn({ user: this.user, session: this.session });
  }
}

class FakeStorage {
  constructor() {
    this.items = new Map();
    this.broken = false;
  }
  getItem(k) {
    if (this.broken) throw new Error("storage off");
    return this.items.has(k) ? this.items.get(k) : null;
  }
  setItem(k, v) {
    if (this.broken) throw new Error("storage off");
    this.items.set(k, String(v));
  }
  removeItem(k) {
    if (this.broken) throw new Error("storage off");
    this.items.delete(k);
  }
}

function makePage({ withHandler = true, withDocumentElement = true, clerk = null } = {}) {
  const clock = new FakeClock();
  const win = new EventTarget();
  const page = { win, clock, messages: [], logs: [], requests: [], responses: [], storage: new FakeStorage() };
  const docListeners = {};
  const classes = new Set();
  const documentElement = { classList: { add: (...names) => names.forEach((n) => classes.add(n)) } };
  page.classes = classes;
  win.document = {
    documentElement: withDocumentElement ? documentElement : null,
    addEventListener: (name, fn) => (docListeners[name] = fn),
  };
  page.fireDOMContentLoaded = () => {
    win.document.documentElement = documentElement;
    docListeners.DOMContentLoaded?.();
  };
  win.console = { log: (...args) => page.logs.push(args) };
  win.sessionStorage = page.storage;
  win.setTimeout = (fn, ms) => clock.add(fn, ms, false);
  win.setInterval = (fn, ms) => clock.add(fn, ms, true);
  win.clearTimeout = (id) => clock.clear(id);
  win.clearInterval = (id) => clock.clear(id);
  win.atob = atob;
  win.CustomEvent = CustomEvent;
  if (withHandler) {
    win.webkit = { messageHandlers: { nbMacBridge: { postMessage: (m) => page.messages.push(plain(m)) } } };
  }
  // Answers are taken in order; without one left, the request succeeds with an empty object.
  win.fetch = (url, init) => {
    page.requests.push({ url, init: plain(init), body: JSON.parse(init.body) });
    const answer = page.responses.shift() ?? { ok: true, status: 200, json: {} };
    if (answer.networkError) return Promise.reject(new Error(answer.networkError));
    return Promise.resolve({
      ok: answer.ok,
      status: answer.status,
      json: () => (answer.notJSON ? Promise.reject(new SyntaxError("bad json")) : Promise.resolve(answer.json)),
    });
  };
  if (clerk) win.Clerk = clerk;
  page.context = vm.createContext({ window: win });
  page.install = () => vm.runInContext(scriptText, page.context);
  page.sendDeviceToken = (token) => win.dispatchEvent(new CustomEvent("nimbaro-mac-token", { detail: { deviceToken: token } }));
  page.logMessages = () => page.logs.map((l) => l[0]);
  page.tokenMessages = () => page.messages.filter((m) => m.action === "clerkToken");
  return page;
}

describe("install", () => {
  test("announces the application through the page object, classes and a log line", () => {
    const page = makePage();
    page.install();
    const b = page.win.NBMacBridge;
    assert.equal(page.win.__nbMacBridgeInstalled, true);
    assert.equal(b.platform, "macos");
    assert.equal(b.appVersion, APP_VERSION);
    assert.equal(b.bundleId, BUNDLE_ID);
    assert.equal(typeof b.openExternal, "function");
    assert.deepEqual([...page.classes].sort(), ["is-mac-app", "is-native-app"]);
    assert.deepEqual(page.logs, [["[nbmac] bridge installed", ""]]);
  });

  test("extends a page object the page already has", () => {
    const page = makePage();
    page.win.NBMacBridge = { pageOwn: 7 };
    page.install();
    assert.equal(page.win.NBMacBridge.pageOwn, 7);
    assert.equal(page.win.NBMacBridge.platform, "macos");
  });

  test("adds the classes once the document element exists", () => {
    const page = makePage({ withDocumentElement: false });
    page.install();
    assert.equal(page.classes.size, 0);
    page.fireDOMContentLoaded();
    assert.deepEqual([...page.classes].sort(), ["is-mac-app", "is-native-app"]);
  });

  test("a second install in the same page does nothing", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", jwt({ exp: 100 }));
    const page = makePage({ clerk });
    page.install();
    await page.clock.advance(0);
    page.win.NBMacBridge.platform = "changed by page";
    const timersAfterFirst = page.clock.pending;
    page.install();
    await page.clock.advance(0);
    assert.equal(page.win.NBMacBridge.platform, "changed by page");
    assert.equal(clerk.listeners.length, 1);
    assert.equal(page.clock.pending, timersAfterFirst);
    assert.equal(page.logMessages().filter((m) => m === "[nbmac] bridge installed").length, 1);
    assert.equal(page.tokenMessages().length, 1);
    page.sendDeviceToken("ab12");
    await page.clock.advance(0);
    assert.equal(page.requests.length, 1, "one listener for the device token");
  });

  test("a console that throws does not stop the install", () => {
    const page = makePage();
    page.win.console = { log: () => { throw new Error("no console"); } };
    page.install();
    assert.equal(page.win.NBMacBridge.platform, "macos");
  });
});

describe("openExternal", () => {
  const cases = [
    { arg: "https://example.com/a", url: "https://example.com/a" },
    { arg: undefined, url: "" },
    { arg: "", url: "" },
    { arg: 42, url: "42" },
  ];
  for (const c of cases) {
    test(`posts the address ${JSON.stringify(c.arg)} as ${JSON.stringify(c.url)}`, () => {
      const page = makePage();
      page.install();
      const result = page.win.NBMacBridge.openExternal(c.arg);
      assert.equal(result, undefined);
      assert.deepEqual(page.messages, [{ action: "openExternal", url: c.url }]);
    });
  }

  test("does nothing without the application's handler", () => {
    const page = makePage({ withHandler: false });
    page.install();
    assert.doesNotThrow(() => page.win.NBMacBridge.openExternal("https://example.com"));
  });

  test("swallows a handler that throws", () => {
    const page = makePage();
    page.win.webkit.messageHandlers.nbMacBridge.postMessage = () => { throw new Error("gone"); };
    page.install();
    assert.doesNotThrow(() => page.win.NBMacBridge.openExternal("https://example.com"));
  });
});

describe("device token", () => {
  test("registers at once while somebody is signed in", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", jwt({ exp: 100 }));
    const page = makePage({ clerk });
    page.install();
    page.sendDeviceToken("00ff");
    await page.clock.advance(0);

    assert.equal(page.requests.length, 1);
    const r = page.requests[0];
    assert.equal(r.url, "/api/push/register-ios");
    assert.equal(r.init.method, "POST");
    assert.equal(r.init.credentials, "include");
    assert.deepEqual(r.init.headers, { "Content-Type": "application/json" });
    assert.equal(
      r.init.body,
      JSON.stringify({ user_id: "user_1", device_token: "00ff", platform: "macos", app_version: APP_VERSION, bundle_id: BUNDLE_ID })
    );
    assert.equal(page.storage.getItem("__nbMacRegisteredUser"), "user_1");
    assert.equal(page.storage.getItem("__nbMacPendingDeviceToken"), null);
    assert.ok(page.logs.some((l) => l[0] === "[nbmac] device token registered" && l[1].user === "user_1"));
  });

  test("an answer that is not JSON still counts as registered", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", "t");
    const page = makePage({ clerk });
    page.responses.push({ ok: true, status: 204, notJSON: true });
    page.install();
    page.sendDeviceToken("00ff");
    await page.clock.advance(0);
    assert.equal(page.storage.getItem("__nbMacPendingDeviceToken"), null);
    assert.equal(page.storage.getItem("__nbMacRegisteredUser"), "user_1");
  });

  const failures = [
    { name: "status 500", answer: { ok: false, status: 500 }, message: "register failed: 500" },
    { name: "a network failure", answer: { networkError: "offline" }, message: "offline" },
  ];
  for (const f of failures) {
    test(`${f.name} logs the register error and keeps the token pending`, async () => {
      const clerk = new FakeClerk();
      clerk.setSignedIn("user_1", "t");
      const page = makePage({ clerk });
      page.responses.push(f.answer);
      page.install();
      page.sendDeviceToken("abcd");
      await page.clock.advance(0);
      assert.ok(page.logs.some((l) => l[0] === "[nbmac] register error — token stashed for retry" && l[1] === f.message));
      assert.equal(page.storage.getItem("__nbMacPendingDeviceToken"), "abcd");
      assert.equal(page.storage.getItem("__nbMacRegisteredUser"), null);
      await page.clock.advance(60_000);
      assert.equal(page.requests.length, 1, "nothing retries a failed registration by itself");
    });
  }

  test("a failed registration goes out again at the next sign-in", async () => {
    const clerk = new FakeClerk();
    clerk.signIn("user_1", "t");
    const page = makePage({ clerk });
    page.install();
    clerk.signIn("user_1", "t");
    page.responses.push({ ok: false, status: 503 });
    page.sendDeviceToken("abcd");
    await page.clock.advance(0);
    clerk.signIn("user_2", "t2");
    await page.clock.advance(0);
    assert.equal(page.requests.length, 2);
    assert.equal(page.requests[1].body.user_id, "user_2");
    assert.equal(page.storage.getItem("__nbMacPendingDeviceToken"), null);
  });

  test("with nobody signed in it is retried every second until a user appears", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    page.sendDeviceToken("beef");
    await page.clock.advance(0);
    assert.equal(page.requests.length, 0);
    assert.equal(page.storage.getItem("__nbMacPendingDeviceToken"), "beef");

    await page.clock.advance(5_000);
    assert.equal(page.requests.length, 0);
    clerk.setSignedIn("user_9", "t");
    await page.clock.advance(999);
    assert.equal(page.requests.length, 0, "the next tick has not come yet");
    await page.clock.advance(1);
    assert.equal(page.requests.length, 1);
    assert.equal(page.requests[0].body.user_id, "user_9");
    await page.clock.advance(10_000);
    assert.equal(page.requests.length, 1, "the retries end with the tick that sent");
  });

  test("retries stop after 31 ticks and a later sign-in registers through the pending key", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    await page.clock.advance(0);
    const idle = page.clock.pending;
    page.sendDeviceToken("cafe");
    assert.equal(page.clock.pending, idle + 1);
    await page.clock.advance(30_000);
    assert.equal(page.clock.pending, idle + 1, "still retrying after 30 ticks");
    await page.clock.advance(1_000);
    assert.equal(page.clock.pending, idle, "the 31st tick ends the retries");

    clerk.signIn("user_5", jwt({ exp: 1 }));
    await page.clock.advance(0);
    assert.equal(page.requests.length, 1);
    assert.equal(page.requests[0].body.device_token, "cafe");
  });

  test("a token injected before the script ran is handled like a fresh one", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", "t");
    const page = makePage({ clerk });
    page.win.NBMacBridge = { deviceToken: "0a0b" };
    page.install();
    await page.clock.advance(0);
    assert.equal(page.requests.length, 1);
    assert.equal(page.requests[0].body.device_token, "0a0b");
  });

  test("an event without a token falls back to the page object, else does nothing", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", "t");
    const page = makePage({ clerk });
    page.install();
    page.win.dispatchEvent(new CustomEvent("nimbaro-mac-token", { detail: {} }));
    await page.clock.advance(0);
    assert.equal(page.requests.length, 0);
    page.win.NBMacBridge.deviceToken = "feed";
    page.win.dispatchEvent(new CustomEvent("nimbaro-mac-token"));
    await page.clock.advance(0);
    assert.equal(page.requests.length, 1);
    assert.equal(page.requests[0].body.device_token, "feed");
  });

  test("storage that throws does not stop the registration", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", "t");
    const page = makePage({ clerk });
    page.storage.broken = true;
    page.install();
    page.sendDeviceToken("dead");
    await page.clock.advance(0);
    assert.equal(page.requests.length, 1);
  });
});

describe("sign-in token", () => {
  test("a sign-in pushes the token with its expiry and refreshes it every 50 minutes", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    clerk.signIn("user_1", jwt({ exp: 1700000000, sub: "user_1" }));
    await page.clock.advance(0);
    assert.deepEqual(page.tokenMessages(), [
      { action: "clerkToken", value: jwt({ exp: 1700000000, sub: "user_1" }), exp: 1700000000 },
    ]);
    assert.ok(page.logs.some((l) => l[0] === "[nbmac] clerk token pushed" && l[1].exp === 1700000000));

    clerk.nextToken = jwt({ exp: 1700003000 });
    await page.clock.advance(50 * 60 * 1000 - 1);
    assert.equal(page.tokenMessages().length, 1);
    await page.clock.advance(1);
    assert.equal(page.tokenMessages().length, 2);
    assert.equal(page.tokenMessages()[1].exp, 1700003000);
  });

  test("a library already signed in at install pushes at once and starts the refresh", async () => {
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", jwt({ exp: 42 }));
    const page = makePage({ clerk });
    page.install();
    await page.clock.advance(0);
    assert.equal(page.tokenMessages().length, 1);
    assert.equal(page.tokenMessages()[0].exp, 42);
    await page.clock.advance(50 * 60 * 1000);
    assert.equal(page.tokenMessages().length, 2);
  });

  test("repeated sign-in reports run one refresh loop, not one per report", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    clerk.signIn("user_1", "t");
    clerk.emit();
    clerk.emit();
    await page.clock.advance(0);
    const before = clerk.tokenCalls;
    await page.clock.advance(50 * 60 * 1000);
    assert.equal(clerk.tokenCalls - before, 1);
  });

  test("signing out clears the token once and stops the refresh", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    clerk.signIn("user_1", jwt({ exp: 5 }));
    await page.clock.advance(0);
    clerk.signOut();
    await page.clock.advance(0);
    clerk.signOut();
    await page.clock.advance(0);
    const tokens = page.tokenMessages();
    assert.equal(tokens.length, 2);
    assert.deepEqual(tokens[1], { action: "clerkToken", value: null, exp: null });
    assert.ok(page.logs.some((l) => l[0] === "[nbmac] clerk token pushed" && l[1].exp === "cleared"));
    await page.clock.advance(3 * 50 * 60 * 1000);
    assert.equal(page.tokenMessages().length, 2);
  });

  test("a signed-out report before any sign-in posts nothing", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk });
    page.install();
    clerk.signOut();
    await page.clock.advance(0);
    assert.equal(page.tokenMessages().length, 0);
  });

  test("a failing token request is logged", async () => {
    const clerk = new FakeClerk();
    clerk.tokenError = new Error("network down");
    const page = makePage({ clerk });
    page.install();
    clerk.signIn("user_1", null);
    await page.clock.advance(0);
    assert.equal(page.tokenMessages().length, 0);
    assert.ok(page.logs.some((l) => l[0] === "[nbmac] getToken failed" && l[1] === "network down"));
  });

  test("waits for the sign-in library, checking every 500 ms", async () => {
    const page = makePage();
    page.install();
    await page.clock.advance(1_200);
    const clerk = new FakeClerk();
    clerk.setSignedIn("user_1", jwt({ exp: 9 }));
    page.win.Clerk = clerk;
    await page.clock.advance(299);
    assert.equal(clerk.listeners.length, 0);
    await page.clock.advance(1);
    assert.equal(clerk.listeners.length, 1);
    assert.equal(page.tokenMessages().length, 1);
  });

  test("a library that throws on attach is tried again after a second", async () => {
    const clerk = new FakeClerk();
    let failures = 1;
    const add = clerk.addListener.bind(clerk);
    clerk.addListener = (fn) => {
      if (failures-- > 0) throw new Error("not ready");
      add(fn);
    };
    const page = makePage({ clerk });
    page.install();
    await page.clock.advance(999);
    assert.equal(clerk.listeners.length, 0);
    await page.clock.advance(1);
    assert.equal(clerk.listeners.length, 1);
  });

  test("without the application's handler the token goes nowhere, silently", async () => {
    const clerk = new FakeClerk();
    const page = makePage({ clerk, withHandler: false });
    page.install();
    clerk.signIn("user_1", "t");
    await page.clock.advance(0);
    assert.equal(page.logMessages().includes("[nbmac] clerk token pushed"), false);
  });
});

describe("expiry decoding", () => {
  const padded = jwt({ exp: 1234567890, name: "ÿÿ>>??" }); // payload with "-" and "_" in base64url
  const cases = [
    { name: "a token with a numeric exp", token: jwt({ exp: 1700000000 }), exp: 1700000000 },
    { name: "base64url characters and missing padding", token: padded, exp: 1234567890 },
    { name: "an exp written as a string", token: jwt({ exp: "1700000000" }), exp: null },
    { name: "no exp", token: jwt({ sub: "x" }), exp: null },
    { name: "two parts", token: "abc.def", exp: null },
    { name: "four parts", token: "a.b.c.d", exp: null },
    { name: "a middle part that is not Base64 JSON", token: "a.!!!notbase64.c", exp: null },
    { name: "a middle part that is Base64 but not JSON", token: `a.${base64url("not json")}.c`, exp: null },
    { name: "an exp of zero", token: jwt({ exp: 0 }), exp: null },
  ];
  test("the padded case really uses base64url characters", () => {
    assert.match(padded.split(".")[1], /[-_]/);
  });
  for (const c of cases) {
    test(`${c.name} is pushed with exp ${c.exp}`, async () => {
      const clerk = new FakeClerk();
      const page = makePage({ clerk });
      page.install();
      clerk.signIn("user_1", c.token);
      await page.clock.advance(0);
      assert.deepEqual(page.tokenMessages(), [{ action: "clerkToken", value: c.token, exp: c.exp }]);
    });
  }
});
