/*
 * Hooks WebKit's download signals so that a download is saved under a free name and its end
 * reported once. install_downloads listens on the context, and on_download_started gives each new
 * download a DownloadState that its three handlers share. The destination handler fills in folder,
 * path and name, the failure handler the error, and the finish handler builds the event from them.
 */
#include "core/platform/downloads.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace velmora::platform {

namespace {

// An empty error means success. A download that fails before its destination is decided still has
// an empty name and folder.
struct DownloadState {
  PageEventSink sink;
  std::string file_name;
  std::string folder;
  std::string path;
  std::string error;
};

std::string string_or_empty(const char* text) { return text ? text : ""; }

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->folder = download_folder();
  state->path = unique_download_path(state->folder, string_or_empty(suggested));
  state->file_name = std::filesystem::path(state->path).filename().string();
  webkit_download_set_destination(download, state->path.c_str());
  // TRUE ends the signal's emission, so no later handler picks another destination.
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  static_cast<DownloadState*>(data)->error = error && error->message ? error->message : "The download failed.";
}

// "finished" follows "failed" too; the one event goes out here.
void on_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->sink) return;
  commands::OrderedJson event{{"channel", "downloads"},
                              {"type", state->error.empty() ? "finished" : "failed"},
                              {"fileName", state->file_name},
                              {"folder", state->folder}};
  if (state->error.empty())
    event["path"] = state->path;
  else
    event["message"] = state->error;
  state->sink(event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // The state holds its own copy of the sink, so it does not depend on the one the context's
  // connection keeps.
  auto* state = new DownloadState{*static_cast<PageEventSink*>(data), {}, {}, {}, {}};
  // The download owns the state and deletes it when it is finalized, which keeps the pointer valid
  // for the handlers below.
  g_object_set_data_full(G_OBJECT(download), "velmora-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace

std::string download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path folder = configured && *configured ? std::filesystem::path(configured)
                                                           : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ignored;
  // The path is returned even when the folder could not be created.
  std::filesystem::create_directories(folder, ignored);
  return folder.string();
}

std::string unique_download_path(const std::string& folder, const std::string& suggested) {
  std::filesystem::path name = std::filesystem::path(suggested).filename();
  // "exports/" has no file name, and "." or ".." would name a folder.
  if (name.empty() || name == "." || name == "..") name = "download";
  const std::filesystem::path base(folder);
  auto candidate = base / name;
  std::error_code ignored;
  // With "a.tar.gz" taken, the stem "a.tar" and the extension ".gz" give "a.tar (1).gz", then
  // "a.tar (2).gz".
  for (int i = 1; std::filesystem::exists(candidate, ignored); ++i)
    candidate = base / (name.stem().string() + " (" + std::to_string(i) + ")" + name.extension().string());
  return candidate.string();
}

void install_downloads(WebKitWebContext* context, PageEventSink sink) {
  // The connection owns this copy and deletes it when the handler is disconnected, at the latest
  // with the context.
  auto* kept = new PageEventSink(std::move(sink));
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), kept,
                        [](gpointer p, GClosure*) { delete static_cast<PageEventSink*>(p); }, GConnectFlags(0));
}

}  // namespace velmora::platform
