/*
 * Runs one SMTP server process for the whole test program and reads back what it recorded. The
 * first SmtpPeer::get() registers a gtest environment, runs the shell script with a fresh
 * temporary directory and parses the ports.env found there; later calls return the same object.
 * Queries do not talk to the server: they read events.log and the mail directory under state_dir
 * again at each call, so a result is a snapshot. TearDown runs the script's stop command and
 * removes the directory.
 */
#include "core/mail/smtp_test_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/commands/json.h"

namespace velmora::mail::testing {

namespace {

std::string peer_script() { return std::string(VELMORA_SOURCE_DIR) + "/tests/peers/smtp-peer.sh"; }

// Inside single quotes the shell expands nothing. A quote in the text closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

class SmtpPeerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { stop(); }

  static SmtpPeerEnvironment& instance() {
    static SmtpPeerEnvironment* environment = [] {
      auto* env = new SmtpPeerEnvironment;
      ::testing::AddGlobalTestEnvironment(env);  // gtest owns it and calls TearDown at the end
      return env;
    }();
    return *environment;
  }

  // The lock is held for the whole start, so racing callers wait and get the same server. A
  // failure is remembered: later calls return null at once instead of running the script again.
  const SmtpPeer* start() {
    std::lock_guard lock(mutex_);
    if (peer_) return peer_.get();
    if (failed_) return nullptr;
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/velmora-smtp-peer.XXXXXX";
    if (!mkdtemp(pattern)) {
      failed_ = true;
      return nullptr;
    }
    // Set before the script runs, so that stop() also cleans up after a failed start.
    dir_ = pattern;
    // The server ends itself when this process is gone, even after a crash.
    setenv("VELMORA_PEER_OWNER_PID", std::to_string(getpid()).c_str(), 1);
    // The test CA is made once beside the test program and shared by its runs.
    const std::string pki = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "smtp-test-pki").string();
    const std::string command =
        shell_quote(peer_script()) + " start " + shell_quote(dir_) + " " + shell_quote(pki) + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
      failed_ = true;
      return nullptr;
    }
    auto peer = std::make_unique<SmtpPeer>();
    std::ifstream ports(dir_ + "/ports.env");
    std::string line;
    while (std::getline(ports, line)) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string name = line.substr(0, eq), value = line.substr(eq + 1);
      if (name == "SMTP_STATE_DIR") {
        peer->state_dir = value;
      } else if (name == "SMTP_CA_FILE") {
        peer->ca_file = value;
      } else if (name.size() > 10 && name.rfind("SMTP_", 0) == 0 && name.substr(name.size() - 5) == "_PORT") {
        // Cuts SMTP_ and _PORT, 5 characters each: SMTP_WRONG_NAME_PORT has 20, so substr(5, 10)
        // gives WRONG_NAME, stored as wrong_name. The size test above rejects SMTP__PORT, which
        // would leave an empty name.
        std::string listener = name.substr(5, name.size() - 10);
        for (char& c : listener) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        peer->ports_.emplace_back(listener, static_cast<std::uint16_t>(std::stoi(value)));
      }
    }
    setenv("VELMORA_TEST_CA_FILE", peer->ca_file.c_str(), 1);
    peer_ = std::move(peer);
    return peer_.get();
  }

 private:
  // Pointers from SmtpPeer::get() are invalid after this. Clearing dir_ makes a second call do
  // nothing.
  void stop() {
    std::lock_guard lock(mutex_);
    if (dir_.empty()) return;
    const std::string command = shell_quote(peer_script()) + " stop " + shell_quote(dir_);
    [[maybe_unused]] int status = std::system(command.c_str());
    std::filesystem::remove_all(dir_);
    dir_.clear();
    peer_.reset();
  }

  std::mutex mutex_;
  std::unique_ptr<SmtpPeer> peer_;
  std::string dir_;
  bool failed_ = false;
};

const SmtpPeer* SmtpPeer::get() {
  const SmtpPeer* peer = SmtpPeerEnvironment::instance().start();
  // This records a failure but does not leave the test, so the caller must still check for null.
  if (!peer) ADD_FAILURE() << "the loopback SMTP server (tests/peers/smtp-peer.sh) did not start";
  return peer;
}

std::uint16_t SmtpPeer::port(std::string_view listener) const {
  for (const auto& [name, port] : ports_)
    if (name == listener) return port;
  ADD_FAILURE() << "no listener " << listener;
  return 0;
}

// Counts lines that are exactly "kind listener" or go on after a space: "connect implicit 1"
// counts for implicit, "connect implicit_x" does not. A missing log gives 0.
std::size_t SmtpPeer::count_events(std::string_view kind, std::string_view listener) const {
  std::ifstream events(state_dir + "/events.log");
  std::string line;
  std::size_t n = 0;
  const std::string prefix = std::string(kind) + " " + std::string(listener);
  while (std::getline(events, line))
    if (line == prefix || line.rfind(prefix + " ", 0) == 0) ++n;
  return n;
}

std::size_t SmtpPeer::connections(std::string_view listener) const { return count_events("connect", listener); }

std::size_t SmtpPeer::logins(std::string_view listener) const { return count_events("auth", listener); }

std::vector<CapturedMessage> SmtpPeer::messages_to(std::string_view recipient) const {
  std::vector<CapturedMessage> found;
  std::vector<std::filesystem::path> envelopes;
  for (const auto& entry : std::filesystem::directory_iterator(state_dir + "/mail"))
    if (entry.path().extension() == ".json") envelopes.push_back(entry.path());
  // Directory order is unspecified; sorting by path gives a repeatable result.
  std::sort(envelopes.begin(), envelopes.end());
  for (const auto& path : envelopes) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto json = commands::parse_json_strict(text.str());
    // An envelope that does not parse, such as one read while half written, is skipped.
    if (!json) continue;
    CapturedMessage message;
    message.eml = path;
    message.eml.replace_extension(".eml");
    message.listener = json->value("listener", "");
    message.mail_from = json->value("mailFrom", "");
    for (const auto& rcpt : (*json)["rcptTos"]) message.rcpt_tos.push_back(rcpt.get<std::string>());
    if (std::find(message.rcpt_tos.begin(), message.rcpt_tos.end(), recipient) != message.rcpt_tos.end())
      found.push_back(std::move(message));
  }
  return found;
}

std::string unique_address(std::string_view prefix) {
  // The counter separates calls within one process, the pid separates processes running side by
  // side.
  static std::atomic<int> counter{0};
  return std::string(prefix) + "-" + std::to_string(++counter) + "-" + std::to_string(getpid()) + "@example.test";
}

}  // namespace velmora::mail::testing
