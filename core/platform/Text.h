#pragma once

#include <QString>

namespace text
{
// Removes at both ends every character whose code is below 33 (blanks and control characters).
QString trimLow(const QString& s);
// Upper-/lower-cases the ASCII letters only; every other character stays as it is.
QString asciiUpper(const QString& s);
QString asciiLower(const QString& s);
// A font family list for a Windows face name, with the CJK faces that stand in for it here.
QStringList fontFamilies(const QString& face);
} // namespace text
