#pragma once
// Gives back the room the web view's IndexedDB databases no longer use. The web view keeps each
// database in an SQLite file whose freed pages are reused but never returned to the file system
// (the files are made without auto-vacuum, and the web view never vacuums them). So a deleted
// campaign's records would hold their room for good. Before the web view opens them, at start,
// a file with enough free pages is compacted with VACUUM.
//
// VACUUM rebuilds the indexes, which order the keys with the web view's own collation "IDBKEY"
// (its serialised IndexedDB keys). This module supplies that ordering and, before it touches a
// file, checks it against the order the file's indexes were built in: a file whose keys it cannot
// read or whose order it does not reproduce exactly is left alone. VACUUM runs in one transaction,
// so a compaction that fails (a full disk, a file locked by another process) leaves the file as
// it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

struct WebDatabaseCompaction {
  std::filesystem::path file;
  bool compacted = false;
  std::uint64_t bytes_before = 0;  // the file and its write-ahead log
  std::uint64_t bytes_after = 0;
  std::uint64_t free_bytes = 0;    // free pages found before compacting
  std::string note;                // why a file was left alone, or what failed
};

// A file is compacted when it has at least kCompactFreeBytes free, or at least `min_free_bytes`
// free making up a fifth of the file or more: a few pages freed by the saves of a running
// campaign are reused anyway, and compacting a large file for them would slow the start.
inline constexpr std::uint64_t kCompactFreeBytes = 4 * 1024 * 1024;
inline constexpr std::uint64_t kCompactMinFreeBytes = 1024 * 1024;

// Compacts every IndexedDB file under `data_dir` (the web view's base data folder) that has enough
// free pages (above). Never throws; one entry per file found.
std::vector<WebDatabaseCompaction> compact_web_databases(const std::filesystem::path& data_dir,
                                                         std::uint64_t min_free_bytes = kCompactMinFreeBytes);

// The same for one database file.
WebDatabaseCompaction compact_web_database(const std::filesystem::path& file,
                                           std::uint64_t min_free_bytes = kCompactMinFreeBytes);

// The order of two serialised IndexedDB keys as the web view sorts them: negative, zero or
// positive. `ok` is cleared when either cannot be read as a key.
int compare_web_database_keys(std::string_view a, std::string_view b, bool& ok);

}  // namespace velmora::platform
