#pragma once
// Test peers of the updater: a loopback HTTP update server with scripted answers, minisign keys
// made by the minisign tool itself, and temporary directories.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::app::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// What the server answers on one path.
struct ServedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::string extra_headers;                // whole header lines, each ending in "\r\n"
  bool announce_length = true;              // send Content-Length (otherwise the end of the body is the close)
  std::optional<std::size_t> cut_after;     // send only this many body bytes
  bool hold_after_cut = false;              // then keep the connection open instead of closing it
  std::size_t chunk = 8192;                 // body bytes per write
  std::chrono::milliseconds chunk_delay{0}; // pause between writes
};

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Paths are matched without their query; an unknown path answers 404.
  void answer(const std::string& path, ServedAnswer answer);
  std::string origin() const;  // "http://127.0.0.1:PORT"
  std::vector<std::string> requested_paths() const;
  // Waits until at least `bytes` body bytes were sent on path.
  bool wait_for_sent(const std::string& path, std::size_t bytes, std::chrono::milliseconds timeout);

 private:
  void accept_loop();
  void handle(int client);

  int listener_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, ServedAnswer> answers_;
  std::map<std::string, std::size_t> sent_;
  std::vector<std::string> requested_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A minisign key pair made with `minisign -G` (no password) in a directory of its own.
class MinisignKeys {
 public:
  MinisignKeys();
  // The public-key file written as Base64, as the application configuration holds it.
  std::string public_key_base64() const;
  std::string public_key_file() const;
  // Signs file with `minisign -S` (prehashed) or `minisign -S -l` (legacy); the signature file's text.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "velmora update") const;

 private:
  TempDir dir_;
};

// The trusted comment a release signs a package with: minisign's own fields, then the version and
// the target ("linux-" and this machine's architecture unless given).
std::string package_comment(const std::string& version, const std::string& target = "");

}  // namespace velmora::app::testing
