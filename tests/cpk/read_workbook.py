"""Reads a workbook with openpyxl, a reader independent of the writer, and
prints what the tests check as JSON: per sheet its cells (type, value, font
colour and size, fill, number format), row heights and the width of column A."""
import json
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"sheets": []}
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None and cell.fill.patternType is None:
                    continue
                fill = cell.fill.fgColor.rgb if cell.fill.patternType == "solid" else None
                cells[cell.coordinate] = {
                    "type": cell.data_type,
                    "value": cell.value,
                    "color": cell.font.color.rgb if cell.font.color is not None else None,
                    "size": cell.font.sz,
                    "fill": fill,
                    "format": cell.number_format,
                }
        heights = {str(r): d.height for r, d in ws.row_dimensions.items() if d.height is not None}
        widths = [d.width for d in ws.column_dimensions.values() if d.width]
        out["sheets"].append({"name": ws.title, "cells": cells, "heights": heights,
                              "width": widths[0] if widths else None})
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
