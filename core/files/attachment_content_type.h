#pragma once
// The MIME type of an attachment, chosen by its file name's extension.

#include <string>
#include <string_view>

namespace velmora::files {

// `file_name` is the last path component as raw bytes. The extension is the part after the last
// dot, compared with ASCII letters lower-cased; a name without one (no dot, or only a leading dot
// as in ".profile"), or whose extension is not valid UTF-8, gets "application/octet-stream".
std::string content_type_for_file_name(std::string_view file_name);

}  // namespace velmora::files
