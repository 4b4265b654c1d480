/*
 * Writes a message to a temporary file when needed, runs a Python script on it and parses the JSON
 * that the script prints.
 */
#include "core/mail/mime_inspection.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace velmora::mail::testing {

commands::Json summarize_mime_file(const std::filesystem::path& path) {
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/core/mail/testdata/mime_summary.py";
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  std::string output;
  std::array<char, 65536> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  // The output counts only when the script exits with status zero; otherwise partial output is
  // dropped and the result is null.
  if (pclose(pipe) != 0) return nullptr;
  auto json = commands::parse_json_strict(output);
  return json ? *json : commands::Json(nullptr);
}

commands::Json summarize_mime(const std::string& wire) {
  char name[] = "/tmp/velmora-mime.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  close(fd);
  {
    // The inner block closes the stream, which flushes the bytes to disk before the script opens
    // the file.
    std::ofstream out(name, std::ios::binary);
    out << wire;
  }
  auto summary = summarize_mime_file(name);
  std::filesystem::remove(name);
  return summary;
}

}  // namespace velmora::mail::testing
