/*
 * Mounts and unmounts shares and reads the first bytes of files through GIO, offered to callers as
 * a table of three function pointers. A mount or unmount makes a PendingCall, pushes its private
 * context as the thread default, starts one asynchronous operation and runs the context in waitFor
 * until the completion callback sets done. The callbacks and the starting function share nothing
 * but that PendingCall, so finish may free it only once GIO has answered. Reading a file start
 * takes no part in this: it blocks the calling thread and reports failure by exception, where the
 * other two return a text.
 */
#include "app/shares/GioShareService.h"

#include "app/shares/MountFailureText.h"

#include "app/EventPump.h"

#include <QElapsedTimer>
#include <QFile>

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

namespace korvix {
namespace {

// How long a call waits for GIO to answer a cancel after its deadline.
constexpr qint64 kCancelGraceMs = 2000;

// One asynchronous GIO call, waited for on its own GLib context. The call
// state lives on the heap: when GIO never answers, the state and the
// context are left to it rather than freed under its feet.
struct PendingCall {
    // A context of its own means that running it dispatches the sources of this call, not those of
    // the default main context.
    GMainContext* context = g_main_context_new();
    GCancellable* cancellable = g_cancellable_new();
    bool done = false;
    GError* error = nullptr;
    // 0 when GIO never asked, 1 when the credentials were handed over, 2 or more when they were
    // asked for again; gioMount reads it after the wait.
    int passwordAsks = 0;
    // UTF-8 copies, because onAskPassword gets at the credentials only through the call pointer.
    // An unmount leaves them empty.
    QByteArray user, domain, password;
};

gboolean keepTicking(gpointer)
{
    // The timer has no work of its own: firing is what ends the blocking iteration in waitFor, so
    // the source must stay attached.
    return G_SOURCE_CONTINUE;
}

// Answered means that GIO finished with no cancel sent. After TimedOut and Cancelled a cancel was
// sent and GIO still finished, so the call may be freed. After Abandoned the completion callback
// may yet run, so the call must stay alive.
enum class WaitEnd { Answered, TimedOut, Cancelled, Abandoned };

// Runs the call's context until it is done. Waking every 20 ms lets the
// window paint and take keys while GIO works.
WaitEnd waitFor(PendingCall& call, qint64 deadlineMs, const std::function<bool()>& cancelRequested)
{
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(tick, keepTicking, nullptr, nullptr);
    g_source_attach(tick, call.context);
    QElapsedTimer clock;
    clock.start();
    WaitEnd end = WaitEnd::Answered;
    while (!call.done) {
        g_main_context_iteration(call.context, TRUE);
        pumpEvents();
        // While end is still Answered no cancel has gone out. The deadline is tested first, so it
        // wins when both apply. The loop goes on after the cancel, because the callback still
        // writes into the call. With a deadline of 10000 ms the cancel goes out at the first check
        // past 10000, and Abandoned follows when more than another 2000 have passed.
        if (end == WaitEnd::Answered) {
            if (clock.elapsed() > deadlineMs)
                end = WaitEnd::TimedOut;
            else if (cancelRequested && cancelRequested())
                end = WaitEnd::Cancelled;
            if (end != WaitEnd::Answered) {
                g_cancellable_cancel(call.cancellable);
                // From here the clock measures the grace period, not the time since the start.
                clock.restart();
            }
        } else if (clock.elapsed() > kCancelGraceMs) {
            // Destroying detaches the tick from the context, which may live on after this return;
            // the unref drops the reference from its creation.
            g_source_destroy(tick);
            g_source_unref(tick);
            return WaitEnd::Abandoned;
        }
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    return end;
}

// Frees what a settled call owns. It must not run for an abandoned call, whose callback would then
// write to freed memory.
void finish(PendingCall* call)
{
    if (call->error)
        g_error_free(call->error);
    g_object_unref(call->cancellable);
    g_main_context_unref(call->context);
    // The bytes are overwritten while the call still owns them; after the delete they are out of
    // reach.
    call->password.fill('\0');
    delete call;
}

// Answers from the credentials in the call instead of showing a dialog. Counting the asks lets
// gioMount tell refused credentials from other failures, since the abort below comes back as a
// mere error.
void onAskPassword(GMountOperation* operation, const char*, const char*, const char*, GAskPasswordFlags flags,
                   gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    // A second ask means the first answer was refused: asking on would only
    // lock the account.
    if (++call->passwordAsks > 1) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    g_mount_operation_set_username(operation, call->user.constData());
    g_mount_operation_set_domain(operation, call->domain.constData());
    // An empty password becomes an anonymous login only where the server offers one; elsewhere the
    // empty password itself is sent.
    if (call->password.isEmpty() && (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED))
        g_mount_operation_set_anonymous(operation, TRUE);
    else
        g_mount_operation_set_password(operation, call->password.constData());
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    // The reply comes last, since it tells GIO that the values set above are ready to be used.
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// There is no dialog to show the choices in, so a question is declined at once rather than left
// open until the deadline.
void onAskQuestion(GMountOperation* operation, const char*, const char**, gpointer)
{
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void onMounted(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    // The returned success flag can be ignored: GIO sets the error exactly when the mount failed.
    // Setting done then ends the loop in waitFor.
    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &call->error);
    call->done = true;
}

void onUnmounted(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &call->error);
    call->done = true;
}

// Rounds up, so that a short deadline is not shown as 0: 1500 ms gives 2499 / 1000 = 2, and 10000
// ms gives 10.
QString seconds(qint64 ms)
{
    return QString::number((ms + 999) / 1000);
}

MountAnswer gioMount(const SharePath& share, const ShareMount::Credentials& credentials,
                     std::chrono::milliseconds deadline, const std::function<bool()>& cancelRequested)
{
    MountAnswer answer;
    auto* call = new PendingCall;
    call->user = credentials.user.toUtf8();
    call->domain = credentials.domain.toUtf8();
    call->password = credentials.password.toUtf8();

    const QByteArray uri = share.uri().toUtf8();
    // GIO delivers an asynchronous result to the context that was the thread default when the call
    // began. Without this push onMounted would go to a context that waitFor does not run, and the
    // wait would end in a timeout.
    g_main_context_push_thread_default(call->context);
    GFile* file = g_file_new_for_uri(uri.constData());
    GMountOperation* operation = g_mount_operation_new();
    g_signal_connect(operation, "ask-password", G_CALLBACK(onAskPassword), call);
    g_signal_connect(operation, "ask-question", G_CALLBACK(onAskQuestion), call);
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, operation, call->cancellable, onMounted, call);
    const WaitEnd end = waitFor(*call, deadline.count(), cancelRequested);
    g_main_context_pop_thread_default(call->context);

    // The early return also leaves the operation and its handlers in place, since they may still
    // be used with this call.
    if (end == WaitEnd::Abandoned) {
        // GIO still holds the call; its state stays with it.
        answer.error = QStringLiteral("the station did not answer within %1 seconds").arg(seconds(deadline.count()));
        return answer;
    }
    // Our own cancel makes GIO report an error too, so the reason for the wait's end is looked at
    // before call->error.
    if (end == WaitEnd::TimedOut) {
        answer.error = QStringLiteral("the station did not answer within %1 seconds").arg(seconds(deadline.count()));
    } else if (end == WaitEnd::Cancelled) {
        answer.error = QStringLiteral("connecting was cancelled");
    } else if (call->error && g_error_matches(call->error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        // Counts as success: the error stays empty and the folder is looked up below as for a new
        // mount.
        answer.mountedAlready = true;
    } else if (call->passwordAsks > 1) {
        answer.error = QStringLiteral("the station refused the user name or password");
    } else if (call->error) {
        answer.error = MountFailureText(call->error, share);
    }
    // The handlers carry the call as their data, so they go before finish frees it.
    g_signal_handlers_disconnect_by_data(operation, call);
    g_object_unref(operation);
    finish(call);

    if (answer.error.isEmpty()) {
        // Null when GIO knows no local path for the share, even though the mount itself succeeded.
        char* path = g_file_get_path(file);
        if (!path) {
            answer.error = QStringLiteral("the share has no local folder (is gvfs-fuse installed and running?)");
        } else {
            answer.folder = QString::fromLocal8Bit(path);
            g_free(path);
        }
    }
    g_object_unref(file);
    return answer;
}

// Returns an empty text on success and also when no mount is found for the URI, as there is then
// nothing to undo.
QString gioUnmount(const QString& uri, std::chrono::milliseconds deadline)
{
    auto* call = new PendingCall;
    g_main_context_push_thread_default(call->context);
    GFile* file = g_file_new_for_uri(uri.toUtf8().constData());
    GMount* mounted = g_file_find_enclosing_mount(file, nullptr, nullptr);
    QString error;
    if (mounted) {
        GMountOperation* operation = g_mount_operation_new();
        g_signal_connect(operation, "ask-question", G_CALLBACK(onAskQuestion), call);
        // FORCE lets the unmount go ahead while files on the share are still in use.
        g_mount_unmount_with_operation(mounted, G_MOUNT_UNMOUNT_FORCE, operation, call->cancellable, onUnmounted,
                                       call);
        // With an empty cancel function the wait cannot end as Cancelled, so the tests below leave
        // that case out.
        const WaitEnd end = waitFor(*call, deadline.count(), {});
        g_main_context_pop_thread_default(call->context);
        if (end == WaitEnd::Abandoned || end == WaitEnd::TimedOut)
            error = QStringLiteral("the share did not unmount within %1 seconds").arg(seconds(deadline.count()));
        else if (call->error)
            error = QString::fromUtf8(call->error->message);
        g_signal_handlers_disconnect_by_data(operation, call);
        g_object_unref(operation);
        g_object_unref(mounted);
        if (end != WaitEnd::Abandoned)
            finish(call);
    } else {
        g_main_context_pop_thread_default(call->context);
        finish(call);
    }
    g_object_unref(file);
    return error;
}

struct Unref {
    // unique_ptr skips its deleter for null, so a GIO call that failed can be put straight into an
    // Owned.
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// Takes over the error, which must not be null. The text is built first because the message dies
// with the error.
[[noreturn]] void fail(const QString& path, GError* error)
{
    const QString text = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(error->message));
    g_error_free(error);
    throw std::runtime_error(text.toStdString());
}

std::optional<ShareFileStart> gioReadFileStart(const QString& path, qint64 bytes)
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
    // The buffer is made at full size and cut to what arrived: asking for 4096 bytes of a 100-byte
    // file is no error, sets read to 100 and leaves 100 bytes.
    start.bytes.resize(bytes);
    gsize read = 0;
    if (!g_input_stream_read_all(G_INPUT_STREAM(stream.get()), start.bytes.data(), gsize(bytes), &read, nullptr,
                                 &error))
        fail(path, error);
    start.bytes.truncate(qsizetype(read));
    // Asked of the open stream, so the size belongs to the file just read and the path is not
    // looked up again.
    const Owned<GFileInfo> info(
        g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error));
    if (!info)
        fail(path, error);
    start.size = g_file_info_get_size(info.get());
    // A close that fails loses nothing: the bytes are read.
    g_input_stream_close(G_INPUT_STREAM(stream.get()), nullptr, nullptr);
    return start;
}

}  // namespace

const ShareService& GioShareService()
{
    // Static, so the reference handed out stays valid for as long as the program runs.
    static const ShareService kService = {&gioMount, &gioUnmount, &gioReadFileStart};
    return kService;
}

}  // namespace korvix
