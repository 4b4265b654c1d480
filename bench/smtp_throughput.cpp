// Throughput of the stored-password SMTP send (the path of every campaign message): N small
// messages, at most K in flight as the campaign engine sends them, to one loopback server.
//   smtp_throughput --port P [--host H] [--messages N] [--parallel K] [--no-login]
// With a login (the default) each message runs send_saved_smtp_test_email's body: the cached
// transport, composition and the pooled send. --no-login is for servers that cannot log anyone in
// (Postfix's smtp-sink answers AUTH with 250, not 235): one shared transport without a login,
// and per message the same composition and pooled send.
// Prints one line: "velmora-smtp messages=N seconds=S rate=R failures=F".
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/mail/smtp_commands.h"
#include "core/commands/worker_pool.h"
#include "core/mail/message_composer.h"
#include "core/mail/smtp_password_store.h"
#include "core/mail/smtp_transport.h"
#include "core/platform/memory_credential_store.h"

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0, messages = 1000, parallel = 10;
  bool login = true;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--no-login")) login = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--no-login")) {
      --i;
      continue;
    }
    if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--host")) host = argv[i + 1];
    else if (!std::strcmp(argv[i], "--messages")) messages = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--parallel")) parallel = std::atoi(argv[i + 1]);
  }
  if (port <= 0 || port > 65535 || messages <= 0 || parallel <= 0) {
    std::fprintf(stderr, "usage: smtp_throughput --port P [--host H] [--messages N] [--parallel K]\n");
    return 2;
  }

  using namespace velmora;
  platform::set_default_credential_store(std::make_shared<platform::MemoryCredentialStore>());
  const std::string account = "bench@velmora.test";
  if (auto saved = mail::save_smtp_password(account, "bench-password"); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  mail::SmtpTestEmailInput input;
  input.configuration.host = host;
  input.configuration.port = static_cast<std::uint16_t>(port);
  input.configuration.username = account;
  input.configuration.security = mail::SmtpSecurity::none;
  input.fields.from_name = "Velmora Bench";
  input.fields.from_email = account;
  input.fields.to_name = "Recipient";
  input.fields.to_email = "recipient@example.test";
  input.fields.subject = "Benchmark message";
  input.fields.plain_text = "A small message of a throughput benchmark.\nSecond line.\n";
  input.fields.html = "<p>A small message of a throughput benchmark.</p>";

  std::shared_ptr<mail::SmtpTransport> shared;
  if (!login) {
    mail::SmtpConfiguration open = input.configuration;
    open.username.clear();
    auto built = mail::build_smtp_transport(open);
    if (!built) {
      std::fprintf(stderr, "%s\n", built.error().c_str());
      return 1;
    }
    shared = *built;
  }
  auto send_one = [&]() -> std::expected<void, std::string> {
    if (login) {
      auto result = mail::send_saved_smtp_test_email(account, input);
      if (!result) return std::unexpected(result.error());
      return {};
    }
    auto message = mail::build_test_message(input);
    if (!message) return std::unexpected(message.error());
    auto reply = shared->send(*message);
    if (!reply) return std::unexpected(reply.error());
    return {};
  };

  // The commands' own worker pool runs the sends, as it does for the interface layer's sends: at
  // most K in flight, and a new one starts as soon as one ends (a window, not waves of K that each
  // wait for their slowest send).
  commands::WorkerPool pool;
  std::mutex mutex;
  std::condition_variable ended;
  int in_flight = 0, failures = 0;
  std::string first_error;
  const auto start = std::chrono::steady_clock::now();
  for (int started = 0; started < messages; ++started) {
    {
      std::unique_lock lock(mutex);
      ended.wait(lock, [&] { return in_flight < parallel; });
      ++in_flight;
    }
    pool.submit([&] {
      auto result = send_one();
      std::lock_guard lock(mutex);
      if (!result) {
        ++failures;
        if (first_error.empty()) first_error = result.error();
      }
      --in_flight;
      ended.notify_one();
    });
  }
  {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return in_flight == 0; });
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("velmora-smtp messages=%d seconds=%.3f rate=%.1f failures=%d\n", messages, seconds, messages / seconds,
              failures);
  if (!first_error.empty()) std::fprintf(stderr, "first failure: %s\n", first_error.c_str());
  return failures == 0 ? 0 : 1;
}
