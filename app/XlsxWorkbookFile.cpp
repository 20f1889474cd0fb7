#include "app/XlsxWorkbookFile.h"

#include "app/AtomicFile.h"
#include "app/DescriptorWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace korvix {
namespace {

quint32 le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;

// The part's bytes as stored (method 0) or deflated (method 8); empty
// optional when they do not give `size` bytes.
std::optional<QByteArray> inflated(const QByteArray& stored, int method, quint32 size)
{
    if (method == 0)
        return stored.size() == qsizetype(size) ? std::optional(stored) : std::nullopt;
    if (method != 8)
        return std::nullopt;
    QByteArray out(qsizetype(size) + 1, Qt::Uninitialized);  // one spare byte shows a longer stream
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
    z.avail_in = uInt(stored.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (result != Z_STREAM_END || produced != size)
        return std::nullopt;
    out.truncate(qsizetype(size));
    return out;
}

bool isWholeXml(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            root = true;
    }
    return root && !xml.hasError();
}

// The reason a write into `folder` fails now, empty when it does not. The
// packer does not check its writes, so it cannot say why a part came out
// cut: a megabyte written where its parts went names the cause (a full
// disk, the file-size limit, a failing device).
QString writeFailureIn(const QString& folder)
{
    QByteArray probe = QFile::encodeName(folder) + "/probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(probe.constData());
    constexpr int kChunk = 64 * 1024, kChunks = 16;
    const QByteArray chunk(kChunk, 'x');
    int error = 0;
    for (int i = 0; i < kChunks && !error; ++i)
        if (!writeFully(fd, chunk))
            error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

// libxlsxwriter prints its own diagnostics on standard error; the save
// tells the one line that matters, so they are not passed on.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved = -1;
};

QString packWorkbook(const QString& scratch, const QString& zipPath, const WorkbookFiller& fill, QByteArray& zip)
{
    const QuietStandardError quiet;
    QByteArray tmpdir = QFile::encodeName(scratch);
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(zipPath).constData(), &options);
    if (!workbook)
        return QStringLiteral("the workbook cannot be created");
    try {
        fill(workbook);
    } catch (const std::exception& e) {
        workbook_close(workbook);
        const QString reason = QString::fromUtf8(e.what());
        return reason.isEmpty() ? QStringLiteral("the workbook could not be filled") : reason;
    }
    if (const lxw_error closed = workbook_close(workbook); closed != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(closed));
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    zip = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return XlsxPackageProblem(zip);
}

}  // namespace

void checkXlsx(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(lxw_strerror(error));
}

QString XlsxPackageProblem(const QByteArray& zip)
{
    constexpr qsizetype kEndSize = 22;
    qsizetype end = zip.size() - kEndSize;
    while (end >= 0 && le32(zip, end) != kEndOfDirectory)
        --end;
    if (end < 0)
        return QStringLiteral("the workbook's zip directory is missing");
    const int entries = le16(zip, end + 10);
    const qsizetype directorySize = le32(zip, end + 12);
    qsizetype at = le32(zip, end + 16);
    if (entries == 0 || at + directorySize != end)
        return QStringLiteral("the workbook's zip directory is damaged");
    for (int i = 0; i < entries; ++i) {
        if (at + 46 > end || le32(zip, at) != kDirectoryEntry)
            return QStringLiteral("the workbook's zip directory is damaged");
        const int method = le16(zip, at + 10);
        const quint32 crc = le32(zip, at + 16);
        const qsizetype packed = le32(zip, at + 20);
        const quint32 size = le32(zip, at + 24);
        const int nameLength = le16(zip, at + 28);
        const qsizetype local = le32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + le16(zip, at + 30) + le16(zip, at + 32);
        const QString damaged = QStringLiteral("the workbook's part %1 is incomplete").arg(name);
        if (local + 30 > zip.size() || le32(zip, local) != kLocalHeader)
            return damaged;
        const qsizetype data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        if (data + packed > end)
            return damaged;
        const auto bytes = inflated(zip.mid(data, packed), method, size);
        if (!bytes || crc32(0, reinterpret_cast<const Bytef*>(bytes->constData()), uInt(bytes->size())) != crc)
            return damaged;
        if ((name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))) && !isWholeXml(*bytes))
            return damaged;
    }
    return QString();
}

bool WriteXlsxWorkbook(const QString& target, const WorkbookFiller& fill, QString* errorText)
{
    const QFileInfo info(target);
    const auto failed = [&](const QString& reason) {
        if (errorText)
            *errorText = QStringLiteral("Cannot write %1: %2").arg(info.absoluteFilePath(), reason);
        return false;
    };
    // Hidden beside the target: on its disk, and removed with all it holds.
    QTemporaryDir scratch(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!scratch.isValid())
        return failed(scratch.errorString());
    QByteArray zip;
    if (const QString problem = packWorkbook(scratch.path(), scratch.filePath(QStringLiteral("book.xlsx")), fill, zip);
        !problem.isEmpty()) {
        const QString cause = writeFailureIn(scratch.path());
        return failed(cause.isEmpty() ? problem : cause);
    }
    scratch.remove();  // room for the copy on a nearly full disk
    return AtomicFile::write(target, zip, errorText);
}

}  // namespace korvix
