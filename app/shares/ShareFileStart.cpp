/*
 * Reads the first bytes and the total size of a file through GIO in the calling thread, with no
 * state kept between calls. A missing file gives nullopt, while other failures of the open, the
 * read or the size query throw through fail.
 */
#include "app/shares/ShareFileStart.h"

#include <QFile>
#include <gio/gio.h>
#include <memory>
#include <stdexcept>

namespace korvix {

namespace {

struct Unref {
    // Never called with null, since unique_ptr leaves its deleter out then.
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

[[noreturn]] void fail(const QString& path, GError* error)
{
    // Copied into the text before the error that owns the message is freed.
    const QString text = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(error->message));
    g_error_free(error);
    throw std::runtime_error(text.toStdString());
}

}  // namespace

std::optional<ShareFileStart> ReadShareFileStart(const QString& path, qint64 bytes)
{
    const Owned<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    GError* error = nullptr;
    // Opening is the lookup: a file that is not there answers NOT_FOUND.
    const Owned<GFileInputStream> stream(g_file_read(file.get(), nullptr, &error));
    if (!stream) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
            g_error_free(error);
            return std::nullopt;
        }
        fail(path, error);
    }
    ShareFileStart start;
    // Sized for the full request, then cut to the count read: 512 bytes asked of a 40-byte file
    // leave 40.
    start.bytes.resize(bytes);
    gsize read = 0;
    if (!g_input_stream_read_all(G_INPUT_STREAM(stream.get()), start.bytes.data(), gsize(bytes), &read, nullptr,
                                 &error))
        fail(path, error);
    start.bytes.truncate(qsizetype(read));
    const Owned<GFileInfo> info(
        g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error));
    if (!info)
        fail(path, error);
    start.size = g_file_info_get_size(info.get());
    // A close that fails loses nothing: the bytes are read.
    g_input_stream_close(G_INPUT_STREAM(stream.get()), nullptr, nullptr);
    return start;
}

}  // namespace korvix
