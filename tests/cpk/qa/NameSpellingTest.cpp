/*
 * Checks how a name is matched against stored spellings without regard to case, and how such a
 * list of names is read from a database. A table of cases runs one looked-for name through the
 * three list lookups and confirms that the spellings returned also pass the pairwise comparison.
 * The last test joins both halves: it fills a real SQLite file, reads one column into a list and
 * looks a name up in it.
 */
#include "cpk/qa/NameSpelling.h"
#include "cpk/qa/QaDatabase.h"

#include "tsdb/Connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

namespace korvix {
namespace {

// The cases name positions, so the order matters. PS-1 at 0 and ps-1 at 2 differ only in case, and
// a lookup must stop at 0. The null string at 4 is an entry of its own.
const QStringList kStored{QStringLiteral("PS-1"), QStringLiteral("Ölprüfung"), QStringLiteral("ps-1"),
                          QStringLiteral("Station.Local"), QString()};

struct SpellingCase {
    const char* name;
    const char* lookedFor;
    qsizetype index;           // indexIn(kStored, lookedFor)
    const char* stored;        // storedSpelling(kStored, lookedFor)
    QStringList spellings;     // spellingsIn(kStored, lookedFor)
};

std::ostream& operator<<(std::ostream& os, const SpellingCase& c) { return os << c.name; }

class NameSpellingCases : public testing::TestWithParam<SpellingCase> {};

TEST_P(NameSpellingCases, FindTheStoredSpellingsIgnoringCase)
{
    const SpellingCase& c = GetParam();
    const QString name = QString::fromUtf8(c.lookedFor);
    EXPECT_EQ(NameSpelling::indexIn(kStored, name), c.index);
    // QString treats null and empty as equal, so "" is expected both for a name that is not found
    // and for the null entry. The position tells them apart: -1 against 4.
    EXPECT_EQ(NameSpelling::storedSpelling(kStored, name), QString::fromUtf8(c.stored));
    EXPECT_EQ(NameSpelling::spellingsIn(kStored, name), c.spellings);
    for (const QString& spelling : c.spellings)
        EXPECT_TRUE(NameSpelling::sameName(spelling, name)) << spelling.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NameSpelling, NameSpellingCases,
    testing::Values(
        // The first stored spelling answers; every spelling is found.
        SpellingCase{"exact", "PS-1", 0, "PS-1", {QStringLiteral("PS-1"), QStringLiteral("ps-1")}},
        SpellingCase{"otherCase", "Ps-1", 0, "PS-1", {QStringLiteral("PS-1"), QStringLiteral("ps-1")}},
        // Letters beyond ASCII fold too (SQLite's NOCASE would not).
        SpellingCase{"beyondAscii", "ÖLPRÜFUNG", 1, "Ölprüfung", {QStringLiteral("Ölprüfung")}},
        SpellingCase{"host", "station.local", 3, "Station.Local", {QStringLiteral("Station.Local")}},
        // Only the whole name counts, not a part of it.
        SpellingCase{"part", "PS", -1, "", {}},
        SpellingCase{"longer", "PS-10", -1, "", {}},
        SpellingCase{"empty", "", 4, "", {QString()}}),
    [](const testing::TestParamInfo<SpellingCase>& info) { return std::string(info.param.name); });

TEST(NameSpelling, NothingIsFoundInNoNames)
{
    EXPECT_EQ(NameSpelling::indexIn({}, QStringLiteral("PS-1")), -1);
    EXPECT_TRUE(NameSpelling::storedSpelling({}, QStringLiteral("PS-1")).isNull());
    EXPECT_TRUE(NameSpelling::spellingsIn({}, QStringLiteral("PS-1")).isEmpty());
}

// The names are read from a real SQLite file in the order it gives them, a
// Null as "".
TEST(QaDatabaseTexts, FirstColumnOfEveryRowInOrder)
{
    // Declared before the connection and so destroyed after it: the directory is removed only once
    // the connection object is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tsdb::Connection qa;
    qa.openSqliteFile(dir.filePath(QStringLiteral("qa.db")), tsdb::Connection::SqliteMode::Create);
    qa.execute(QStringLiteral("CREATE TABLE TestInfor (IP TEXT, Label TEXT)"));
    for (const QVariant& ip : {QVariant(QStringLiteral("10.0.0.2")), QVariant(), QVariant(QStringLiteral("Box"))})
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'x')"), {ip});
    const QStringList texts = QaDatabase::firstColumnTexts(qa, QStringLiteral("SELECT IP, Label FROM TestInfor"));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("10.0.0.2"), QString(), QStringLiteral("Box")}));
    EXPECT_EQ(NameSpelling::storedSpelling(texts, QStringLiteral("BOX")), QStringLiteral("Box"));
    // No row gives an empty list, unlike a row holding a Null, which gives one empty text.
    EXPECT_TRUE(QaDatabase::firstColumnTexts(qa, QStringLiteral("SELECT IP FROM TestInfor WHERE 0")).isEmpty());
}

}  // namespace
}  // namespace korvix
