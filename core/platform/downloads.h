#pragma once
// Where the page's exports land: the user's download folder (the XDG download directory, or
// ~/Downloads when none is configured — never the bare home folder), under a name that overwrites
// nothing. Every download ends with one page event on the "downloads" channel naming the file and
// its folder, so the page can say where it went:
//   {"channel":"downloads","type":"finished","fileName":…,"folder":…,"path":…}
//   {"channel":"downloads","type":"failed","fileName":…,"folder":…,"message":…}

#include <string>

#include "core/platform/updater_operations.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::platform {

// The folder downloads go to, created when missing.
std::string download_folder();

// A path in folder for the suggested name that names no existing file: "name (1).ext" and so on.
// Any directory part of the suggestion is dropped.
std::string unique_download_path(const std::string& folder, const std::string& suggested);

// Sends every download of context to the download folder and reports its end through sink.
void install_downloads(WebKitWebContext* context, PageEventSink sink);

}  // namespace velmora::platform
