/*
 * Collects what a GMime writer produces into a string, up to a byte limit, by standing in as a
 * stream that can only be written to. write_capped builds the stream, lends it a local result and
 * runs the caller's writer, whose output reaches capped_write through the table filled at class
 * init. Passing the limit makes the write fail on purpose; the cut flag tells that failure from a
 * real one.
 */
#include "core/mailbox/capped_stream.h"

#include <gmime/gmime.h>

#include <algorithm>

#include "core/mailbox/gobject_ref.h"
#include "core/mailbox/parsed_message.h"

namespace velmora::mailbox {

namespace {

// The stream itself: a plain GObject whose fields GLib zeroes; `out` points into the caller's
// result for as long as the stream is written to.
struct VelmoraCappedStream {
  // Has to stay the first field: capped() casts a GMimeStream pointer straight to this struct.
  GMimeStream parent;
  CappedBytes* out;
  std::size_t limit;
};

struct VelmoraCappedStreamClass {
  GMimeStreamClass parent_class;
};

G_DEFINE_TYPE(VelmoraCappedStream, velmora_capped_stream, GMIME_TYPE_STREAM)

VelmoraCappedStream* capped(GMimeStream* stream) { return reinterpret_cast<VelmoraCappedStream*>(stream); }

ssize_t capped_write(GMimeStream* stream, const char* buf, size_t len) {
  VelmoraCappedStream* self = capped(stream);
  std::string& bytes = self->out->bytes;
  // Cannot wrap below zero, since no append takes more than the room left. With limit 10 and 8
  // bytes held, a write of 5 keeps 2 and returns -1, while a write of exactly 2 succeeds and
  // leaves `cut` false.
  const std::size_t room = self->limit - bytes.size();
  bytes.append(buf, std::min(len, room));
  stream->position += static_cast<gint64>(std::min(len, room));
  if (len <= room) return static_cast<ssize_t>(len);
  // Refusing the rest ends the writer's work at once: what is past the limit is never decoded.
  self->out->cut = true;
  return -1;
}

ssize_t capped_read(GMimeStream*, char*, size_t) { return -1; }
int capped_flush(GMimeStream*) { return 0; }
int capped_close(GMimeStream*) { return 0; }
gboolean capped_eos(GMimeStream*) { return FALSE; }
int capped_reset(GMimeStream*) { return -1; }
gint64 capped_seek(GMimeStream*, gint64, GMimeSeekWhence) { return -1; }
gint64 capped_tell(GMimeStream* stream) { return stream->position; }
gint64 capped_length(GMimeStream*) { return -1; }
GMimeStream* capped_substream(GMimeStream*, gint64, gint64) { return nullptr; }

void velmora_capped_stream_class_init(VelmoraCappedStreamClass* klass) {
  GMimeStreamClass* stream = GMIME_STREAM_CLASS(klass);
  stream->read = capped_read;
  stream->write = capped_write;
  stream->flush = capped_flush;
  stream->close = capped_close;
  stream->eos = capped_eos;
  stream->reset = capped_reset;
  stream->seek = capped_seek;
  stream->tell = capped_tell;
  stream->length = capped_length;
  stream->substream = capped_substream;
}

void velmora_capped_stream_init(VelmoraCappedStream*) {}

}  // namespace

std::optional<CappedBytes> write_capped(std::size_t limit, const std::function<long(_GMimeStream*)>& write) {
  ensure_gmime_initialised();
  CappedBytes out;
  GObjectRef<GMimeStream> stream(GMIME_STREAM(g_object_new(velmora_capped_stream_get_type(), nullptr)));
  g_mime_stream_construct(stream.get(), 0, -1);
  capped(stream.get())->out = &out;
  capped(stream.get())->limit = limit;
  const long written = write(stream.get());
  // `out` is a local, so the stream may be written to only while `write` runs.
  capped(stream.get())->out = nullptr;
  // A negative result alone proves nothing, because reaching the limit causes one too.
  if (written < 0 && !out.cut) return std::nullopt;
  return out;
}

}  // namespace velmora::mailbox
