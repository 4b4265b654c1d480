#pragma once
// Owning handles of libcurl's objects: an easy handle, a parsed URL, a header list and a text
// curl allocated, each freed by its own curl function.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// One part of a parsed URL, or nothing when curl has none for it.
inline std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  CurlString owned(raw);
  return std::string(owned.get());
}

}  // namespace velmora::platform
