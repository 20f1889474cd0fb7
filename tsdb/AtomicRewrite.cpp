#include "tsdb/AtomicRewrite.h"

#include "app/AppPaths.h"
#include "tsdb/DataError.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvix::tsdb {
namespace {

AtomicRewrite::StageHook& stageHook()
{
    static AtomicRewrite::StageHook hook;
    return hook;
}

void callHook(AtomicRewrite::Stage stage, const fs::path& db)
{
    if (stageHook())
        stageHook()(stage, db);
}

QString qs(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Data only reaches the disk with fsync; a rename is only durable once the
// folder itself is synced.
void syncPath(const fs::path& path, bool directory = false)
{
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        throw DataError(QStringLiteral("Cannot open %1 to flush it: %2").arg(qs(path), QString::fromLocal8Bit(std::strerror(errno))));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && !directory)
        throw DataError(QStringLiteral("Cannot flush %1 to disk: %2").arg(qs(path), QString::fromLocal8Bit(std::strerror(err))));
}

void copyAndSync(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw DataError(QStringLiteral("Cannot copy %1 to %2: %3").arg(qs(from), qs(to), QString::fromStdString(ec.message())));
    syncPath(to);
}

fs::path withSuffix(const fs::path& p, const char* suffix)
{
    return fs::path(p.string() + suffix);
}

struct Member {
    fs::path db;
    fs::path px;           // primary index (keyed tables), may not exist yet
    bool keyed = false;
    bool hadPx = false;    // the original had a primary index file
    fs::path newDb, newPx;
    fs::path keptDb, keptPx;
    bool dbReplaced = false;
    bool pxReplaced = false;
    std::vector<px::Record> rows;
};

fs::path newKeepFolder()
{
    const QString base = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("kept-tables"));
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int n = 1;; ++n) {
        const QString folder = QDir(base).filePath(QStringLiteral("%1-%2").arg(stamp).arg(n));
        if (!QDir(folder).exists()) {
            if (!QDir().mkpath(folder))
                throw DataError(QStringLiteral("Cannot create the folder %1 for the copies of the original tables").arg(folder));
            return fs::path(folder.toStdString());
        }
    }
}

// Puts an original back from its kept copy: copy beside it, then rename, so
// the original name never holds a partial file.
void restore(const fs::path& kept, const fs::path& target)
{
    const fs::path temp = withSuffix(target, ".k4restore");
    copyAndSync(kept, temp);
    fs::rename(temp, target);
}

void removeQuietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

void AtomicRewrite::setStageHook(StageHook hook)
{
    stageHook() = std::move(hook);
}

fs::path AtomicRewrite::primaryIndexOf(const fs::path& db)
{
    const std::string stem = db.stem().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(db.parent_path(), ec)) {
        const fs::path name = entry.path().filename();
        if (QString::fromStdString(name.stem().string()).compare(QString::fromStdString(stem), Qt::CaseInsensitive) == 0
            && QString::fromStdString(name.extension().string()).compare(QStringLiteral(".px"), Qt::CaseInsensitive) == 0)
            return entry.path();
    }
    const bool upper = db.extension() == ".DB";
    return db.parent_path() / (stem + (upper ? ".PX" : ".px"));
}

void AtomicRewrite::replaceTables(std::vector<Table> tables)
{
    std::vector<Member> members;
    members.reserve(tables.size());
    try {
        for (auto& t : tables) {
            Member m;
            m.db = t.db;
            m.rows = std::move(t.rows);
            px::checkRewritable(m.db);
            // A file the user may not write stays so, though renaming over it would work.
            if (::access(m.db.c_str(), W_OK) != 0)
                throw DataError(QStringLiteral("%1 is read-only; the table was not changed").arg(qs(m.db)));
            const px::TableInfo info = px::TableReader::open(m.db)->info();
            m.keyed = info.keyed;
            if (m.keyed)
                px::sortIntoKeyOrder(info, m.rows);
            m.px = primaryIndexOf(m.db);
            m.hadPx = fs::exists(m.px);
            m.newDb = withSuffix(m.db, ".k4new");
            m.newPx = withSuffix(m.px, ".k4new");
            members.push_back(std::move(m));
        }
    } catch (const px::ParadoxError& e) {
        throw DataError(QString::fromStdString(e.what()));
    }

    const fs::path keepFolder = newKeepFolder();
    auto cleanUp = [&] {
        for (auto& m : members) {
            removeQuietly(m.newDb);
            removeQuietly(m.newPx);
        }
    };
    try {
        int n = 0;
        for (auto& m : members) {
            // Two tables of one folder may share a name in different letter cases.
            const std::string prefix = std::to_string(++n) + "-";
            m.keptDb = keepFolder / (prefix + m.db.filename().string());
            copyAndSync(m.db, m.keptDb);
            if (m.hadPx) {
                m.keptPx = keepFolder / (prefix + m.px.filename().string());
                copyAndSync(m.px, m.keptPx);
            }
        }
        for (auto& m : members) {
            removeQuietly(m.newDb);
            removeQuietly(m.newPx);
            px::rewriteTable(m.db, m.rows, {m.newDb, m.keyed ? m.newPx : fs::path()});
            // The test system's own rights on its files stay as they were.
            fs::permissions(m.newDb, fs::status(m.db).permissions());
            if (m.keyed && m.hadPx)
                fs::permissions(m.newPx, fs::status(m.px).permissions());
            syncPath(m.newDb);
            if (m.keyed)
                syncPath(m.newPx);
            if (px::readAllRecords(m.newDb) != m.rows)
                throw DataError(QStringLiteral("The new %1 did not read back as written; the table was not changed").arg(qs(m.db)));
        }
        callHook(Stage::Written, members.front().db);
        for (auto& m : members) {
            callHook(Stage::BeforeRename, m.db);
            fs::rename(m.newDb, m.db);
            m.dbReplaced = true;
            if (m.keyed) {
                fs::rename(m.newPx, m.px);
                m.pxReplaced = true;
            }
            callHook(Stage::Renamed, m.db);
        }
        for (auto& m : members)
            syncPath(m.db.parent_path(), true);
    } catch (const std::exception& e) {
        QString description = QString::fromStdString(e.what());
        if (const auto* d = dynamic_cast<const DataError*>(&e))
            description = d->description();
        cleanUp();
        QStringList lost;
        for (auto& m : members) {
            try {
                if (m.dbReplaced)
                    restore(m.keptDb, m.db);
                if (m.pxReplaced) {
                    if (m.hadPx)
                        restore(m.keptPx, m.px);
                    else
                        removeQuietly(m.px);
                }
            } catch (const std::exception&) {
                lost << qs(m.db);
            }
        }
        if (!lost.isEmpty())
            description += QStringLiteral("\nThese tables could not be restored: %1. Copies of the originals are in %2")
                               .arg(lost.join(QStringLiteral(", ")), qs(keepFolder));
        throw DataError(description);
    }
}

}  // namespace korvix::tsdb
