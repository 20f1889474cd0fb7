#include "tsdb/AtomicRewrite.h"

#include "app/AppPaths.h"
#include "app/DescriptorWrite.h"
#include "app/DisplayText.h"
#include "tsdb/DataError.h"
#include "tsdb/ProcessTags.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/Sha256.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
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

// A path as messages show it.
QString shown(const fs::path& p)
{
    return escapedName(qs(p));
}

// ".<host>-<pid>", the suffix of this process's temporary files.
std::string ownSuffix()
{
    return "." + processTag();
}

// Data only reaches the disk with fsync; a rename is only durable once the
// folder itself is synced.
void syncPath(const fs::path& path, bool directory = false)
{
    const int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        throw DataError(QStringLiteral("Cannot open %1 to flush it: %2").arg(shown(path), QString::fromLocal8Bit(std::strerror(errno))));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && !directory)
        throw DataError(QStringLiteral("Cannot flush %1 to disk: %2").arg(shown(path), QString::fromLocal8Bit(std::strerror(err))));
}

void syncFolderQuietly(const fs::path& folder)
{
    try {
        syncPath(folder, true);
    } catch (const std::exception&) {
        // A folder that cannot be opened has nothing of ours to flush.
    }
}

// The rights and owner of a table file; a restored original gets them back,
// so the test system and other users keep their access.
struct FileAttributes {
    mode_t mode = 0644;
    uid_t uid = uid_t(-1);  // -1: keep whoever creates the file
    gid_t gid = gid_t(-1);
};

FileAttributes attributesOf(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// The owner goes first: a change of owner clears set-id bits. An owner that
// may not be given (not the administrator) stays ours.
void applyAttributes(int fd, const FileAttributes& a)
{
    if ((a.uid != uid_t(-1) || a.gid != gid_t(-1)) && ::fchown(fd, a.uid, a.gid) != 0) {
        // Not permitted: the file stays ours, with the rights below.
    }
    (void)::fchmod(fd, a.mode);
}

// The digest `hash` ends with. Without one (libcrypto failed, or could not
// be loaded) the rewrite stops: an empty hash in a journal would match any
// file that cannot be read either.
QByteArray checkedDigest(Sha256& hash, const fs::path& file)
{
    QByteArray digest = hash.hex();
    if (digest.isEmpty() && !hash.unavailable().isEmpty())
        throw DataError(QStringLiteral("Cannot compute the SHA-256 of %1: %2").arg(shown(file), hash.unavailable()));
    if (digest.isEmpty())
        throw DataError(QStringLiteral("Cannot compute the SHA-256 of %1").arg(shown(file)));
    return digest;
}

// Copies `from` to `to`, a name that must not exist yet: created exclusively
// and never through a link planted there, so nothing outside is written.
// The copy gets `attributes` and reaches the disk; on any failure it is
// removed and the message names the cause ("No space left on device").
// Returns the SHA-256 of the bytes copied, hashed on the way.
QByteArray copyToNewFile(const fs::path& from, const fs::path& to, const FileAttributes& attributes)
{
    const auto fail = [&](int error) {
        throw DataError(QStringLiteral("Cannot copy %1 to %2: %3").arg(shown(from), shown(to), QString::fromLocal8Bit(std::strerror(error))));
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        fail(error);
    }
    int error = 0;
    Sha256 hash;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !writeFully(out, QByteArray::fromRawData(buffer.constData(), n)))) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        hash.add(buffer.constData(), std::size_t(n));
    }
    if (error == 0) {
        applyAttributes(out, attributes);
        if (::fsync(out) != 0)
            error = errno;
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        ::unlink(to.c_str());
        fail(error);
    }
    try {
        return checkedDigest(hash, from);
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

// The tool's own copies of the originals: for the user only, so never
// sharing a file with the tables. Returns the original's hash.
QByteArray keepCopy(const fs::path& from, const fs::path& to)
{
    return copyToNewFile(from, to, FileAttributes{0600});
}

// The copy a roll-back restores from, `fromHash` being the hash of `from`
// as it was just copied. A second name of the original's file where the
// folder allows one: the new table goes to a file of its own and is renamed
// over the original, which no one writes in place, so that name keeps the
// original's bytes, rights and owner without writing them again. A copy
// where there can be no such name (another file system, a share without
// links). Returns the copy's hash; a file changed in between shows there.
QByteArray rollBackCopy(const fs::path& from, const fs::path& to, const FileAttributes& attributes,
                        const QByteArray& fromHash)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return fromHash;
    return copyToNewFile(from, to, attributes);
}

void createPrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw DataError(QStringLiteral("Cannot create the folder %1: %2").arg(shown(folder), QString::fromStdString(ec.message())));
    fs::permissions(folder, fs::perms::owner_all, ec);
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
    FileAttributes dbAttributes, pxAttributes;  // of the originals
    QByteArray dbHash, pxHash;  // of the originals, as copied for the roll-back
    QByteArray newDbHash, newPxHash;  // of the new files, as written
    bool dbReplaced = false;
    bool pxReplaced = false;
    std::vector<px::Record> rows;
    std::optional<px::PackedBlocks> blocks;
};

constexpr const char* kKeepStampFormat = "yyyyMMdd-HHmmss-zzz";

fs::path newKeepFolder()
{
    const QString base = qs(AtomicRewrite::keptTablesFolder());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QLatin1String(kKeepStampFormat));
    for (int n = 1;; ++n) {
        const QString folder = QDir(base).filePath(QStringLiteral("%1-%2").arg(stamp).arg(n));
        if (!QDir(folder).exists()) {
            createPrivateFolder(AtomicRewrite::keptTablesFolder());
            // Exclusive: another process may pick the same stamp at the same moment.
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                throw DataError(QStringLiteral("Cannot create the folder %1 for the copies of the original tables: %2")
                                    .arg(escapedName(folder), QString::fromLocal8Bit(std::strerror(errno))));
            }
            return fs::path(folder.toStdString());
        }
    }
}

// Puts an original back from its kept copy: copy beside it, then rename, so
// the original name never holds a partial file.
// The temporary name is this process's: what lies there (a leftover, or a
// link someone planted) is removed, not written through.
void restore(const fs::path& kept, const fs::path& target, const FileAttributes& original)
{
    const fs::path temp = withSuffix(target, (ownSuffix() + ".k4restore").c_str());
    ::unlink(temp.c_str());
    copyToNewFile(kept, temp, original);
    fs::rename(temp, target);
}

void removeQuietly(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
}

std::string errnoText()
{
    return std::strerror(errno);
}

QByteArray encodePath(const fs::path& p)
{
    return QByteArray::fromStdString(p.native()).toPercentEncoding();
}

fs::path decodePath(const QByteArray& text)
{
    return fs::path(QByteArray::fromPercentEncoding(text).toStdString());
}

// One target file of a replacement: `kept` is empty when the target did not
// exist before (a primary index the rewrite adds).
struct JournalEntry {
    fs::path target, kept, fresh;
    QByteArray keptHash, freshHash;
    // The original's rights and owner; journals of earlier versions lack them.
    std::optional<FileAttributes> original;
};

QByteArray encodeAttributes(const FileAttributes& a)
{
    return QByteArray::number(uint(a.mode), 8) + ':' + QByteArray::number(qlonglong(a.uid == uid_t(-1) ? -1 : qlonglong(a.uid)))
           + ':' + QByteArray::number(qlonglong(a.gid == gid_t(-1) ? -1 : qlonglong(a.gid)));
}

std::optional<FileAttributes> decodeAttributes(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(':');
    bool okMode = false, okUid = false, okGid = false;
    if (parts.size() != 3)
        return std::nullopt;
    const uint mode = parts[0].toUInt(&okMode, 8);
    const qlonglong uid = parts[1].toLongLong(&okUid), gid = parts[2].toLongLong(&okGid);
    if (!okMode || !okUid || !okGid || mode > 07777 || uid < -1 || gid < -1)
        return std::nullopt;
    return FileAttributes{mode_t(mode), uid_t(uid), gid_t(gid)};
}

struct Journal {
    fs::path keepFolder;
    std::vector<JournalEntry> entries;
    // The commit record: every rename is done and durable. Such a journal is
    // only cleared, never rolled back.
    bool committed = false;
};

constexpr const char* kCommittedRecord = "committed";

// A replacement's journal and the copies it restores from lie in a folder of
// their own beside the tables (".Korvix4100Tools.<host>-<pid>.<n>.rewrite"):
// they belong to the program, not to the user who changed it, so whoever
// opens the program next finds them, under the program's lock.
constexpr const char* kRewritePrefix = ".Korvix4100Tools.";
constexpr const char* kRewriteSuffix = ".rewrite";
constexpr const char* kJournalName = "journal";

bool isRewriteFolderName(const std::string& name)
{
    return name.starts_with(kRewritePrefix) && name.ends_with(kRewriteSuffix);
}

// Created exclusively, with the rights and owner of the program folder, so
// that anyone who may write the program may clear it.
fs::path newRewriteFolder(const fs::path& programFolder)
{
    FileAttributes attributes = attributesOf(programFolder);
    attributes.mode &= 0777;
    for (int n = 1;; ++n) {
        const fs::path folder = programFolder / (kRewritePrefix + processTag() + "." + std::to_string(n) + kRewriteSuffix);
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throw DataError(QStringLiteral("Cannot create the folder %1 for the copies of the original tables: %2")
                                .arg(shown(folder), QString::fromLocal8Bit(std::strerror(errno))));
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            applyAttributes(fd, attributes);
            ::close(fd);
        }
        return folder;
    }
}

constexpr const char* kJournalMagic = "korvix-table-rewrite 1";

QByteArray serialize(const Journal& j)
{
    QByteArray out = QByteArray(kJournalMagic) + '\n';
    out += "keep " + encodePath(j.keepFolder) + '\n';
    for (const auto& e : j.entries)
        out += "file " + encodePath(e.target) + ' ' + (e.kept.empty() ? QByteArray("-") : encodePath(e.kept)) + ' '
             + encodePath(e.fresh) + ' ' + (e.keptHash.isEmpty() ? QByteArray("-") : e.keptHash) + ' ' + e.freshHash
             + ' ' + (e.original ? encodeAttributes(*e.original) : QByteArray("-")) + '\n';
    out += "end\n";
    return out;
}

std::optional<Journal> parse(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // After "end" comes the commit record, if any; a record cut short by a
    // crash does not count, so that journal is still only prepared.
    bool committed = false;
    const qsizetype end = lines.lastIndexOf("end");
    if (end >= 2 && end + 1 < lines.size()) {
        const QList<QByteArray> after = lines.mid(end + 1);
        committed = after.size() == 2 && after[0] == kCommittedRecord && after[1].isEmpty();
        lines = lines.mid(0, end + 1);
        lines.append(QByteArray());
    }
    if (lines.size() < 4 || lines[0] != kJournalMagic || !lines[1].startsWith("keep ") || lines[lines.size() - 2] != "end"
        || !lines.back().isEmpty())
        return std::nullopt;
    Journal j;
    j.committed = committed;
    j.keepFolder = decodePath(lines[1].mid(5));
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if ((f.size() != 6 && f.size() != 7) || f[0] != "file")
            return std::nullopt;
        JournalEntry e;
        e.target = decodePath(f[1]);
        if (f[2] != "-")
            e.kept = decodePath(f[2]);
        e.fresh = decodePath(f[3]);
        if (f[4] != "-")
            e.keptHash = f[4];
        e.freshHash = f[5];
        if (f.size() == 7 && f[6] != "-") {
            e.original = decodeAttributes(f[6]);
            if (!e.original)
                return std::nullopt;
        }
        if (e.target.empty() || e.fresh.empty() || e.kept.empty() != e.keptHash.isEmpty())
            return std::nullopt;
        j.entries.push_back(std::move(e));
    }
    return j;
}

// The whole journal, nothing when it cannot be read to its end.
QByteArray readJournal(int fd)
{
    const FileBytes read = readFromStart(fd);
    return read.failed ? QByteArray() : read.bytes;
}


// The journal of a running replacement. Its file stays locked (flock) while
// the replacement runs, so that recovery in another connection or process
// leaves it alone; the lock ends with the process, whatever way it ends.
class JournalFile {
public:
    JournalFile() = default;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Written beside its final name in the replacement's folder, flushed,
    // then renamed: a journal is either complete or absent. It gets
    // `attributes`, so that whoever may open the program may undo it.
    void write(const Journal& journal, const fs::path& folder, const FileAttributes& attributes)
    {
        m_path = folder / kJournalName;
        const fs::path temp = withSuffix(m_path, (ownSuffix() + ".tmp").c_str());
        m_fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw DataError(QStringLiteral("Cannot create %1: %2").arg(shown(temp), QString::fromStdString(errnoText())));
        applyAttributes(m_fd, attributes);
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || !writeFully(m_fd, serialize(journal)) || ::fsync(m_fd) != 0
            || ::rename(temp.c_str(), m_path.c_str()) != 0) {
            const QString why = QString::fromStdString(errnoText());
            removeQuietly(temp);
            throw DataError(QStringLiteral("Cannot write the journal %1: %2").arg(shown(m_path), why));
        }
        syncFolderQuietly(folder);
        m_written = true;
    }

    // After the last rename is durable: from here on the change stands, and
    // a journal left behind is only cleared. Appended in place, so the file
    // stays locked; a record cut short reads as no record.
    void markCommitted()
    {
        const QByteArray record = QByteArray(kCommittedRecord) + '\n';
        if (::lseek(m_fd, 0, SEEK_END) < 0 || !writeFully(m_fd, record) || ::fsync(m_fd) != 0)
            throw DataError(QStringLiteral("Cannot record the end of the change in %1: %2")
                                .arg(shown(m_path), QString::fromStdString(errnoText())));
    }

    // Only once the change is committed, or every original is back.
    void remove()
    {
        if (!m_written)
            return;
        removeQuietly(m_path);
        m_written = false;
    }

    // As remove(), but says why a journal stays.
    void removeChecked()
    {
        if (!m_written)
            return;
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            throw DataError(QString::fromStdString(errnoText()));
        m_written = false;
    }

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    int m_fd = -1;
    bool m_written = false;
};

// Whether a journal being written ("<name>.journal.<host>-<pid>.tmp") was
// left by a process that has ended. One of another host is left alone.
bool ofEndedProcess(const fs::path& temporary)
{
    const std::string name = temporary.filename().string();
    const std::string ownTag = ownSuffix();
    const std::string ownHost = ownTag.substr(0, ownTag.rfind('-') + 1);  // ".<host>-"
    const size_t at = name.rfind(ownHost);
    if (at == std::string::npos)
        return name.ends_with(".journal.tmp");  // without a tag: an older form
    const long pid = std::strtol(name.c_str() + at + ownHost.size(), nullptr, 10);
    return processHasEnded(pid);
}

std::vector<fs::path> journalFiles(bool withTemporary = false)
{
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path folder = AtomicRewrite::journalFolder();
    if (!fs::is_directory(folder, ec))
        return out;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".journal") || (withTemporary && name.find(".journal.") != std::string::npos && name.ends_with(".tmp")))
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every folder a journal's tables lie in.
std::set<fs::path> foldersOf(const Journal& j)
{
    std::set<fs::path> folders;
    for (const auto& e : j.entries)
        folders.insert(e.target.parent_path());
    return folders;
}

bool touchesFolder(const Journal& j, const fs::path& folder)
{
    if (folder.empty())
        return true;
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(folder, ec);
    for (const auto& e : j.entries) {
        const fs::path parent = fs::weakly_canonical(e.target.parent_path(), ec);
        if (parent == wanted || e.target.parent_path().lexically_normal() == folder.lexically_normal())
            return true;
    }
    return false;
}

// Puts every target of an interrupted replacement back as it was before,
// all or nothing: each target must still be either the original or the new
// file of that replacement, and each kept copy intact, before any is touched.
// A target changed since by someone else is not overwritten. Returns the
// problems; empty means done.
QStringList rollBack(const Journal& j)
{
    QStringList problems;
    std::vector<const JournalEntry*> toRestore;
    for (const auto& e : j.entries) {
        std::error_code ec;
        if (!fs::exists(e.target, ec)) {
            if (!e.kept.empty())
                toRestore.push_back(&e);
            continue;
        }
        const QByteArray now = Sha256::ofFile(e.target);
        if (!e.kept.empty() && now == e.keptHash)
            continue;  // still or again the original
        if (now != e.freshHash)
            problems << QStringLiteral("%1 was changed after the interrupted change").arg(shown(e.target));
        else
            toRestore.push_back(&e);
    }
    for (const auto* e : toRestore)
        if (!e->kept.empty() && Sha256::ofFile(e->kept) != e->keptHash)
            problems << QStringLiteral("the kept copy %1 of %2 is missing or damaged").arg(shown(e->kept), shown(e->target));
    if (!problems.isEmpty())
        return problems;

    std::set<fs::path> folders;
    for (const auto* e : toRestore) {
        try {
            if (e->kept.empty())
                fs::remove(e->target);
            else
                // A journal without them: the new file carries the original's rights.
                restore(e->kept, e->target, e->original.value_or(attributesOf(e->target)));
        } catch (const std::exception& ex) {
            problems << QStringLiteral("%1 could not be restored: %2").arg(shown(e->target), QString::fromLocal8Bit(ex.what()));
        }
    }
    for (const auto& e : j.entries) {
        removeQuietly(e.fresh);
        folders.insert(e.target.parent_path());
    }
    for (const auto& folder : folders)
        syncFolderQuietly(folder);
    return problems;
}

// Where a table file that is a symbolic link points; the path itself otherwise.
fs::path linkTarget(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_symlink(file, ec))
        return file;
    const fs::path target = fs::canonical(file, ec);
    if (ec)
        throw DataError(QStringLiteral("%1 is a link to a file that does not exist; the table was not changed").arg(shown(file)));
    return target;
}

// The memo file beside a table (any letter case); empty when there is none.
fs::path memoFileOf(const fs::path& db)
{
    const QString stem = QString::fromStdString(db.stem().string());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(db.parent_path(), ec)) {
        const fs::path name = entry.path().filename();
        if (QString::fromStdString(name.stem().string()).compare(stem, Qt::CaseInsensitive) == 0
            && QString::fromStdString(name.extension().string()).compare(QStringLiteral(".mb"), Qt::CaseInsensitive) == 0)
            return entry.path();
    }
    return {};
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


fs::path AtomicRewrite::keptTablesFolder()
{
    return fs::path(AppPaths::dataFolder().toStdString()) / "kept-tables";
}

fs::path AtomicRewrite::journalFolder()
{
    return fs::path(AppPaths::dataFolder().toStdString()) / "rewrite-journals";
}

namespace {

// The replacement folders beside the tables of `folder`.
std::vector<fs::path> rewriteFoldersIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (isRewriteFolderName(entry.path().filename().string()) && entry.is_directory(ec) && !entry.is_symlink(ec))
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Whether `journal` lies in a replacement folder beside its tables (not in
// the user's tool folder, where earlier versions kept journals).
bool besideTheTables(const fs::path& journal)
{
    return journal.filename() == kJournalName && isRewriteFolderName(journal.parent_path().filename().string());
}

// Once its journal is done with, a replacement folder and its copies go:
// the journal first, so that none is ever left naming copies already gone.
void removeJournal(const fs::path& journal)
{
    std::error_code ec;
    fs::remove(journal, ec);
    if (besideTheTables(journal))
        fs::remove_all(journal.parent_path(), ec);
    syncFolderQuietly(journal.parent_path().parent_path());
    syncFolderQuietly(journal.parent_path());
}

struct RecoveryReport {
    QStringList failures, busy;
};

// Undoes (or, when committed, clears) one journal no running replacement
// holds, under the locks of every folder it writes.
void recoverJournal(const fs::path& path, const fs::path& folder, RecoveryReport& report)
{
    // Read-only is enough for the lock: the journal may belong to another user.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;  // recovered meanwhile by another connection
    struct stat st {};
    // A lock that cannot be had belongs to a replacement still running;
    // a file without links was recovered by whoever held it before us.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return;
    }
    const std::optional<Journal> journal = parse(readJournal(fd));
    QStringList problems;
    // Undoing writes the tables as a rewrite does: under each of their
    // folders' locks. A folder a live run holds is left to that run,
    // which undoes the journal itself before it writes.
    std::vector<std::unique_ptr<ProgramFolderLock>> locks;
    try {
        std::set<fs::path> folders;
        if (journal)
            folders = foldersOf(*journal);
        if (besideTheTables(path))
            folders.insert(path.parent_path().parent_path());
        for (const fs::path& tables : folders)
            locks.push_back(std::make_unique<ProgramFolderLock>(tables));
    } catch (const FolderBusy& e) {
        if (!journal || touchesFolder(*journal, folder))
            report.busy << QString::fromLocal8Bit(e.what());
        ::close(fd);
        return;
    } catch (const DataError& e) {
        problems << QString::fromLocal8Bit(e.what());
    }
    if (!journal) {
        problems << QStringLiteral("the journal cannot be read");
    } else if (!problems.isEmpty()) {
        // Its tables cannot be locked: the journal waits for the next attempt.
    } else if (journal->committed) {
        // The change was complete and reported: it stands.
        for (const auto& e : journal->entries)
            removeQuietly(e.fresh);
    } else {
        problems = rollBack(*journal);
    }
    if (problems.isEmpty()) {
        removeJournal(path);
    } else if (!journal || touchesFolder(*journal, folder)) {
        report.failures << QStringLiteral("%1 (%2; copies of the originals are in %3)")
                               .arg(shown(path), problems.join(QStringLiteral("; ")),
                                    journal ? shown(journal->keepFolder) : shown(path.parent_path()));
    }
    ::close(fd);
}

}  // namespace

void AtomicRewrite::recoverInterrupted(const fs::path& folder)
{
    RecoveryReport report;
    if (!folder.empty()) {
        for (const fs::path& rewrite : rewriteFoldersIn(folder)) {
            const fs::path journal = rewrite / kJournalName;
            std::error_code ec;
            if (fs::exists(journal, ec))
                recoverJournal(journal, folder, report);
            else if (ofEndedProcess(rewrite))
                // Cut short before its journal was complete: no rename had begun.
                fs::remove_all(rewrite, ec);
        }
    }
    // Journals an earlier version left in the user's tool folder.
    for (const fs::path& path : journalFiles(true)) {
        if (path.extension() == ".tmp") {
            if (ofEndedProcess(path))
                removeQuietly(path);  // never completed, so no rename had begun
            continue;
        }
        recoverJournal(path, folder, report);
    }
    if (!report.failures.isEmpty())
        throw DataError(QStringLiteral("An earlier change of test-system tables was interrupted and could not be undone, so "
                                       "these tables may hold a mix of old and new files and are not used: %1. Put the "
                                       "originals back, then delete the journal.")
                            .arg(report.failures.join(QStringLiteral("; "))));
    // Until its writer has undone the journal, the folder's tables are a mix.
    if (!report.busy.isEmpty())
        throw FolderBusy(report.busy.first());
}

std::vector<fs::path> AtomicRewrite::journalsIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::path& rewrite : rewriteFoldersIn(folder))
        if (fs::exists(rewrite / kJournalName, ec))
            out.push_back(rewrite / kJournalName);
    return out;
}

void AtomicRewrite::pruneKeptCopies(const QDateTime& nowUtc, KeepPolicy policy)
{
    std::set<fs::path> named;
    for (const fs::path& path : journalFiles()) {
        QFile file(qs(path));
        if (!file.open(QIODevice::ReadOnly))
            return;  // cannot tell what it still needs
        const std::optional<Journal> journal = parse(file.readAll());
        if (!journal)
            return;
        named.insert(journal->keepFolder.lexically_normal());
    }
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}-\\d{6}-\\d{3})-(\\d+)$"));
    struct Kept {
        QDateTime stamp;
        int n;
        fs::path path;
    };
    std::vector<Kept> kept;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(keptTablesFolder(), ec)) {
        if (!entry.is_directory(ec))
            continue;
        const auto match = pattern.match(qs(entry.path().filename()));
        if (!match.hasMatch())
            continue;  // not ours
        const QDateTime local = QDateTime::fromString(match.captured(1), QLatin1String(kKeepStampFormat));
        if (!local.isValid())
            continue;
        const QDateTime stamp(local.date(), local.time(), Qt::UTC);
        kept.push_back({stamp, match.captured(2).toInt(), entry.path()});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.n > b.n;
    });
    const QDateTime oldest = nowUtc.addDays(-policy.maxAgeDays);
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool recent = int(i) < policy.maxReplacements && kept[i].stamp > oldest;
        if (recent || named.count(kept[i].path.lexically_normal()))
            continue;
        fs::remove_all(kept[i].path, ec);
    }
}

QStringList AtomicRewrite::replaceTables(std::vector<Table> tables)
{
    if (tables.empty())
        return {};
    std::vector<Member> members;
    members.reserve(tables.size());
    // The journal lies beside the tables as the program names them, where
    // the next open of the program looks.
    const fs::path journalHome = fs::absolute(tables.front().db).parent_path();
    std::set<fs::path> folders{journalHome};
    for (auto& t : tables) {
        Member m;
        // A linked table is rewritten where it lies: the link stays and
        // points at the new content.
        m.db = linkTarget(t.db);
        m.rows = std::move(t.rows);
        m.blocks = std::move(t.blocks);
        m.px = linkTarget(primaryIndexOf(m.db));
        folders.insert(m.db.parent_path());
        folders.insert(m.px.parent_path());
        members.push_back(std::move(m));
    }
    // One writer per folder; a job normally holds it already (re-entrant).
    std::vector<std::unique_ptr<ProgramFolderLock>> locks;
    for (const auto& folder : folders)
        locks.push_back(std::make_unique<ProgramFolderLock>(folder));
    // Nothing is written on top of a half-replaced program.
    for (const auto& folder : folders)
        recoverInterrupted(folder);

    try {
        for (auto& m : members) {
            px::checkRewritable(m.db);
            // A file the user may not write stays so, though renaming over it
            // would work: that holds for every file of the table.
            // A file no one may write is read-only for the administrator too.
            for (const fs::path& file : {m.db, m.px, memoFileOf(m.db)}) {
                struct stat st {};
                if (!file.empty() && ::stat(file.c_str(), &st) == 0
                    && (::access(file.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
                    throw DataError(QStringLiteral("%1 is read-only; the table was not changed").arg(shown(file)));
            }
            const px::TableInfo info = px::TableReader::open(m.db)->info();
            m.keyed = info.keyed;
            if (m.keyed && !m.blocks)
                px::sortIntoKeyOrder(info, m.rows);
            m.hadPx = fs::exists(m.px);
            m.dbAttributes = attributesOf(m.db);
            if (m.hadPx)
                m.pxAttributes = attributesOf(m.px);
            m.newDb = withSuffix(m.db, (ownSuffix() + ".k4new").c_str());
            m.newPx = withSuffix(m.px, (ownSuffix() + ".k4new").c_str());
        }
    } catch (const px::ParadoxError& e) {
        throw DataError(escapedName(QString::fromStdString(e.what())));
    }

    const fs::path keepFolder = newKeepFolder();
    fs::path rewriteFolder;
    JournalFile journalFile;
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
            m.dbHash = keepCopy(m.db, keepFolder / (prefix + m.db.filename().string()));
            if (m.hadPx)
                m.pxHash = keepCopy(m.px, keepFolder / (prefix + m.px.filename().string()));
        }
        syncPath(keepFolder, true);
        syncFolderQuietly(keepFolder.parent_path());
        // The copies a roll-back restores from: beside the journal, with the
        // originals' own rights, so they show no one more than the tables do.
        rewriteFolder = newRewriteFolder(journalHome);
        n = 0;
        for (auto& m : members) {
            const std::string prefix = std::to_string(++n) + "-";
            m.keptDb = rewriteFolder / (prefix + m.db.filename().string());
            m.dbHash = rollBackCopy(m.db, m.keptDb, m.dbAttributes, m.dbHash);
            if (m.hadPx) {
                m.keptPx = rewriteFolder / (prefix + m.px.filename().string());
                m.pxHash = rollBackCopy(m.px, m.keptPx, m.pxAttributes, m.pxHash);
            }
        }
        syncPath(rewriteFolder, true);
        syncFolderQuietly(journalHome);
        for (auto& m : members) {
            removeQuietly(m.newDb);
            removeQuietly(m.newPx);
            Sha256 newDbHash, newPxHash;
            px::WriteTarget target{m.newDb, m.keyed ? m.newPx : fs::path()};
            target.onWritten = [&](const fs::path& file, std::span<const std::uint8_t> bytes) {
                (file == m.newDb ? newDbHash : newPxHash).add(bytes.data(), bytes.size());
            };
            if (m.blocks)
                px::rewriteTableAsBlocks(m.db, *m.blocks, target);
            else
                px::rewriteTable(m.db, m.rows, target);
            m.newDbHash = checkedDigest(newDbHash, m.newDb);
            if (m.keyed)
                m.newPxHash = checkedDigest(newPxHash, m.newPx);
            // The test system's own rights on its files stay as they were.
            fs::permissions(m.newDb, fs::status(m.db).permissions());
            if (m.keyed && m.hadPx)
                fs::permissions(m.newPx, fs::status(m.px).permissions());
            syncPath(m.newDb);
            if (m.keyed)
                syncPath(m.newPx);
            if (!(m.blocks ? px::readsBackAsBlocks(m.newDb, *m.blocks) : px::readsBackAs(m.newDb, m.rows)))
                throw DataError(QStringLiteral("The new %1 did not read back as written; the table was not changed").arg(shown(m.db)));
        }
        callHook(Stage::Written, members.front().db);

        Journal journal;
        journal.keepFolder = rewriteFolder;
        for (const auto& m : members) {
            journal.entries.push_back({m.db, m.keptDb, m.newDb, m.dbHash, m.newDbHash, m.dbAttributes});
            if (m.keyed)
                journal.entries.push_back({m.px, m.hadPx ? m.keptPx : fs::path(), m.newPx,
                                           m.hadPx ? m.pxHash : QByteArray(), m.newPxHash,
                                           m.hadPx ? std::optional(m.pxAttributes) : std::nullopt});
        }
        for (const auto& e : journal.entries)
            if (e.freshHash.isEmpty() || (!e.kept.empty() && e.keptHash.isEmpty()))
                throw DataError(QStringLiteral("Cannot read %1 back; the table was not changed").arg(shown(e.target)));
        FileAttributes journalAttributes = members.front().dbAttributes;
        journalAttributes.mode &= 0666;
        journalFile.write(journal, rewriteFolder, journalAttributes);

        for (auto& m : members) {
            callHook(Stage::BeforeRename, m.db);
            fs::rename(m.newDb, m.db);
            m.dbReplaced = true;
            if (m.keyed) {
                callHook(Stage::DataRenamed, m.db);
                fs::rename(m.newPx, m.px);
                m.pxReplaced = true;
            }
            callHook(Stage::Renamed, m.db);
        }
        for (const auto& folder : folders)
            syncPath(folder, true);
        journalFile.markCommitted();
    } catch (const std::exception& e) {
        QString description = escapedName(QString::fromStdString(e.what()));
        if (const auto* d = dynamic_cast<const DataError*>(&e))
            description = d->description();
        cleanUp();
        QStringList lost;
        for (auto& m : members) {
            try {
                if (m.dbReplaced)
                    restore(m.keptDb, m.db, m.dbAttributes);
                if (m.pxReplaced) {
                    if (m.hadPx)
                        restore(m.keptPx, m.px, m.pxAttributes);
                    else
                        removeQuietly(m.px);
                }
            } catch (const std::exception&) {
                lost << shown(m.db);
            }
        }
        if (lost.isEmpty()) {
            journalFile.remove();
            // Every original is as it was: copies of them (some perhaps
            // partial, on a full disk) would only take space.
            std::error_code ec;
            fs::remove_all(keepFolder, ec);
            if (!rewriteFolder.empty())
                fs::remove_all(rewriteFolder, ec);
        } else
            // The journal stays: the next use tries the restore again before writing anything.
            description += QStringLiteral("; these tables could not be restored: %1. Copies of the originals are in %2")
                               .arg(lost.join(QStringLiteral(", ")), shown(rewriteFolder));
        throw DataError(description);
    }

    // Committed: the change stands whatever follows.
    QStringList warnings;
    try {
        callHook(Stage::Committed, members.front().db);
        journalFile.removeChecked();
        removeJournal(journalFile.path());
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const DataError*>(&e) ? static_cast<const DataError&>(e).description()
                                                                 : QString::fromLocal8Bit(e.what());
        warnings << QStringLiteral("The change was made and stands, but its journal %1 could not be removed (%2); "
                                   "it is cleared on the next use of the program.")
                        .arg(shown(journalFile.path()), why);
    }
    try {
        pruneKeptCopies(QDateTime::currentDateTimeUtc());
    } catch (const std::exception&) {
        // Old copies left behind cost space only; the next replacement tries again.
    }
    return warnings;
}

}  // namespace korvix::tsdb
