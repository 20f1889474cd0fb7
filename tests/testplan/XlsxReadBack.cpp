/*
 * Unpacks the parts of an .xlsx workbook one at a time and turns its first sheet into plain maps
 * that tests can query. readXlsx parses the styles and the shared strings before the sheet,
 * because cells refer to both by index; the workbook part comes last and supplies the print titles
 * alone. The parsers are forward passes over XML start elements that remember just enough context
 * to know which element a child belongs to. A failure in any part but the shared strings reaches
 * the caller as std::runtime_error.
 */
#include "XlsxReadBack.h"

#include <QProcess>
#include <QXmlStreamReader>

#include <stdexcept>

namespace korvix::test {
namespace {

// With -p, unzip writes only the member's bytes to standard output, so that output is the XML
// itself. The arguments go as a list without a shell, so spaces in the file name need no quoting.
QByteArray entry(const QString& file, const QString& name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    // waitForFinished is false both when unzip could not be started and when 30 seconds have
    // passed. A member that is not in the archive shows up as a non-zero exit code.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        throw std::runtime_error(("cannot read " + name + " from " + file + ": " + unzip.errorString()).toStdString());
    return unzip.readAllStandardOutput();
}

// Covers ids that have no numFmt entry in the file. An id not translated here keeps its number, so
// 14 reads "builtin:14" and cannot pass for "General" in a comparison.
QString builtInNumberFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    default: return QStringLiteral("builtin:%1").arg(id);
    }
}

struct Font {
    double size = 0;
    QString color;
};
struct Border {
    QString left, right, top, bottom;
};
struct Xf {
    int numFmtId = 0, fontId = 0, borderId = 0;
    QString horizontal, vertical;
    bool wrap = false;
};

// The position in each vector is the id by which the file refers to the entry, so entries must be
// appended in file order with none left out.
struct Styles {
    std::map<int, QString> numberFormats;
    std::vector<Font> fonts;
    std::vector<Border> borders;
    std::vector<Xf> cellXfs;

    // Resolves the index in a cell's s attribute to the font, border and number format behind it.
    // An index out of range gives a default format, whose numberFormat is empty and not "General";
    // a font or border id past the end leaves just those fields at their defaults.
    XlsxCellFormat format(int index) const
    {
        XlsxCellFormat f;
        if (index < 0 || index >= int(cellXfs.size()))
            return f;
        const Xf& xf = cellXfs[std::size_t(index)];
        const auto custom = numberFormats.find(xf.numFmtId);
        f.numberFormat = custom != numberFormats.end() ? custom->second : builtInNumberFormat(xf.numFmtId);
        if (xf.fontId < int(fonts.size())) {
            f.fontSize = fonts[std::size_t(xf.fontId)].size;
            f.fontColor = fonts[std::size_t(xf.fontId)].color;
        }
        if (xf.borderId < int(borders.size())) {
            const Border& b = borders[std::size_t(xf.borderId)];
            f.left = b.left;
            f.right = b.right;
            f.top = b.top;
            f.bottom = b.bottom;
        }
        f.horizontal = xf.horizontal;
        f.vertical = xf.vertical;
        f.wrap = xf.wrap;
        return f;
    }
};

// The same element names occur under several parents, so the current section decides what counts:
// an xf under cellStyleXfs must not be added to cellXfs, or every later cell index would be
// shifted.
Styles readStyles(const QByteArray& xml)
{
    Styles s;
    QXmlStreamReader r(xml);
    QString section;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            const auto a = r.attributes();
            if (name == QLatin1String("numFmts") || name == QLatin1String("fonts") || name == QLatin1String("borders")
                || name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs"))
                section = name;
            else if (name == QLatin1String("numFmt"))
                s.numberFormats[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
            else if (section == QLatin1String("fonts") && name == QLatin1String("font"))
                s.fonts.emplace_back();
            else if (section == QLatin1String("fonts") && name == QLatin1String("sz"))
                s.fonts.back().size = a.value(QLatin1String("val")).toDouble();
            else if (section == QLatin1String("fonts") && name == QLatin1String("color"))
                s.fonts.back().color = a.hasAttribute(QLatin1String("rgb")) ? a.value(QLatin1String("rgb")).toString()
                                                                            : QStringLiteral("theme");
            else if (section == QLatin1String("borders") && name == QLatin1String("border"))
                s.borders.emplace_back();
            else if (section == QLatin1String("borders")
                     && (name == QLatin1String("left") || name == QLatin1String("right") || name == QLatin1String("top")
                         || name == QLatin1String("bottom"))) {
                Border& b = s.borders.back();
                QString& side = name == QLatin1String("left")    ? b.left
                                : name == QLatin1String("right") ? b.right
                                : name == QLatin1String("top")   ? b.top
                                                                 : b.bottom;
                side = a.value(QLatin1String("style")).toString();
            } else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
                Xf xf;
                xf.numFmtId = a.value(QLatin1String("numFmtId")).toInt();
                xf.fontId = a.value(QLatin1String("fontId")).toInt();
                xf.borderId = a.value(QLatin1String("borderId")).toInt();
                s.cellXfs.push_back(xf);
            } else if (section == QLatin1String("cellXfs") && name == QLatin1String("alignment")) {
                // alignment is a child of xf, so it belongs to the entry pushed last.
                Xf& xf = s.cellXfs.back();
                xf.horizontal = a.value(QLatin1String("horizontal")).toString();
                xf.vertical = a.value(QLatin1String("vertical")).toString();
                xf.wrap = a.value(QLatin1String("wrapText")) == QLatin1String("1");
            }
        } else if (r.isEndElement()) {
            // Only the end of the section itself clears it; inner ends such as that of a single
            // font do not. A font in a later part, such as the conditional formats, is then
            // ignored.
            if (r.name() == section)
                section.clear();
        }
    }
    // atEnd is also true after a parse error, so the loop ends the same way for broken and
    // complete XML; only this check tells them apart.
    if (r.hasError())
        throw std::runtime_error("styles.xml: " + r.errorString().toStdString());
    return s;
}

// Gives one string for each si, empty ones included, so positions match the indexes in the cells.
// Text in several runs is joined: t elements "Hold " and "up" in one si become "Hold up".
QStringList readSharedStrings(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            out << QString();
        else if (r.isStartElement() && r.name() == QLatin1String("t"))
            out.last() += r.readElementText();
    }
    if (r.hasError())
        throw std::runtime_error("sharedStrings.xml: " + r.errorString().toStdString());
    return out;
}

}  // namespace

// Column letters have no zero digit, hence the col - 1 in both steps. For 28, 27 % 26 = 1 gives
// "B" and 27 / 26 = 1 then gives "A", so the result is "AB"; 26 gives "Z" and stops. Zero or less
// gives an empty string.
QString columnName(int col)
{
    QString name;
    for (; col > 0; col = (col - 1) / 26)
        name.prepend(QChar(u'A' + (col - 1) % 26));
    return name;
}

QString cellRef(int row, int col)
{
    return columnName(col) + QString::number(row);
}

const XlsxCell& XlsxSheet::at(const QString& ref) const
{
    const auto it = cells.find(ref);
    if (it == cells.end())
        throw std::runtime_error("no cell " + ref.toStdString());
    return it->second;
}

XlsxSheet readXlsx(const QString& file)
{
    const Styles styles = readStyles(entry(file, QStringLiteral("xl/styles.xml")));
    QStringList strings;
    try {
        strings = readSharedStrings(entry(file, QStringLiteral("xl/sharedStrings.xml")));
    } catch (const std::runtime_error&) {
        // a sheet without text has no shared strings
    }
    XlsxSheet sheet;
    QXmlStreamReader r(entry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // A v element does not name its cell, so reference and type are carried over from the
    // enclosing c.
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("col")) {
            // One col element can stand for a run of columns: min 2 and max 4 store the width for
            // 2, 3 and 4.
            for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                sheet.columnWidths[c] = a.value(QLatin1String("width")).toDouble();
        } else if (r.name() == QLatin1String("row")) {
            if (a.hasAttribute(QLatin1String("ht")))
                sheet.rowHeights[a.value(QLatin1String("r")).toInt()] = a.value(QLatin1String("ht")).toDouble();
        } else if (r.name() == QLatin1String("c")) {
            ref = a.value(QLatin1String("r")).toString();
            type = a.value(QLatin1String("t")).toString();
            // The entry is made before a value is seen, so a cell with a format but no content is
            // still found and stays blank.
            XlsxCell& cell = sheet.cells[ref];
            cell.format = styles.format(a.value(QLatin1String("s")).toInt());
        } else if (r.name() == QLatin1String("v")) {
            XlsxCell& cell = sheet.cells[ref];
            const QString v = r.readElementText();
            cell.blank = false;
            if (type == QLatin1String("s")) {
                // value returns an empty string for an index outside the list, which includes
                // every index when no strings were read.
                cell.value = strings.value(v.toInt());
            } else {
                cell.value = v;
                // A cell without a type is numeric by the file format; other types keep their
                // stored text with number false.
                cell.number = type.isEmpty() || type == QLatin1String("n");
            }
        } else if (r.name() == QLatin1String("mergeCell")) {
            sheet.merges << a.value(QLatin1String("ref")).toString();
        } else if (r.name() == QLatin1String("pageSetUpPr")) {
            sheet.page.fitToPage = a.value(QLatin1String("fitToPage")) == QLatin1String("1");
        } else if (r.name() == QLatin1String("pageSetup")) {
            // Writes only when the attribute is present. A missing one would convert to 0, which
            // for fitToWidth and fitToHeight has a meaning of its own.
            const auto number = [&](const char* name, int& slot) {
                if (a.hasAttribute(QLatin1String(name)))
                    slot = a.value(QLatin1String(name)).toInt();
            };
            if (a.hasAttribute(QLatin1String("orientation")))
                sheet.page.orientation = a.value(QLatin1String("orientation")).toString();
            number("paperSize", sheet.page.paperSize);
            number("fitToWidth", sheet.page.fitToWidth);
            number("fitToHeight", sheet.page.fitToHeight);
        }
    }
    if (r.hasError())
        throw std::runtime_error("sheet1.xml: " + r.errorString().toStdString());

    // Print titles are not in the sheet part; the workbook part holds them under the reserved name
    // _xlnm.Print_Titles.
    QXmlStreamReader workbook(entry(file, QStringLiteral("xl/workbook.xml")));
    while (!workbook.atEnd()) {
        workbook.readNext();
        if (workbook.isStartElement() && workbook.name() == QLatin1String("definedName")
            && workbook.attributes().value(QLatin1String("name")) == QLatin1String("_xlnm.Print_Titles"))
            sheet.page.printTitles = workbook.readElementText();
    }
    if (workbook.hasError())
        throw std::runtime_error("workbook.xml: " + workbook.errorString().toStdString());
    return sheet;
}

}  // namespace korvix::test
