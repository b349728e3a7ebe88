/*
 * Turns a view's load errors into the title, text and `failed` flag a tab shows, and loads the
 * failing page again. loadFailed ignores cancelled and policy-interrupted loads, picks texts
 * through textsFor, remembers the URL and logs one line. loadStarted clears the failure. A
 * returning network or the user's Reload calls reload, which clears `failed` and loads the
 * remembered URL. The view is held weakly, so every step copes with it being gone.
 */
#include "Nimbaro/web/PageLoadFailure.hpp"

#include "Nimbaro/shared/Log.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

// The domain is matched as given, while the message is lowercased first.
bool isCertificateError(const WebError& error) {
  // GIO's TLS errors, and the engine's own word for a certificate it refused.
  return text::contains(error.domain, "tls") ||
         text::contains(text::lowercased(error.message), "certificate");
}

std::string sentence(std::string message) {
  message = text::trimmingWhitespaceAndNewlines(message);
  // An empty or blank message reads "…could not reach host: no reason was given."
  if (message.empty()) return "no reason was given.";
  // For example, "Connection refused" gains a full stop, so the next sentence follows cleanly.
  if (!text::endsWith(message, ".")) message += ".";
  return message;
}

}  // namespace

PageLoadFailure::PageLoadFailure(std::weak_ptr<WebView> view, Signal<bool>* networkChanges)
    : view_(std::move(view)) {
  if (networkChanges) {
    network_ =
        networkChanges->connect([this](const bool& available) { networkChanged(available); });
  }
}

bool PageLoadFailure::watches(const WebView& view) const {
  auto watched = view_.lock();
  return watched && watched.get() == &view;
}

PageLoadFailure::Texts PageLoadFailure::textsFor(const WebError& error,
                                                 const std::optional<URL>& url) {
  // The host when the URL has one, otherwise the whole address, and "the page" without a URL.
  const std::string where = url ? url->host().value_or(url->absoluteString()) : "the page";
  // Checked first: a certificate error never retries with the network, whatever its kind.
  if (isCertificateError(error)) {
    return {"This page is not secure",
            "Nimbaro did not load " + where + ": its certificate is not trusted (" +
                text::trimmingWhitespaceAndNewlines(error.message) +
                "). Reload tries again once it is mended.",
            false};
  }
  if (error.kind == WebError::Kind::timedOut) {
    return {"This page could not be loaded",
            where +
                " did not answer in time. Nimbaro loads the page again when the network "
                "comes back, or when you reload it.",
            true};
  }
  return {"This page could not be loaded",
          "Nimbaro could not reach " + where + ": " + sentence(error.message) +
              " It loads the page again when the network comes back, or when you reload it.",
          true};
}

bool PageLoadFailure::loadFailed(const WebError& error) {
  // These leave the previous state and texts untouched.
  if (error.kind == WebError::Kind::cancelled || error.kind == WebError::Kind::policyInterrupted) {
    return false;
  }
  std::optional<URL> url = error.failingURL;
  if (!url) {
    // Falls back to the view's current address when the error names none.
    if (auto view = view_.lock()) url = view->url();
  }
  const Texts texts = textsFor(error, url);
  title_ = texts.title;
  text_ = texts.text;
  retriesWithTheNetwork_ = texts.retriesWithTheNetwork;
  failingURL_ = url;
  const std::string page = url ? url->absoluteString() : std::string("a page");
  Log::app().error("%s could not be loaded (%s); the tab shows why, with a Reload button",
                   text::quotedForMessage(page).c_str(),
                   text::quotedForMessage(error.message).c_str());
  // Set after the texts, so observers told of the failure read the new ones.
  failed = true;
  return true;
}

void PageLoadFailure::loadStarted() {
  // Only resets a true value, so a load that follows no failure notifies nobody.
  if (failed.get()) failed = false;
}

void PageLoadFailure::networkChanged(bool available) {
  // Acts only when a network appears while a failure that retries with the network is shown.
  if (!available || !failed.get() || !retriesWithTheNetwork_) return;
  reload();
}

void PageLoadFailure::reloadByUser() {
  reload();
}

void PageLoadFailure::reload() {
  auto view = view_.lock();
  // Cleared even when the view is gone.
  failed = false;
  if (!view) return;
  // Prefers the remembered failing URL. A plain reload happens only when the view already has an
  // address.
  if (failingURL_) {
    view->load(WebLoadRequest(*failingURL_));
  } else if (view->url()) {
    view->reload();
  }
}

}  // namespace nb
