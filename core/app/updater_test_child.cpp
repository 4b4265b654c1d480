// A separate process that checks for and installs an update, so that a test can kill it in the
// middle of an installation. Arguments: the endpoint template, the public key (Base64 of the key
// file) and the executable to replace. Exit status 0 after an installation, 1 when it failed.
// With the one argument "--replace-self-and-print-path" it replaces its own file instead and prints
// the path running_executable_path() then gives.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <string_view>

#include "core/app/updater.h"
#include "core/app/updater_install.h"
#include "core/platform/machine_arch.h"

int main(int argc, char** argv) {
  using namespace velmora::app;
  if (argc == 2 && std::string_view(argv[1]) == "--replace-self-and-print-path") {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::ofstream(self.string() + ".new") << "replacement";
    std::filesystem::rename(self.string() + ".new", self);
    std::printf("%s\n", running_executable_path().c_str());
    return 0;
  }
  if (argc != 4) return 2;
  UpdaterSettings settings;
  settings.endpoints = {argv[1]};
  settings.public_key = argv[2];
  settings.current_version = "0.1.4";
  settings.arch = velmora::platform::machine_arch();
  settings.executable = argv[3];
  settings.allow_plain_http = true;
  auto updater = Updater::create(settings);
  if (!updater) return 2;
  auto found = (*updater)->check();
  if (!found || !*found) return 3;
  auto installed = (*updater)->download_and_install({});
  if (!installed) std::fprintf(stderr, "%s\n", installed.error().c_str());
  return installed ? 0 : 1;
}
