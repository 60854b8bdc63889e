// recordTexts.h - what the texts of the crate may become in the records'
// macro texts, and the record names its items may take.
//
// The record templates put every macro inside a "..." field, and the record
// loader reads the expanded value again: a value holding " \ $ ' or a
// control character would change the record, whatever quotes the macro
// library was given.  Such a text is refused.  Any other text reaches the
// record as it is: single-quoted when the macro library would otherwise cut
// it (at a comma, or its blanks at either end) or when it holds anything
// else than letters, digits, blanks and _ - + : [ ] < > ; . / % ?.
#ifndef MORVANE_RECORD_TEXTS_H
#define MORVANE_RECORD_TEXTS_H

#include <string>

// What a macro value cannot carry, as "a double quote", "a backslash", "a
// dollar sign", "a single quote" or "a control character" (the first
// found); empty when the text can be a macro value.
std::string macroValueProblem(const std::string &text);

// A text without a macroValueProblem as a macro value: itself when it needs
// nothing, else in single quotes.
std::string macroValue(const std::string &text);

// Why name (without the prefix) cannot be a record name, with the prefix
// rule's characters only (configurationChecks.h): a '.' would read as
// REC.FIELD.  Empty when it can.
std::string recordNameProblem(const std::string &name);

// The text with its control characters shown as \xNN, for a console line.
std::string printableText(const std::string &text);

// Whether a numeric item's limits make the records' LOPR/HOPR and DRVL/DRVH:
// both finite, the lower one not above the upper one.
bool isRecordRange(float min, float max);

#endif  // MORVANE_RECORD_TEXTS_H
