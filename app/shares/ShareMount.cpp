#include "app/shares/ShareMount.h"

#include "app/shares/MountFailureText.h"

#include "app/EventPump.h"
#include "app/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvix::ShareMount {
namespace {

// How long a call waits for GIO to answer a cancel after its deadline.
constexpr qint64 kCancelGraceMs = 2000;
constexpr std::chrono::milliseconds kUnmountDeadline{10000};

// One asynchronous GIO call, waited for on its own GLib context. The call
// state lives on the heap: when GIO never answers, the state and the
// context are left to it rather than freed under its feet.
struct PendingCall {
    GMainContext* context = g_main_context_new();
    GCancellable* cancellable = g_cancellable_new();
    bool done = false;
    GError* error = nullptr;
    int passwordAsks = 0;
    QByteArray user, domain, password;
};

gboolean keepTicking(gpointer)
{
    return G_SOURCE_CONTINUE;
}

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
        if (end == WaitEnd::Answered) {
            if (clock.elapsed() > deadlineMs)
                end = WaitEnd::TimedOut;
            else if (cancelRequested && cancelRequested())
                end = WaitEnd::Cancelled;
            if (end != WaitEnd::Answered) {
                g_cancellable_cancel(call.cancellable);
                clock.restart();
            }
        } else if (clock.elapsed() > kCancelGraceMs) {
            g_source_destroy(tick);
            g_source_unref(tick);
            return WaitEnd::Abandoned;
        }
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    return end;
}

void finish(PendingCall* call)
{
    if (call->error)
        g_error_free(call->error);
    g_object_unref(call->cancellable);
    g_main_context_unref(call->context);
    call->password.fill('\0');
    delete call;
}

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
    if (call->password.isEmpty() && (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED))
        g_mount_operation_set_anonymous(operation, TRUE);
    else
        g_mount_operation_set_password(operation, call->password.constData());
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

void onAskQuestion(GMountOperation* operation, const char*, const char**, gpointer)
{
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void onMounted(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &call->error);
    call->done = true;
}

void onUnmounted(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<PendingCall*>(data);
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &call->error);
    call->done = true;
}

QString seconds(qint64 ms)
{
    return QString::number((ms + 999) / 1000);
}

// How long a share that was mounted already may take to answer: it needs
// no time to settle, so one whose station went down is refused soon.
constexpr qint64 kMountedShareBudgetMs = 3000;

MountedHook& mountedHook()
{
    static MountedHook hook;
    return hook;
}

}  // namespace

void setMountedHook(MountedHook hook)
{
    mountedHook() = std::move(hook);
}

bool answersReads(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // An entry that is not there (a link whose target is gone, a file
        // removed meanwhile) says nothing about the share; an I/O error does.
        struct stat info;
        if (::fstatat(::dirfd(dir), name, &info, 0) != 0 && errno != ENOENT) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

Readiness waitUntilReadable(const QString& folder, std::chrono::milliseconds budget,
                            const std::function<bool()>& cancelRequested)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (answersReads(folder))
            return Readiness::Readable;
        if (clock.elapsed() > budget.count())
            return Readiness::Unreadable;
        pumpEvents();
        if (cancelRequested && cancelRequested())
            return Readiness::Cancelled;
        QThread::msleep(50);
    }
}

namespace {

}  // namespace

Credentials credentialsFor(const QString& password)
{
    Credentials credentials;
    credentials.user = Settings::get(QStringLiteral("ShareUser"), QString::fromLocal8Bit(g_get_user_name()));
    credentials.domain = Settings::get(QStringLiteral("ShareDomain"), QStringLiteral("WORKGROUP"));
    credentials.password = password;
    return credentials;
}

Result mount(const SharePath& share, const Credentials& credentials, std::chrono::milliseconds deadline,
             const std::function<bool()>& cancelRequested)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    auto* call = new PendingCall;
    call->user = credentials.user.toUtf8();
    call->domain = credentials.domain.toUtf8();
    call->password = credentials.password.toUtf8();

    const QByteArray uri = share.uri().toUtf8();
    g_main_context_push_thread_default(call->context);
    GFile* file = g_file_new_for_uri(uri.constData());
    GMountOperation* operation = g_mount_operation_new();
    g_signal_connect(operation, "ask-password", G_CALLBACK(onAskPassword), call);
    g_signal_connect(operation, "ask-question", G_CALLBACK(onAskQuestion), call);
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, operation, call->cancellable, onMounted, call);
    const WaitEnd end = waitFor(*call, deadline.count(), cancelRequested);
    g_main_context_pop_thread_default(call->context);

    if (end == WaitEnd::Abandoned) {
        // GIO still holds the call; its state stays with it.
        result.error = QStringLiteral("the station did not answer within %1 seconds").arg(seconds(deadline.count()));
        return result;
    }
    bool mountedAlready = false;
    if (end == WaitEnd::TimedOut) {
        result.error = QStringLiteral("the station did not answer within %1 seconds").arg(seconds(deadline.count()));
    } else if (end == WaitEnd::Cancelled) {
        result.error = QStringLiteral("connecting was cancelled");
    } else if (call->error && g_error_matches(call->error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        mountedAlready = true;
    } else if (call->passwordAsks > 1) {
        result.error = QStringLiteral("the station refused the user name or password");
    } else if (call->error) {
        result.error = MountFailureText(call->error, share);
    }
    g_signal_handlers_disconnect_by_data(operation, call);
    g_object_unref(operation);
    finish(call);

    if (result.ok()) {
        char* path = g_file_get_path(file);
        if (!path) {
            result.error = QStringLiteral("the share has no local folder (is gvfs-fuse installed and running?)");
        } else {
            result.folder = QString::fromLocal8Bit(path);
            g_free(path);
            result.mountedHere = !mountedAlready;
            if (result.mountedHere && mountedHook())
                mountedHook()();
            qint64 left = std::max<qint64>(deadline.count() - clock.elapsed(), 1000);
            if (mountedAlready)
                left = std::min(left, kMountedShareBudgetMs);
            const Readiness ready = waitUntilReadable(result.folder, std::chrono::milliseconds(left), cancelRequested);
            if (ready == Readiness::Cancelled)
                result.error = QStringLiteral("connecting was cancelled");
            else if (ready == Readiness::Unreadable)
                result.error = mountedAlready
                                   ? QStringLiteral("the share's folder %1 cannot be read: is the station switched on "
                                                    "and connected?")
                                         .arg(result.folder)
                                   : QStringLiteral("the share's folder %1 cannot be read").arg(result.folder);
            // A mount of ours that does not answer is not left behind.
            if (!result.ok() && result.mountedHere)
                unmount(share.uri(), kUnmountDeadline);
        }
    }
    g_object_unref(file);
    return result;
}

QString unmount(const QString& uri, std::chrono::milliseconds deadline)
{
    auto* call = new PendingCall;
    g_main_context_push_thread_default(call->context);
    GFile* file = g_file_new_for_uri(uri.toUtf8().constData());
    GMount* mounted = g_file_find_enclosing_mount(file, nullptr, nullptr);
    QString error;
    if (mounted) {
        GMountOperation* operation = g_mount_operation_new();
        g_signal_connect(operation, "ask-question", G_CALLBACK(onAskQuestion), call);
        g_mount_unmount_with_operation(mounted, G_MOUNT_UNMOUNT_FORCE, operation, call->cancellable, onUnmounted,
                                       call);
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

}  // namespace korvix::ShareMount
