/*
 * Keeps one process-wide opener behind a mutex and runs it, or one passed by the caller, on an
 * address. A missing opener, a returned error and an exception all end up in one failure text,
 * which is then logged.
 */
#include "core/signin/browser_launch.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace velmora::signin {

namespace {

std::mutex opener_mutex;

BrowserOpener& opener_slot() {
  static BrowserOpener opener;
  return opener;
}

}  // namespace

void set_browser_opener(BrowserOpener opener) {
  std::lock_guard lock(opener_mutex);
  opener_slot() = std::move(opener);
}

BrowserOpener browser_opener() {
  std::lock_guard lock(opener_mutex);
  // Returns a copy, so the lock is already released when launch_browser runs the opener.
  return opener_slot();
}

void launch_browser(const BrowserOpener& opener, const std::string& url, std::string_view provider) {
  const BrowserOpener chosen = opener ? opener : browser_opener();
  std::string failure;
  if (!chosen) {
    failure = "no browser opener is installed";
  } else {
    try {
      // An empty error text is replaced, because an empty failure means success below.
      if (auto opened = chosen(url); !opened) failure = opened.error().empty() ? "unknown error" : opened.error();
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
  }
  if (failure.empty()) return;
  // The address itself is not written: it is not needed to report the failure.
  const std::string line = "[Velmora OAuth] " + std::string(provider) + " browser launch failed: " + failure +
                           ". The localhost callback listener remains active for manual authorization.\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velmora::signin
