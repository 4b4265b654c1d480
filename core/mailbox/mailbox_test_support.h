#pragma once
// Shared by the mailbox tests: the fixture corpus served by tests/peers/imap-peer.sh.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::mailbox::testing {

inline std::filesystem::path corpus_dir() {
  return std::filesystem::path(VELMORA_SOURCE_DIR) / "core/mailbox/testdata/corpus";
}

struct CorpusMessage {
  std::string name;  // file name
  std::uint32_t uid; // its place in the corpus, which is its UID in the peer's INBOX
  std::string bytes;
};

// The corpus in file-name order, numbered from 1.
inline std::vector<CorpusMessage> load_corpus() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir()))
    if (entry.path().extension() == ".eml") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<CorpusMessage> out;
  std::uint32_t uid = 0;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out.push_back({path.filename().string(), ++uid, bytes.str()});
  }
  return out;
}

}  // namespace velmora::mailbox::testing
