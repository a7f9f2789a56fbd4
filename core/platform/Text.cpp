/*
 * String helpers that work by character code alone: trimming everything below code 33 at both
 * ends, changing the case of ASCII letters only, and turning a Windows face name into a list of
 * fallback families.
 */
#include "core/platform/Text.h"

#include <QStringList>

namespace text
{

QString trimLow(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // An all-blank string leaves begin equal to end, so the result is empty.
    while (begin < end && s.at(begin).unicode() < 33)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() < 33)
        --end;
    return s.mid(begin, end - begin);
}

QString asciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

QString asciiLower(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() - 'A' + 'a');
    return out;
}

QStringList fontFamilies(const QString& face)
{
    // 宋体 is a serif face, 黑体 a sans face; Noto CJK carries both styles on Debian.
    if (face == QStringLiteral("黑体"))
        return {face, QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"),
                QStringLiteral("WenQuanYi Zen Hei")};
    // Any face other than 黑体 gets the serif list, which ends with a sans fallback.
    return {face, QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN")};
}

} // namespace text
