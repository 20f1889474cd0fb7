#pragma once

#include <QString>

namespace korvix {

// Naming rules for the files the tool saves, without widgets.

// True when `fileName` ends in `suffix` (".txt"), whatever the case.
bool hasSuffix(const QString& fileName, const QString& suffix);

// The workbooks are Office Open XML: a chosen name ending in ".xls" (any
// case) is saved under the same stem with ".xlsx", so that spreadsheets open
// it without a warning about a mismatched format. Other names stay as chosen.
QString workbookFileName(const QString& chosen);

// A file name to offer in a save dialog: `stem` and `suffix`, with every
// path separator of the stem replaced, so that text taken from data (a model
// name "12V/5A") stays one name in the start folder.
QString suggestedFileName(const QString& stem, const QString& suffix);

}  // namespace korvix
