/*
 * Gives the updater tests real peers: an HTTP server on the loopback address, keys and signatures
 * from the minisign command, and directories that vanish with their objects. The server runs one
 * accepting thread and one thread per connection. These share the scripted answers, the request
 * log and the sent byte counts under one mutex, and a condition variable wakes tests waiting for
 * progress. A test scripts an answer before the client asks for that path, as a request takes
 * whatever is stored when it arrives.
 */
#include "core/app/updater_test_support.h"

#include "core/app/updater.h"
#include "core/platform/base64.h"
#include "core/platform/machine_arch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velmora::app::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-updater-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be a
  // modifiable string and holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have made the directory read-only, and its entries could not be removed then.
  // Errors go to a code that is dropped, because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string package_comment(const std::string& version, const std::string& target) {
  return "timestamp:1767225600\tfile:velmora\tversion:" + version + "\ttarget:" +
         (target.empty() ? "linux-" + platform::machine_arch() : target);
}

// ---- The update server ---------------------------------------------------------------------

UpdateServer::UpdateServer() {
  // This holds for the whole process and stays in force after the server is gone.
  std::signal(SIGPIPE, SIG_IGN);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays zero from the initialisation, which lets the system pick a free one;
  // getsockname below reads back which it was.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, so the thread finds the listener open and every member constructed.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. The acceptor is joined first, after which no thread adds to connections_ and
// the vector can be walked without the lock. The mutex is released before the joins because the
// threads need it to finish.
UpdateServer::~UpdateServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

void UpdateServer::answer(const std::string& path, ServedAnswer answer) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier answer for the path; a request already being served keeps its own copy.
  answers_[path] = std::move(answer);
}

std::string UpdateServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> UpdateServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

bool UpdateServer::wait_for_sent(const std::string& path, std::size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The count adds up over all requests for the path, so a second download starts from the first
  // one's total. A path not yet served counts as zero, and a timeout gives false.
  return changed_.wait_for(lock, timeout, [&] { return sent_[path] >= bytes; });
}

void UpdateServer::accept_loop() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    // Waiting at most 20 ms at a time lets the loop notice stopping_ soon, where a blocking accept
    // would hold up the destructor.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] {
      handle(client);
      ::close(client);
    });
  }
}

void UpdateServer::handle(int client) {
  std::string request;
  char buffer[4096];
  // The header may arrive in pieces, so reading goes on until the blank line that ends it. A
  // client that closes earlier gets no answer and is not logged.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path?query HTTP/1.1"
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so four characters from 4 give "/a?b", and
  // the path becomes "/a".
  std::string target = request.substr(first_space + 1, second_space - first_space - 1);
  const std::string path = target.substr(0, target.find('?'));

  ServedAnswer answer;
  {
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
    auto found = answers_.find(path);
    if (found == answers_.end()) {
      answer.status = 404;
      answer.body = "not found";
      answer.content_type = "text/plain";
    } else {
      // Copied under the lock, so that the slow sending below can run without it.
      answer = found->second;
    }
  }
  auto send_all = [&](const char* data, std::size_t length) {
    // send may take only part of the data, so the rest is offered again.
    while (length > 0) {
      const ssize_t n = ::send(client, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  };
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: " + answer.content_type +
                     "\r\n" + answer.extra_headers;
  // Announces the full body even when cut_after shortens it, which is how a test produces a
  // download that breaks off early.
  if (answer.announce_length) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!send_all(head.data(), head.size())) return;

  const std::size_t to_send = std::min(answer.body.size(), answer.cut_after.value_or(answer.body.size()));
  std::size_t sent = 0;
  while (sent < to_send) {
    // A body of 20000 bytes with the default chunk goes out as 8192, 8192 and 3616. The chunk size
    // must be above zero, or the loop would not advance.
    const std::size_t chunk = std::min(answer.chunk, to_send - sent);
    if (!send_all(answer.body.data() + sent, chunk)) return;
    sent += chunk;
    {
      std::lock_guard lock(mutex_);
      // Counts bytes handed to the socket, which the client may not have read yet.
      sent_[path] += chunk;
    }
    changed_.notify_all();
    if (answer.chunk_delay.count() > 0) std::this_thread::sleep_for(answer.chunk_delay);
  }
  if (answer.hold_after_cut) {
    std::unique_lock lock(mutex_);
    // Until the client hangs up or the server stops.
    while (!stopping_) {
      // Released while polling, so that other connections and the destructor can take the mutex.
      lock.unlock();
      pollfd peer{client, POLLIN | POLLRDHUP, 0};
      const int ready = ::poll(&peer, 1, 20);
      lock.lock();
      if (ready > 0) break;
    }
  }
  ::shutdown(client, SHUT_WR);
}

// ---- minisign keys ---------------------------------------------------------------------------

namespace {

void run(const std::string& command) {
  // The command goes through the shell, which handles the quotes and the redirection. A missing
  // tool also ends in a nonzero status and so throws.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

MinisignKeys::MinisignKeys() {
  run("minisign -G -W -p '" + (dir_.path() / "key.pub").string() + "' -s '" + (dir_.path() / "key.sec").string() +
      "' > /dev/null");
}

std::string MinisignKeys::public_key_file() const { return read_file(dir_.path() / "key.pub"); }

std::string MinisignKeys::public_key_base64() const { return platform::base64_encode(public_key_file()); }

std::string MinisignKeys::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const {
  const auto signature = file.string() + ".minisig";
  // The signature is written next to the signed file and stays there. The quotes keep a trusted
  // comment with blanks or tabs together as one argument.
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + (dir_.path() / "key.sec").string() + "' -m '" +
      file.string() + "' -x '" + signature + "' -t '" + trusted_comment + "' > /dev/null");
  return read_file(signature);
}

}  // namespace velmora::app::testing
