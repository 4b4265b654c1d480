#include "core/signin/provider_fake_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/mail/provider_http_client.h"
#include "core/platform/unique_fd.h"

namespace velmora::signin::testing {

using platform::UniqueFd;

namespace {

namespace fs = std::filesystem;

// Each of these gets a mapping of its port 443 to the local peer. A provider host that tests begin
// to use must be added here, or it gets no mapping.
constexpr const char* kHosts[] = {
    "accounts.google.com",  "oauth2.googleapis.com", "openidconnect.googleapis.com", "gmail.googleapis.com",
    "login.microsoftonline.com", "graph.microsoft.com",  "accounts.zoho.com",  "accounts.zoho.eu",
    "accounts.zoho.in",     "accounts.zoho.com.au",  "accounts.zoho.jp",   "accounts.zohocloud.ca",
    "mail.zoho.com",        "mail.zoho.eu",          "mail.zoho.in",       "mail.zoho.com.au",
    "mail.zoho.jp",         "mail.zohocloud.ca",
};

struct Peer {
  fs::path directory;
  int port = 0;
};

// One peer for the whole program. A port of 0 means not started, and an empty directory means
// there is nothing to stop.
Peer& peer() {
  static Peer instance;
  return instance;
}

std::string script() { return std::string(VELMORA_SOURCE_DIR) + "/tests/peers/provider-peer.sh"; }

// Built on the first control call and then shared. If building throws, the static stays unset and
// the next call tries again.
std::shared_ptr<mail::HttpClient> control_client() {
  static std::shared_ptr<mail::HttpClient> client = [] {
    auto built = mail::HttpClient::create(mail::signin_client_settings());
    if (!built) throw std::runtime_error(built.error());
    return *built;
  }();
  return client;
}

std::string control_url(std::string_view path) {
  return "https://127.0.0.1:" + std::to_string(peer().port) + std::string(path);
}

// Throws on a transport error or any status but 200, so a broken control channel cannot pass for
// an empty answer. The body is sent with POST only.
commands::Json control(const std::string& method, std::string_view path, const std::string& body = "") {
  mail::HttpRequest request;
  request.method = method;
  request.url = control_url(path);
  if (method == "POST") {
    request.body = body;
    request.header("Content-Type", "application/json");
  }
  auto answer = control_client()->send(request);
  if (!answer) throw std::runtime_error("fake provider control failed: " + answer.error().text);
  if (answer->status != 200) throw std::runtime_error("fake provider control answered " + std::to_string(answer->status));
  return commands::Json::parse(answer->body);
}

fs::path executable_directory() {
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::temp_directory_path() : exe.parent_path();
}

// Gives 0 when the file cannot be read or has no such line, which start_peer treats as a failure.
// The prefix is 19 characters long, so "PROVIDER_FAKE_PORT=8443" yields 8443.
int read_port(const fs::path& ports_file) {
  std::ifstream in(ports_file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PROVIDER_FAKE_PORT=", 0) == 0) return std::stoi(line.substr(19));
  return 0;
}

// Accepts the standard and the URL alphabet alike: 'A' is 0, 'a' is 26, '0' is 52, and '+' and '-'
// are both 62. Other characters give -1.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Started on first use, so that the tests of plain logic in the same program do not wait for it.
void start_peer() {
  if (peer().port > 0) return;
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/velmora-provider-fake.XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("could not make a directory for the fake provider");
  peer().directory = made;
  const fs::path tls = executable_directory() / "provider-fake-tls";
  const std::string command = "VELMORA_PEER_TLS_DIR='" + tls.string() + "' '" + script() + "' start '" +
                              peer().directory.string() + "' " + std::to_string(::getpid());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("could not start the fake provider: " + command);
  const int port = read_port(peer().directory / "ports.env");
  if (port <= 0) throw std::runtime_error("the fake provider wrote no port");

  std::string mappings;
  for (const char* host : kHosts) {
    if (!mappings.empty()) mappings += ',';
    mappings += std::string(host) + ":443:127.0.0.1:" + std::to_string(port);
  }
  ::setenv("VELMORA_TEST_CONNECT_TO", mappings.c_str(), 1);
  ::setenv("VELMORA_TEST_CA_FILE", (tls / "ca.crt").c_str(), 1);
  // Set last, as the mark of a completed start: a throw above leaves it at 0, and the next call
  // does not mistake the peer for running.
  peer().port = port;
}

}  // namespace

void ProviderFakeEnvironment::SetUp() {}

// Tests the directory and not the port, so a peer that started but wrote no readable port is still
// told to stop.
void ProviderFakeEnvironment::TearDown() {
  if (peer().directory.empty()) return;
  const std::string command = "'" + script() + "' stop '" + peer().directory.string() + "'";
  (void)std::system(command.c_str());
  std::error_code ignored;
  fs::remove_all(peer().directory, ignored);
}

// Every test program that links this file gets the fake provider.
[[maybe_unused]] ::testing::Environment* const kProviderFake =
    ::testing::AddGlobalTestEnvironment(new ProviderFakeEnvironment);

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Has to come before queue or requests in a program: the control address is built from the port,
// which is 0 until the peer has started.
void ProviderFake::reset() {
  start_peer();
  control("POST", "/__control/reset");
}

void ProviderFake::queue(const commands::Json& answer) { control("POST", "/__control/queue", answer.dump()); }

std::vector<RecordedRequest> ProviderFake::requests() {
  std::vector<RecordedRequest> out;
  const commands::Json records = control("GET", "/__control/requests");
  for (const auto& item : records.at("requests")) {
    RecordedRequest request;
    request.method = item.at("method").get<std::string>();
    request.host = item.at("host").get<std::string>();
    request.path = item.at("path").get<std::string>();
    request.query = item.at("query").get<std::string>();
    for (const auto& [name, value] : item.at("headers").items()) request.headers[name] = value.get<std::string>();
    // The body travels as base64 because a JSON string could not carry arbitrary bytes unchanged.
    request.body = base64_decode(item.at("body_base64").get<std::string>());
    request.peer_port = item.at("peer_port").get<int>();
    out.push_back(std::move(request));
  }
  return out;
}

// An empty path matches every request to the host. Moving the records out is fine, since
// requests() builds a new list for each call.
std::vector<RecordedRequest> ProviderFake::requests_to(std::string_view host, std::string_view path) {
  std::vector<RecordedRequest> out;
  for (auto& request : requests())
    if (request.host == host && (path.empty() || request.path == path)) out.push_back(std::move(request));
  return out;
}

ScriptedBrowser::ScriptedBrowser(Rewrite rewrite, bool follow) : rewrite_(std::move(rewrite)), follow_(follow) {}

// The threads use this object's members, so they must be joined before those are destroyed.
ScriptedBrowser::~ScriptedBrowser() { finish(); }

// The returned function holds this object's address, so the browser must outlive it. It returns at
// once and leaves the redirect to a thread, which lets the caller go on to wait for that redirect.
// Without follow_ the address is only recorded.
BrowserOpener ScriptedBrowser::opener() {
  return [this](const std::string& url) -> std::expected<void, std::string> {
    std::lock_guard lock(mutex_);
    url_ = url;
    if (follow_) threads_.emplace_back([this, url] { run(url); });
    return {};
  };
}

// Call this before reading the response or the failure, which the threads set as they end. A
// second call finds an empty list and does nothing.
void ScriptedBrowser::finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it: run locks the same mutex to store its
    // result, so joining while holding it would deadlock.
    threads.swap(threads_);
  }
  for (auto& thread : threads)
    if (thread.joinable()) thread.join();
}

std::string ScriptedBrowser::authorization_url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

std::string ScriptedBrowser::loopback_response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

std::string ScriptedBrowser::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ScriptedBrowser::run(std::string url) {
  auto fail = [this](std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  };
  auto client = mail::HttpClient::create(mail::signin_client_settings());
  if (!client) return fail(client.error());
  auto answer = (*client)->send(mail::HttpRequest::get(url));
  if (!answer) return fail("authorization request failed: " + answer.error().text);
  const auto location = answer->header("location");
  if (answer->status != 302 || !location) return fail("the provider did not redirect: " + answer->body_text());

  // "http://127.0.0.1:PORT/?..." or "http://localhost:PORT/?...": the listener is on 127.0.0.1.
  std::string_view rest(*location);
  for (std::string_view prefix : {"http://127.0.0.1:", "http://localhost:"})
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
  const auto slash = rest.find_first_of("/?");
  const int port = std::stoi(std::string(rest.substr(0, slash)));
  std::string target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (target.front() == '?') target = "/" + target;
  // Lets a test alter the path and query just before they are sent; the port is already fixed by
  // then.
  if (rewrite_) target = rewrite_(target);

  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail("could not reach the loopback listener");
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUser-Agent: ScriptedBrowser\r\nAccept: text/html\r\n\r\n";
  if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return fail("could not send the redirect");
  // Limits each wait for data to ten seconds, so a listener that neither answers nor closes cannot
  // block the join in finish for good.
  timeval timeout{10, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
    // Zero means the listener closed, a negative value an error or the timeout; either way what
    // has arrived so far is kept as the response.
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  std::lock_guard lock(mutex_);
  response_ = std::move(received);
}

CredentialStoreScope::CredentialStoreScope()
    : previous_(platform::default_credential_store()), store_(std::make_shared<platform::MemoryCredentialStore>()) {
  // The earlier store was taken in the initialiser list, before this call replaces it. Scopes may
  // nest as long as they end in the reverse order.
  platform::set_default_credential_store(store_);
}

CredentialStoreScope::~CredentialStoreScope() { platform::set_default_credential_store(previous_); }

EnvironmentScope::EnvironmentScope(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
  for (const auto& [name, value] : values) {
    // getenv points into the environment, which the setenv below may change, so the value is
    // copied first. A variable that was unset is saved as nullopt, distinct from an empty one.
    const char* previous = std::getenv(name);
    saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
}

EnvironmentScope::~EnvironmentScope() {
  // Goes backwards so that a name listed twice ends with its first value: with A at 1, setting 2
  // and then 3 saves 1 and 2, and undoing restores 2, then 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Waits until no other holder has the lock, across processes as well. The lock belongs to this one
// opening of the file, so a second instance on the same thread would wait for ever.
ZohoPortLock::ZohoPortLock() {
  fd_ = ::open("/tmp/velmora-test-zoho-port-53682.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

ZohoPortLock::~ZohoPortLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

// Gathers six bits per character and emits a byte whenever eight are ready. For "TWE=", T and W
// give 12 bits: 'M' goes out and 4 remain; E makes 10: 'a' goes out, and the 2 left over are
// dropped.
std::string base64_decode(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value_of(c);
    if (v < 0) continue;  // padding and line breaks
    // Bits already emitted drift upwards and fall off the unsigned value, which is well defined;
    // the mask below keeps them out of the next byte.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

commands::Json json_body(const RecordedRequest& request) { return commands::Json::parse(request.body); }

}  // namespace velmora::signin::testing
