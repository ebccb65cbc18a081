/*
 * Collects the characters no face could draw and turns them into one sentence for the user. add()
 * keeps them in the order met, and notice() relies on that order to put neighbours from the same
 * page and text under one bracket.
 */
#include "host/report/layout/missing_characters.h"

#include <QStringList>

namespace host {

namespace {

constexpr int kListed = 10;      // characters named in the notice; the rest counted
constexpr qsizetype kQuoted = 40; // of the text it was met in

} // namespace

void MissingCharacters::add(char32_t c, int page, QStringView text)
{
    // A character met again keeps its first page and text.
    for (const Seen& s : seen_)
        if (s.c == c)
            return;
    QString quoted = text.left(kQuoted).toString();
    if (text.size() > kQuoted)
        quoted += QChar(0x2026);
    seen_.push_back({c, page, quoted});
}

QString MissingCharacters::notice() const
{
    if (seen_.empty())
        return {};
    // The characters named, those met first in the same text together: "U+0928, U+092E (página
    // 1, em "…")".
    QStringList named;
    QString codes;
    for (std::size_t i = 0; i < seen_.size() && i < std::size_t(kListed); ++i) {
        const Seen& s = seen_[i];
        if (!codes.isEmpty())
            codes += QStringLiteral(", ");
        // Four digits are a minimum: 0x928 gives U+0928, 0x1F600 gives U+1F600.
        codes += QStringLiteral("U+%1").arg(quint32(s.c), 4, 16, QLatin1Char('0')).toUpper();
        const bool last = i + 1 == seen_.size() || i + 1 == std::size_t(kListed);
        // last is tested first, so that the entry after the final one is not read.
        if (last || seen_[i + 1].page != s.page || seen_[i + 1].text != s.text) {
            named << (s.page > 0 ? QStringLiteral("%1 (página %2, em \"%3\")").arg(codes).arg(s.page).arg(s.text)
                                 : QStringLiteral("%1 (em \"%2\")").arg(codes, s.text));
            codes.clear();
        }
    }
    QString list = named.join(QStringLiteral(", "));
    // With 12 characters, ten are named and "e mais 2" follows.
    if (seen_.size() > std::size_t(kListed))
        list += QStringLiteral(" e mais %1").arg(seen_.size() - std::size_t(kListed));
    if (seen_.size() == 1)
        return QStringLiteral("1 caractere sem fonte no relatório: %1.").arg(list);
    return QStringLiteral("%1 caracteres sem fonte no relatório: %2.").arg(seen_.size()).arg(list);
}

} // namespace host
