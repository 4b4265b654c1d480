/*
 * Builds serialised keys and small SQLite files by hand, then runs the key ordering and the
 * compaction over them. The key helpers feed both halves: the first tests compare the byte strings
 * directly, and the fixture stores them as record keys in a database under a temporary folder. The
 * map stored_ carries the expectation: make() fills it, keep_only() trims it together with the
 * table, and read_all() looks up the keys left in it, so the calls must come in that order. A
 * connection knows the "IDBKEY" collation only once it is registered there, which is why the
 * fixture's connections come from open().
 */
#include "core/platform/web_database_compaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Keys serialised as the web view stores them.
void put_little_endian(std::string& out, std::uint64_t value, int bytes) {
  // The lowest byte goes first and bits beyond `bytes` are dropped: 0x0102 in two bytes gives 02
  // 01.
  for (int index = 0; index < bytes; ++index) out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}
void put_string(std::string& out, std::u16string_view text) {
  out.push_back(static_cast<char>(0x60));
  // The length counts UTF-16 units, not bytes or characters: u"abc" writes 3 and then six bytes,
  // while U+1F600 counts as two units.
  put_little_endian(out, text.size(), 4);
  for (char16_t unit : text) put_little_endian(out, unit, 2);
}
// A date has the same eight-byte layout as a number, so passing 0x40 as the type is enough to make
// one.
void put_number(std::string& out, double value, int type = 0x20) {
  out.push_back(static_cast<char>(type));
  put_little_endian(out, std::bit_cast<std::uint64_t>(value), 8);
}
std::string string_key(std::u16string_view text) {
  // The version byte. It is built by count because a "\0" literal would be read as an empty C
  // string.
  std::string out(1, '\0');
  put_string(out, text);
  return out;
}
std::string number_key(double value, int type = 0x20) {
  std::string out(1, '\0');
  put_number(out, value, type);
  return out;
}
std::string binary_key(std::string_view bytes) {
  std::string out(1, '\0');
  out.push_back(static_cast<char>(0x80));
  put_little_endian(out, bytes.size(), 8);
  out += bytes;
  return out;
}
// The key of chunk `number` of a campaign's report.
std::string chunk_key(int number) {
  // Digits are ASCII, so each char widens to one UTF-16 unit unchanged. As text, chunk 10 sorts
  // before chunk 2.
  const std::string digits = std::to_string(number);
  return string_key(u"velmora-delivery-reports/c1/" + std::u16string(digits.begin(), digits.end()));
}
std::string array_key(const std::vector<std::string>& items) {
  std::string out(1, '\0');
  out.push_back(static_cast<char>(0xA0));
  put_little_endian(out, items.size(), 8);
  // Only the outermost key carries a version byte, so the one at the front of each item is cut
  // off. Items must therefore be whole serialised keys, not empty strings.
  for (const auto& item : items) out += item.substr(1);
  return out;
}

int order_of(const std::string& a, const std::string& b) {
  // The comparison clears ok but does not set it, so it has to start as true.
  bool ok = true;
  int order = compare_web_database_keys(a, b, ok);
  EXPECT_TRUE(ok);
  return order;
}

TEST(WebDatabaseKeys, OrderAsTheWebViewSortsThem) {
  // Each key sorts before the next.
  const std::vector<std::string> ascending = {
      number_key(-5),
      number_key(2),
      number_key(10),
      number_key(1, 0x40),
      string_key(u""),
      string_key(u"velmora-delivery-reports/c1"),
      string_key(u"velmora-delivery-reports/c1/0"),
      string_key(u"velmora-delivery-reports/c1/10"),
      string_key(u"velmora-delivery-reports/c1/2"),
      string_key(u"velmora-delivery-reports:kept-aside:2025"),
      string_key(u"\uFFFD"),
      string_key(u"\U0001F600"),  // a code point above U+FFFF sorts after U+FFFD
      binary_key(""),
      binary_key(std::string("\x00\x01", 2)),
      binary_key("\x02"),
      array_key({}),
      array_key({number_key(1)}),
      array_key({number_key(1), string_key(u"a")}),
      array_key({string_key(u"a")}),
  };
  // Every pair is tried in both directions, not just neighbours, so the order must be consistent
  // over the whole list. The type byte outranks the value: the number 10 sorts before the date 1.
  // For the emoji, its first unit 0xD83D is ranked as 0xF83D, above 0xFFFD, which is ranked as
  // 0xF7FD.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    EXPECT_EQ(order_of(ascending[i], ascending[i]), 0) << i;
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_LT(order_of(ascending[i], ascending[j]), 0) << i << " " << j;
      EXPECT_GT(order_of(ascending[j], ascending[i]), 0) << j << " " << i;
    }
  }
}

TEST(WebDatabaseKeys, DamagedKeysAreToldApart) {
  const std::string good = string_key(u"abc");
  // In turn: a string one byte short of its length, a wrong version byte, an unknown type byte, a
  // byte left over after a complete key, and nothing at all. The leftover byte is noticed because
  // the keys are equal up to there and must then both be at their end.
  for (const std::string& damaged : {good.substr(0, good.size() - 1), std::string("\x01") + good.substr(1),
                                     std::string("\0\x61", 2), good + "x", std::string()}) {
    bool ok = true;
    compare_web_database_keys(good, damaged, ok);
    EXPECT_FALSE(ok);
  }
}

// ---- database files of the web view's layout -------------------------------------------------------

int collate_as_web_view(void*, int length_a, const void* a, int length_b, const void* b) {
  // The flag is dropped here: an unreadable key still gets a fallback order, so SQLite has an
  // answer in any case.
  bool ok = true;
  return compare_web_database_keys(std::string_view(static_cast<const char*>(a), length_a),
                                   std::string_view(static_cast<const char*>(b), length_b), ok);
}
int collate_reversed(void* context, int length_a, const void* a, int length_b, const void* b) {
  // Gives an index that is consistent in itself but runs opposite to the module's order.
  return -collate_as_web_view(context, length_a, a, length_b, b);
}

using Collation = int (*)(void*, int, const void*, int, const void*);

class WebDatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("velmora-compaction-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    // The search starts at databases/indexeddb and goes down recursively, looking for the file
    // name IndexedDB.sqlite3; the folders between are only depth.
    fs::create_directories(folder_ / "databases" / "indexeddb" / "v1" / "velmora_app_0" / "ABC");
    file_ = folder_ / "databases" / "indexeddb" / "v1" / "velmora_app_0" / "ABC" / "IndexedDB.sqlite3";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Creates the file if it is missing. The caller closes the connection.
  sqlite3* open(Collation collation = collate_as_web_view) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_create_collation(db, "IDBKEY", SQLITE_UTF8, nullptr, collation);
    return db;
  }
  static void run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  // A database as the web view makes it, with `count` records of `size` bytes under string keys.
  void make(int count, std::size_t size, Collation collation = collate_as_web_view) {
    sqlite3* db = open(collation);
    run(db, "PRAGMA journal_mode=WAL");
    // The compaction accepts a file only if both RecordsIndex and IndexRecordsIndex exist and no
    // other explicitly created index does, apart from IndexRecordsRecordIndex. The index SQLite
    // makes for the UNIQUE column of IDBDatabaseInfo has no SQL text, so it does not count.
    run(db,
        "CREATE TABLE Records (objectStoreID INTEGER NOT NULL ON CONFLICT FAIL, key TEXT COLLATE IDBKEY NOT NULL ON "
        "CONFLICT FAIL, value NOT NULL ON CONFLICT FAIL, recordID INTEGER PRIMARY KEY);"
        "CREATE UNIQUE INDEX RecordsIndex ON Records (objectStoreID, key);"
        "CREATE TABLE IndexRecords (indexID INTEGER NOT NULL ON CONFLICT FAIL, objectStoreID INTEGER NOT NULL ON "
        "CONFLICT FAIL, key TEXT COLLATE IDBKEY NOT NULL ON CONFLICT FAIL, value TEXT COLLATE IDBKEY NOT NULL ON "
        "CONFLICT FAIL, objectStoreRecordID INTEGER NOT NULL ON CONFLICT FAIL);"
        "CREATE INDEX IndexRecordsIndex ON IndexRecords (indexID, key, value);"
        "CREATE INDEX IndexRecordsRecordIndex ON IndexRecords (objectStoreID, objectStoreRecordID);"
        "CREATE TABLE IDBDatabaseInfo (key TEXT NOT NULL ON CONFLICT FAIL UNIQUE ON CONFLICT REPLACE, value TEXT NOT "
        "NULL ON CONFLICT FAIL);");
    run(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Records (objectStoreID, key, value) VALUES (1, ?, ?)", -1, &insert, nullptr);
    // A fixed seed gives the same contents on each run.
    std::mt19937 random(7);
    for (int index = 0; index < count; ++index) {
      // Chunk numbers as text, so that the key order differs from the insertion order.
      std::string key = chunk_key(index);
      std::string value(size, '\0');
      for (auto& byte : value) byte = static_cast<char>(random());
      // Bound as text because SQLite applies a collation to text, not to blobs; the explicit
      // length is needed since the keys contain zero bytes.
      sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
      stored_[key] = value;
    }
    sqlite3_finalize(insert);
    // The two keys are the strings "a" and "b" (version 00, type 60, length 1, one unit). The row
    // gives the check of IndexRecordsIndex something to read.
    run(db, "INSERT INTO IndexRecords VALUES (1, 1, X'0060010000006100', X'0060010000006200', 1)");
    run(db, "COMMIT");
    sqlite3_close(db);
  }

  // Deletes every record but the first `keep`, as the web view deletes them.
  void keep_only(int keep) {
    sqlite3* db = open();
    run(db, "PRAGMA journal_mode=WAL");
    // recordID is assigned from 1 in insertion order, so chunk n has recordID n + 1 and keeping 40
    // leaves chunks 0 to 39.
    run(db, "DELETE FROM Records WHERE recordID > " + std::to_string(keep));
    sqlite3_close(db);
    std::map<std::string, std::string> kept;
    for (int number = 0; number < keep; ++number) kept[chunk_key(number)] = stored_[chunk_key(number)];
    stored_ = kept;
  }

  std::map<std::string, std::string> read_all() {
    sqlite3* db = open();
    std::map<std::string, std::string> rows;
    sqlite3_stmt* select = nullptr;
    // INDEXED BY forces the lookup through the rebuilt index, so a record it cannot find is
    // missing from the result.
    sqlite3_prepare_v2(db, "SELECT key, value FROM Records INDEXED BY RecordsIndex WHERE objectStoreID = 1 AND key = ?",
                       -1, &select, nullptr);
    for (const auto& [key, value] : stored_) {
      sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(select) == SQLITE_ROW)
        rows[key] = std::string(static_cast<const char*>(sqlite3_column_blob(select, 1)), sqlite3_column_bytes(select, 1));
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    // Also checks the index order, which needs the collation on this connection; a sound file
    // yields the single row "ok".
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &select, nullptr);
    EXPECT_EQ(sqlite3_step(select), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), "ok");
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
  }

  std::string file_bytes() {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
  fs::path file_;
  std::map<std::string, std::string> stored_;
};

TEST_F(WebDatabaseFile, GivesBackTheRoomOfDeletedRecordsAndKeepsTheOthersByteForByte) {
  // 400 records of 20,000 bytes make about 8 MB. Dropping 360 frees about 7.2 MB and leaves 0.8
  // MB; the bounds below allow for page overhead.
  make(400, 20000);
  keep_only(40);
  const auto before = fs::file_size(file_);
  ASSERT_GT(before, 7'000'000u);

  auto outcomes = compact_web_databases(folder_);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].compacted) << outcomes[0].note;
  EXPECT_GT(outcomes[0].free_bytes, 6'000'000u);
  EXPECT_LT(fs::file_size(file_), 1'100'000u);
  EXPECT_FALSE(fs::exists(file_.string() + "-wal") && fs::file_size(file_.string() + "-wal") > 0);
  const auto rows = read_all();
  EXPECT_EQ(rows.size(), 40u);
  EXPECT_TRUE(rows == stored_);
}

TEST_F(WebDatabaseFile, LeavesAloneWhatItShouldNotOrCannotCompact) {
  struct Case {
    const char* name;
    Collation built_with;
    int keep;
    bool locked;
    const char* note;
  };
  // Keeping 390 frees only about 10 × 20,000 = 200,000 bytes, under the 1 MiB minimum. The other
  // two cases free enough to get past that check and stop at a later one.
  for (const Case& each : {Case{"little free room", collate_as_web_view, 390, false, "little free room"},
                           Case{"keys in an order it does not reproduce", collate_reversed, 40, false, "not in the order"},
                           Case{"a file another process is writing", collate_as_web_view, 40, true, "VACUUM failed"}}) {
    SCOPED_TRACE(each.name);
    // The cases share one test, so the folder is made afresh for each; SetUp does not clear
    // stored_.
    TearDown();
    SetUp();
    stored_.clear();
    make(400, 20000, each.built_with);
    if (each.built_with == collate_as_web_view) keep_only(each.keep);
    else {
      // The delete has to find its entries in the index, so it needs the collation the index was
      // built with; keep_only() would use the other one.
      sqlite3* db = open(collate_reversed);
      run(db, "DELETE FROM Records WHERE recordID > 40");
      sqlite3_close(db);
    }
    // Every page in the file, the log folded in.
    sqlite3* db = open(each.built_with);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    const std::string before = file_bytes();
    sqlite3* writer = nullptr;
    if (each.locked) {
      writer = open();
      // Takes the write lock. With a write-ahead log readers are not blocked, so the order checks
      // still pass and VACUUM is the step that fails, at once, as no busy timeout is set.
      run(writer, "BEGIN IMMEDIATE");
    }
    auto outcome = compact_web_database(file_);
    if (writer) {
      run(writer, "ROLLBACK");
      sqlite3_close(writer);
    }
    EXPECT_FALSE(outcome.compacted);
    EXPECT_NE(outcome.note.find(each.note), std::string::npos) << outcome.note;
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(WebDatabaseFile, AFolderWithoutDatabasesIsNoFault) {
  // The base folder itself remains; only the part the search starts from is gone.
  fs::remove_all(folder_ / "databases");
  EXPECT_TRUE(compact_web_databases(folder_).empty());
}

}  // namespace
}  // namespace velmora::platform
