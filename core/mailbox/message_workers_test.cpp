/*
 * Runs MessageWorkers with small lambdas as rules and checks event order, an empty run, the byte
 * limit, a throwing rule and destruction without finish(). A thread count of 0 makes add() run the
 * rule on the calling thread, so the loops that include it cover that path too.
 */
#include "core/mailbox/message_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::mailbox {
namespace {

// Later messages finish first (the first ones sleep longest), and only some give an event.
TEST(messageWorkers, EventsComeBackInTheOrderTheMessagesWereHandedOver) {
  for (unsigned threads : {0u, 1u, 2u, 4u}) {
    MessageWorkers<std::string> workers(
        [](std::uint32_t uid, std::string_view raw) -> std::optional<std::string> {
          // uid 1 sleeps 1560 microseconds and uid 40 not at all; the subtraction is unsigned, so
          // a uid above 40 would wrap to a huge sleep.
          std::this_thread::sleep_for(std::chrono::microseconds(40 * (40 - uid)));
          if (uid % 3 == 0) return std::nullopt;
          return std::to_string(uid) + ":" + std::string(raw);
        },
        threads);
    std::vector<std::string> expected;
    for (std::uint32_t uid = 1; uid <= 40; ++uid) {
      workers.add(uid, "m" + std::to_string(uid));
      if (uid % 3 != 0) expected.push_back(std::to_string(uid) + ":m" + std::to_string(uid));
    }
    EXPECT_EQ(workers.finish(), expected) << threads << " threads";
  }
}

TEST(messageWorkers, NothingHandedOverGivesNoEvents) {
  MessageWorkers<int> workers([](std::uint32_t, std::string_view) -> std::optional<int> { return 1; });
  EXPECT_TRUE(workers.finish().empty());
}

TEST(messageWorkers, TheReaderWaitsWhileTooManyBytesAreQueuedUnread) {
  std::atomic<std::size_t> queued{0};
  std::atomic<std::size_t> most{0};
  MessageWorkers<int> workers(
      [&](std::uint32_t, std::string_view raw) -> std::optional<int> {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Runs before the worker gives the bytes back to the queue's own count, so this counter
        // exceeds that one by at most the message in add(): three of 1000 fill the limit, the
        // fourth waits, 4000.
        queued -= raw.size();
        return static_cast<int>(raw.size());
      },
      2, 3000);
  for (std::uint32_t uid = 1; uid <= 30; ++uid) {
    const std::size_t now = queued += 1000;
    // Only this thread writes most, so a separate compare and store is enough.
    if (now > most) most = now;
    workers.add(uid, std::string(1000, 'x'));
  }
  EXPECT_EQ(workers.finish().size(), 30u);
  // At most the limit is queued, plus the message being handed over while the queue was full.
  EXPECT_LE(most.load(), 4000u);
}

TEST(messageWorkers, AFailureOfTheRuleIsRaisedByFinish) {
  for (unsigned threads : {0u, 2u}) {
    MessageWorkers<int> workers(
        [](std::uint32_t uid, std::string_view) -> std::optional<int> {
          if (uid == 5) throw std::runtime_error("rule failed");
          return static_cast<int>(uid);
        },
        threads);
    // add() does not throw after uid 5 fails: the exception is kept, and messages started after
    // that skip the rule.
    for (std::uint32_t uid = 1; uid <= 10; ++uid) workers.add(uid, "m");
    EXPECT_THROW(workers.finish(), std::runtime_error) << threads << " threads";
  }
}

TEST(messageWorkers, WorkNotCollectedIsDroppedWhenTheScanEndsEarly) {
  // Declared outside the block because the worker still uses it until the destructor has joined.
  std::atomic<int> read{0};
  {
    MessageWorkers<int> workers(
        [&](std::uint32_t uid, std::string_view) -> std::optional<int> {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          ++read;
          return static_cast<int>(uid);
        },
        1);
    for (std::uint32_t uid = 1; uid <= 50; ++uid) workers.add(uid, "m");
  }  // no finish(): a FETCH that failed
  // One thread would need at least 250 ms for all 50; the destructor lets it finish only the
  // message in hand.
  EXPECT_LT(read.load(), 50);
}

}  // namespace
}  // namespace velmora::mailbox
