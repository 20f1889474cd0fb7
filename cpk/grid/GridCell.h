#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvix {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

enum class CellAlignment : std::uint8_t { General, LeftCenter, CenterCenter, RightCenter };

// One cell of a GridModel: its text, the number it was written from, its
// colours and alignment. A short Latin-1 text (every number's, most
// captions) is held in the cell itself, not in a string of its own: a
// result grid holds tens of thousands, and their blocks on the heap were
// most of a run's memory. A cell written with a number alone makes its
// text from the number when it is asked for.
class GridCell {
public:
    // The text a cell written with a number alone shows for it.
    using TextOfNumber = QString (*)(double);

    GridCell() noexcept : m_inline{} {}
    GridCell(const GridCell& other);
    GridCell(GridCell&& other) noexcept;
    GridCell& operator=(const GridCell& other);
    GridCell& operator=(GridCell&& other) noexcept;
    ~GridCell() { releaseText(); }

    QString text() const;
    qsizetype textSize() const;     // in UTF-16 units, as a QString counts it
    bool textIsBlank() const;       // empty or white space only
    bool textEquals(const QString& text) const;
    // The text in UTF-8 at `out`, which has room for three bytes a UTF-16
    // unit; the end written.
    char* writeUtf8(char* out) const;
    // Whether the text is made from the number (no text was written).
    bool textIsMadeFromNumber() const { return m_storage == Storage::MadeFromNumber; }

    std::optional<double> number;  // what the text reads as or shows rounded, when written with it

private:
    // Declared here, between the number and the small members, so that
    // nothing is padded: a grid holds tens of thousands of cells.
    enum class Storage : std::uint8_t { Inline, Shared, MadeFromNumber };
    static constexpr std::size_t kInlineCapacity = sizeof(QString);
    union {
        char m_inline[kInlineCapacity];
        QString m_shared;
        TextOfNumber m_textOfNumber;
    };

public:
    std::optional<Rgb> backColor;
    std::optional<Rgb> foreColor;
    CellAlignment alignment = CellAlignment::General;

private:
    friend class GridModel;
    void setText(const QString& text);
    // A text of Latin-1 characters (a number's), held in the cell when short.
    void setLatin1(std::string_view text);
    void setTextOfNumber(TextOfNumber textOf);
    void releaseText();
    // Into a cell whose text is released.
    void copyTextFrom(const GridCell& other);
    void moveTextFrom(GridCell& other) noexcept;
    void copyValuesFrom(const GridCell& other);  // the number, colours and alignment

    Storage m_storage = Storage::Inline;
    std::uint8_t m_inlineSize = 0;
};

}  // namespace korvix
