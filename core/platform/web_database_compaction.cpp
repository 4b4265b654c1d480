#include "core/platform/web_database_compaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace velmora::platform {

namespace {

// A serialised key: a version byte 0x00, then the key. Each key is a type byte and its data:
// a number (0x20) or a date (0x40) as the eight little-endian bytes of a double, a string (0x60)
// as a 32-bit little-endian length and that many UTF-16 code units (little-endian), binary data
// (0x80) as a 64-bit length and the bytes, an array (0xA0) as a 64-bit length and its keys.
// Keys of different types order Number < Date < String < Binary < Array, which is the order of
// their type bytes.
enum : std::uint8_t { kNumber = 0x20, kDate = 0x40, kString = 0x60, kBinary = 0x80, kArray = 0xA0 };

class KeyReader {
 public:
  explicit KeyReader(std::string_view bytes) : bytes_(bytes) {}

  bool at_end() const { return position_ == bytes_.size(); }

  std::optional<std::uint8_t> byte() {
    if (position_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[position_++]);
  }

  template <typename T>
  std::optional<T> little_endian() {
    if (bytes_.size() - position_ < sizeof(T)) return std::nullopt;
    T value = 0;
    for (std::size_t index = 0; index < sizeof(T); ++index)
      value |= static_cast<T>(static_cast<std::uint8_t>(bytes_[position_ + index])) << (8 * index);
    position_ += sizeof(T);
    return value;
  }

  std::optional<std::string_view> take(std::uint64_t count) {
    if (bytes_.size() - position_ < count) return std::nullopt;
    auto part = bytes_.substr(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// UTF-16 code units in code point order: surrogates above every other unit.
std::uint32_t code_point_order(std::uint16_t unit) {
  if (unit >= 0xE000) return unit - 0x800;
  if (unit >= 0xD800) return unit + 0x2000;
  return unit;
}

int sign(auto difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Compares the next key of each reader; nullopt when either cannot be read.
std::optional<int> compare_keys(KeyReader& a, KeyReader& b, int depth = 0) {
  if (depth > 64) return std::nullopt;
  auto type_a = a.byte();
  auto type_b = b.byte();
  if (!type_a || !type_b) return std::nullopt;
  for (auto type : {*type_a, *type_b})
    if (type != kNumber && type != kDate && type != kString && type != kBinary && type != kArray) return std::nullopt;
  if (*type_a != *type_b) {
    // Both must still be readable for the comparison to count.
    return sign(static_cast<int>(*type_a) - static_cast<int>(*type_b));
  }
  switch (*type_a) {
    case kNumber:
    case kDate: {
      auto bits_a = a.little_endian<std::uint64_t>();
      auto bits_b = b.little_endian<std::uint64_t>();
      if (!bits_a || !bits_b) return std::nullopt;
      double value_a = std::bit_cast<double>(*bits_a);
      double value_b = std::bit_cast<double>(*bits_b);
      if (value_a == value_b) return 0;
      return value_a > value_b ? 1 : -1;
    }
    case kString: {
      auto length_a = a.little_endian<std::uint32_t>();
      auto length_b = b.little_endian<std::uint32_t>();
      if (!length_a || !length_b) return std::nullopt;
      auto units_a = a.take(std::uint64_t{*length_a} * 2);
      auto units_b = b.take(std::uint64_t{*length_b} * 2);
      if (!units_a || !units_b) return std::nullopt;
      std::size_t common = std::min(*length_a, *length_b);
      for (std::size_t index = 0; index < common; ++index) {
        auto unit = [](std::string_view units, std::size_t at) {
          return static_cast<std::uint16_t>(static_cast<std::uint8_t>(units[2 * at]) |
                                            (static_cast<std::uint8_t>(units[2 * at + 1]) << 8));
        };
        std::uint16_t unit_a = unit(*units_a, index);
        std::uint16_t unit_b = unit(*units_b, index);
        if (unit_a != unit_b) return sign(static_cast<std::int64_t>(code_point_order(unit_a)) - code_point_order(unit_b));
      }
      return sign(static_cast<std::int64_t>(*length_a) - static_cast<std::int64_t>(*length_b));
    }
    case kBinary: {
      auto size_a = a.little_endian<std::uint64_t>();
      auto size_b = b.little_endian<std::uint64_t>();
      if (!size_a || !size_b) return std::nullopt;
      auto data_a = a.take(*size_a);
      auto data_b = b.take(*size_b);
      if (!data_a || !data_b) return std::nullopt;
      std::size_t common = static_cast<std::size_t>(std::min(*size_a, *size_b));
      if (int order = common == 0 ? 0 : std::memcmp(data_a->data(), data_b->data(), common); order != 0) return sign(order);
      return sign(static_cast<std::int64_t>(*size_a) - static_cast<std::int64_t>(*size_b));
    }
    default: {
      auto size_a = a.little_endian<std::uint64_t>();
      auto size_b = b.little_endian<std::uint64_t>();
      if (!size_a || !size_b) return std::nullopt;
      std::uint64_t common = std::min(*size_a, *size_b);
      std::optional<int> order = 0;
      for (std::uint64_t index = 0; index < common; ++index) {
        order = compare_keys(a, b, depth + 1);
        if (!order || *order != 0) break;
      }
      if (!order) return std::nullopt;
      if (*order != 0) return order;  // the rest of the arrays is not read: the order is known
      return sign(static_cast<std::int64_t>(*size_a) - static_cast<std::int64_t>(*size_b));
    }
  }
}

// A whole serialised key read through (so that a damaged tail is noticed): the comparison of
// `a` and `b`, or nullopt.
std::optional<int> compare_serialised(std::string_view a, std::string_view b) {
  KeyReader reader_a(a);
  KeyReader reader_b(b);
  if (reader_a.byte() != 0x00 || reader_b.byte() != 0x00) return std::nullopt;
  auto order = compare_keys(reader_a, reader_b);
  if (!order) return std::nullopt;
  // Equal keys were read whole; unequal ones may stop early inside an array.
  if (*order == 0 && (!reader_a.at_end() || !reader_b.at_end())) return std::nullopt;
  return order;
}

// Whether `bytes` is one readable key: compared with itself, it must read to its end.
bool readable_key(std::string_view bytes) {
  auto order = compare_serialised(bytes, bytes);
  return order && *order == 0;
}

struct CollationState {
  bool failed = false;
};

int collate(void* context, int length_a, const void* a, int length_b, const void* b) {
  std::string_view bytes_a(static_cast<const char*>(a), static_cast<std::size_t>(length_a));
  std::string_view bytes_b(static_cast<const char*>(b), static_cast<std::size_t>(length_b));
  bool ok = true;
  int order = compare_web_database_keys(bytes_a, bytes_b, ok);
  if (!ok) static_cast<CollationState*>(context)->failed = true;
  return order;
}

std::uint64_t size_of(const std::filesystem::path& file) {
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

std::uint64_t bytes_on_disk(const std::filesystem::path& file) {
  auto wal = file;
  wal += "-wal";
  return size_of(file) + size_of(wal);
}

class Database {
 public:
  ~Database() {
    if (db_) sqlite3_close_v2(db_);
  }
  sqlite3* db_ = nullptr;
};

std::optional<std::int64_t> single_integer(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> value;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

std::string_view column_bytes(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  int length = sqlite3_column_bytes(statement, column);
  return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length)) : std::string_view();
}

// Walks an index in the order it is stored in and checks that this module's ordering gives the
// same order. `group_columns` leading integer columns group the rows; within a group the key
// columns that follow must ascend (strictly, for a unique index). Returns an empty text when they
// do, else what was wrong.
std::string check_stored_order(sqlite3* db, const char* sql, int group_columns, int key_columns, bool unique) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
    return std::string("could not read the stored order: ") + sqlite3_errmsg(db);
  std::vector<std::int64_t> previous_group;
  std::vector<std::string> previous_keys;
  bool first = true;
  std::string problem;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::int64_t> group;
    for (int column = 0; column < group_columns; ++column) group.push_back(sqlite3_column_int64(statement, column));
    std::vector<std::string> keys;
    for (int column = 0; column < key_columns; ++column) {
      auto bytes = column_bytes(statement, group_columns + column);
      if (!readable_key(bytes)) {
        problem = "a stored key is not one this compaction can order";
        break;
      }
      keys.emplace_back(bytes);
    }
    if (!problem.empty()) break;
    if (!first && group == previous_group) {
      int order = 0;
      for (int column = 0; column < key_columns && order == 0; ++column) {
        bool ok = true;
        order = compare_web_database_keys(previous_keys[column], keys[column], ok);
        if (!ok) order = 1;
      }
      if (order > 0 || (unique && order == 0)) {
        problem = "the stored keys are not in the order this compaction would give them";
        break;
      }
    }
    first = false;
    previous_group = std::move(group);
    previous_keys = std::move(keys);
  }
  if (problem.empty() && step != SQLITE_DONE && step != SQLITE_ROW)
    problem = std::string("could not read the stored order: ") + sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  return problem;
}

}  // namespace

int compare_web_database_keys(std::string_view a, std::string_view b, bool& ok) {
  if (auto order = compare_serialised(a, b)) return *order;
  ok = false;
  // Some total order still, so that SQLite is never handed an inconsistent one.
  if (int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())); order != 0) return sign(order);
  return sign(static_cast<std::int64_t>(a.size()) - static_cast<std::int64_t>(b.size()));
}

WebDatabaseCompaction compact_web_database(const std::filesystem::path& file, std::uint64_t min_free_bytes) {
  WebDatabaseCompaction outcome;
  outcome.file = file;
  outcome.bytes_before = bytes_on_disk(file);
  outcome.bytes_after = outcome.bytes_before;

  Database database;
  // Never creates a file; another process holding the file makes every step fail at once.
  if (sqlite3_open_v2(file.c_str(), &database.db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    outcome.note = std::string("could not open: ") + (database.db_ ? sqlite3_errmsg(database.db_) : "out of memory");
    return outcome;
  }
  sqlite3* db = database.db_;
  CollationState collation;
  if (sqlite3_create_collation_v2(db, "IDBKEY", SQLITE_UTF8, &collation, collate, nullptr) != SQLITE_OK) {
    outcome.note = std::string("could not register the key order: ") + sqlite3_errmsg(db);
    return outcome;
  }
  auto page_size = single_integer(db, "PRAGMA page_size");
  auto free_pages = single_integer(db, "PRAGMA freelist_count");
  if (!page_size || !free_pages) {
    outcome.note = std::string("could not read the file's pages: ") + sqlite3_errmsg(db);
    return outcome;
  }
  outcome.free_bytes = static_cast<std::uint64_t>(*page_size) * static_cast<std::uint64_t>(*free_pages);
  const std::uint64_t file_bytes = size_of(file);
  if (outcome.free_bytes < std::max(min_free_bytes, std::min(kCompactFreeBytes, file_bytes / 5))) {
    outcome.note = "little free room";
    return outcome;
  }
  auto encoding = single_integer(db, "SELECT count(*) FROM pragma_encoding WHERE encoding = 'UTF-8'");
  if (encoding != 1) {
    outcome.note = "not a UTF-8 database";
    return outcome;
  }
  // Only files of the web view's own layout, with the indexes whose order is checked below.
  auto indexes = single_integer(db,
      "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL AND name NOT IN "
      "('RecordsIndex', 'IndexRecordsIndex', 'IndexRecordsRecordIndex')");
  auto known = single_integer(db,
      "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN ('RecordsIndex', 'IndexRecordsIndex')");
  if (indexes != 0 || known != 2) {
    outcome.note = "not a database of the web view's layout";
    return outcome;
  }
  if (auto problem = check_stored_order(db,
          "SELECT objectStoreID, key FROM Records INDEXED BY RecordsIndex ORDER BY objectStoreID, key", 1, 1, true);
      !problem.empty()) {
    outcome.note = problem;
    return outcome;
  }
  if (auto problem = check_stored_order(db,
          "SELECT indexID, key, value FROM IndexRecords INDEXED BY IndexRecordsIndex ORDER BY indexID, key, value",
          1, 2, false);
      !problem.empty()) {
    outcome.note = problem;
    return outcome;
  }
  char* error = nullptr;
  if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, &error) != SQLITE_OK) {
    outcome.note = std::string("VACUUM failed, the file stays as it was: ") + (error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return outcome;
  }
  if (collation.failed) outcome.note = "compacted, with keys it could not read";
  // The log's pages go into the file now, so that the log can be emptied.
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_close_v2(database.db_);
  database.db_ = nullptr;
  outcome.compacted = true;
  outcome.bytes_after = bytes_on_disk(file);
  return outcome;
}

std::vector<WebDatabaseCompaction> compact_web_databases(const std::filesystem::path& data_dir,
                                                         std::uint64_t min_free_bytes) {
  std::vector<WebDatabaseCompaction> outcomes;
  std::error_code error;
  const auto root = data_dir / "databases" / "indexeddb";
  if (!std::filesystem::is_directory(root, error)) return outcomes;
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().filename() == "IndexedDB.sqlite3") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) outcomes.push_back(compact_web_database(file, min_free_bytes));
  return outcomes;
}

}  // namespace velmora::platform
