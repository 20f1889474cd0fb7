#pragma once

#include "cpk/grid/GridModel.h"

#include <string>

namespace korvix::test {

// Where two grids differ first, in text or colours ("cell (3, 1): "5.16"
// and "5.18""); empty when they are the same.
inline std::string firstDifference(const GridModel& a, const GridModel& b)
{
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return "sizes " + std::to_string(a.rows()) + "x" + std::to_string(a.cols()) + " and "
               + std::to_string(b.rows()) + "x" + std::to_string(b.cols());
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.cols(); ++c) {
            const GridModel::Cell &x = a.cell(r, c), &y = b.cell(r, c);
            if (x.text() != y.text() || x.backColor != y.backColor || x.foreColor != y.foreColor)
                return "cell (" + std::to_string(r) + ", " + std::to_string(c) + "): \"" + x.text().toStdString()
                       + "\" and \"" + y.text().toStdString() + "\"";
        }
    return {};
}

}  // namespace korvix::test
