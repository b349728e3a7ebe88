// The page side of the nbMacBridge channel. Injected at document start into the main frame of
// every dashboard page. It announces the application to the page, forwards requests to open
// external addresses, registers the push device token with the service once somebody is signed
// in, and keeps the application's copy of the session token current.
//
// Everything the page can reach goes through `window`, so the script behaves the same in a web
// view and in a stand-in window. The application replaces the placeholders of BUNDLE_ID and
// APP_VERSION below, quotes included, with the bundle identifier and the build's version as JSON
// strings before it injects the script.
(function () {
  if (window.__nbMacBridgeInstalled) return;
  window.__nbMacBridgeInstalled = true;

  var BUNDLE_ID = "__NB_BUNDLE_IDENTIFIER__";
  var APP_VERSION = "__NB_APP_VERSION__";
  var PENDING_KEY = "__nbMacPendingDeviceToken";
  var REGISTERED_USER_KEY = "__nbMacRegisteredUser";
  var TOKEN_REFRESH_MS = 50 * 60 * 1000;
  var REGISTER_RETRY_MS = 1000;
  var REGISTER_RETRY_LIMIT = 30;

  var lastUser = null;
  var tokenRefreshTimer = null;

  function log(msg, extra) {
    try {
      window.console.log("[nbmac] " + msg, extra === undefined ? "" : extra);
    } catch (e) {}
  }

  function handler() {
    try {
      var w = window.webkit;
      var h = w && w.messageHandlers && w.messageHandlers.nbMacBridge;
      return h || null;
    } catch (e) {
      return null;
    }
  }

  function storageGet(key) {
    try {
      return window.sessionStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  function storageSet(key, value) {
    try {
      window.sessionStorage.setItem(key, value);
    } catch (e) {}
  }
  function storageRemove(key) {
    try {
      window.sessionStorage.removeItem(key);
    } catch (e) {}
  }

  function getCurrentUserId() {
    try {
      var c = window.Clerk;
      if (c && c.user && c.user.id) return c.user.id;
      return null;
    } catch (e) {
      return null;
    }
  }

  function postDeviceToken(token, userId) {
    var body = JSON.stringify({
      user_id: userId || null,
      device_token: token,
      platform: "macos",
      app_version: APP_VERSION,
      bundle_id: BUNDLE_ID,
    });
    try {
      return window
        .fetch("/api/push/register-ios", {
          method: "POST",
          credentials: "include",
          headers: { "Content-Type": "application/json" },
          body: body,
        })
        .then(function (res) {
          if (!res.ok) throw new Error("register failed: " + res.status);
          log("device token registered", { user: userId });
          storageSet(REGISTERED_USER_KEY, userId ? String(userId) : "anon");
          storageRemove(PENDING_KEY);
          return res.json().catch(function () {
            return null;
          });
        })
        .catch(function (err) {
          log("register error — token stashed for retry", err && err.message);
          storageSet(PENDING_KEY, token);
        });
    } catch (err) {
      // fetch itself threw (no fetch in this page): same as a failed request.
      log("register error — token stashed for retry", err && err.message);
      storageSet(PENDING_KEY, token);
      return null;
    }
  }

  function tryRegister(token) {
    var userId = getCurrentUserId();
    if (!userId) return false;
    postDeviceToken(token, userId);
    return true;
  }

  function flushPending() {
    var token = storageGet(PENDING_KEY);
    if (token) tryRegister(token);
  }

  function pushClerkTokenToNative(token, expSec) {
    try {
      var h = handler();
      if (!h) return;
      h.postMessage({ action: "clerkToken", value: token || null, exp: expSec || null });
      log("clerk token pushed", { exp: expSec || "cleared" });
    } catch (e) {}
  }

  function decodeJwtExp(jwt) {
    try {
      if (!jwt) return null;
      var parts = String(jwt).split(".");
      if (parts.length !== 3) return null;
      var b64 = parts[1].replace(/-/g, "+").replace(/_/g, "/");
      while (b64.length % 4 !== 0) b64 += "=";
      var payload = JSON.parse(window.atob(b64));
      return payload && typeof payload.exp === "number" ? payload.exp : null;
    } catch (e) {
      return null;
    }
  }

  function refreshAndPushToken(session) {
    try {
      if (!session || typeof session.getToken !== "function") return;
      var result = session.getToken();
      if (result && typeof result.then === "function") {
        result.then(
          function (token) {
            pushClerkTokenToNative(token, decodeJwtExp(token));
          },
          function (err) {
            log("getToken failed", err && err.message);
          }
        );
      }
    } catch (e) {}
  }

  function stopTokenRefreshLoop() {
    if (tokenRefreshTimer !== null) {
      window.clearInterval(tokenRefreshTimer);
      tokenRefreshTimer = null;
    }
  }

  function startTokenRefreshLoop(session) {
    stopTokenRefreshLoop();
    tokenRefreshTimer = window.setInterval(function () {
      refreshAndPushToken(session);
    }, TOKEN_REFRESH_MS);
  }

  function onClerkState(state) {
    try {
      var userId = state && state.user && state.user.id;
      var session = state && state.session;
      if (userId && userId !== lastUser) {
        lastUser = userId;
        flushPending();
      }
      if (session) {
        refreshAndPushToken(session);
        startTokenRefreshLoop(session);
      } else {
        stopTokenRefreshLoop();
        if (lastUser !== null) {
          lastUser = null;
          pushClerkTokenToNative(null, null);
        }
      }
    } catch (e) {}
  }

  function watchClerk() {
    try {
      var clerk = window.Clerk;
      if (!clerk || typeof clerk.addListener !== "function") {
        window.setTimeout(watchClerk, 500);
        return;
      }
      clerk.addListener(onClerkState);
      if (clerk.session) {
        refreshAndPushToken(clerk.session);
        startTokenRefreshLoop(clerk.session);
      }
    } catch (e) {
      window.setTimeout(watchClerk, 1000);
    }
  }

  function onDeviceToken(event) {
    var detail = event && event.detail;
    var bridgeObject = window.NBMacBridge;
    var token = (detail && detail.deviceToken) || (bridgeObject && bridgeObject.deviceToken);
    if (!token) return;
    storageSet(PENDING_KEY, token);
    if (tryRegister(token)) return;
    // Nobody signed in yet: keep trying for a while; the pending key covers a later sign-in.
    var attempts = 0;
    var retry = window.setInterval(function () {
      attempts += 1;
      if (tryRegister(token) || attempts > REGISTER_RETRY_LIMIT) window.clearInterval(retry);
    }, REGISTER_RETRY_MS);
  }

  var bridge = window.NBMacBridge || {};
  window.NBMacBridge = bridge;
  bridge.platform = "macos";
  bridge.appVersion = APP_VERSION;
  bridge.bundleId = BUNDLE_ID;
  bridge.openExternal = function (url) {
    try {
      var h = handler();
      if (!h) return;
      h.postMessage({ action: "openExternal", url: url ? String(url) : "" });
    } catch (e) {}
  };

  try {
    var addClasses = function () {
      window.document.documentElement.classList.add("is-native-app", "is-mac-app");
    };
    if (window.document.documentElement) {
      addClasses();
    } else {
      window.document.addEventListener("DOMContentLoaded", function () {
        try {
          addClasses();
        } catch (e) {}
      });
    }
  } catch (e) {}

  window.addEventListener("nimbaro-mac-token", onDeviceToken);

  if (bridge.deviceToken) {
    window.dispatchEvent(
      new window.CustomEvent("nimbaro-mac-token", {
        detail: { deviceToken: String(bridge.deviceToken) },
      })
    );
  }

  watchClerk();
  log("bridge installed");
})();
