/*
 * Makes and verifies the short codes printed on reports. A new code is nine random symbols plus a
 * check computed from them; typed text is reduced to the same ten symbols and its check
 * recomputed. Both directions share one alphabet, in which a symbol's position is its value, so
 * reordering it would make codes already issued fail.
 */
#include "host/report/run/issue_code.h"

#include <QRandomGenerator>

namespace host {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"; // 32 symbols
constexpr int kSymbols = 9;

int valueOf(QChar c)
{
    // The bound of 32 keeps the string's terminating null out of the search.
    for (int i = 0; i < 32; ++i)
        if (c == QLatin1Char(kAlphabet[i]))
            return i;
    return -1;
}

// Luhn's scheme over 32 symbols: every other symbol doubled (folded back into the alphabet),
// so that a single change and a swap of two neighbours both change the sum.
int checkValue(const QString& symbols)
{
    int sum = 0;
    bool twice = true; // the last symbol before the check is doubled
    for (qsizetype i = symbols.size() - 1; i >= 0; --i) {
        int v = valueOf(symbols.at(i));
        if (twice) {
            v *= 2;
            // Folding keeps the result within 0 to 31: K is 19, doubled 38, and 38 / 32 + 38 % 32
            // gives 1 + 6 = 7.
            v = v / 32 + v % 32;
        }
        sum += v;
        twice = !twice;
    }
    // The outer remainder matters when the sum is a multiple of 32: 64 gives 32, which must become
    // 0 to be a symbol.
    return (32 - sum % 32) % 32;
}

QString grouped(const QString& code) { return code.left(5) + u'-' + code.mid(5); }

} // namespace

QString newIssueCode()
{
    QString symbols;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kSymbols; ++i)
        symbols += QLatin1Char(kAlphabet[random->bounded(32)]);
    return grouped(symbols + QLatin1Char(kAlphabet[checkValue(symbols)]));
}

QString normalizedIssueCode(const QString& typed, QString* problem)
{
    QString code;
    for (QChar c : typed) {
        if (c.isSpace() || c == u'-' || c == u'.')
            continue;
        c = c.toUpper();
        // Tested after toUpper, so a small o, i or l is read the same way.
        if (c == u'O')
            c = u'0';
        else if (c == u'I' || c == u'L')
            c = u'1';
        if (valueOf(c) < 0) {
            if (problem)
                *problem = QStringLiteral("O caractere \"%1\" não faz parte de um código de emissão.").arg(c);
            return {};
        }
        code += c;
    }
    // Also ensures that back() below has a symbol to read.
    if (code.size() != kSymbols + 1) {
        if (problem)
            *problem = QStringLiteral("Um código de emissão tem 10 caracteres (como 7K3MQ-9TDXR); foram digitados %1.")
                           .arg(code.size());
        return {};
    }
    if (valueOf(code.back()) != checkValue(code.left(kSymbols))) {
        if (problem)
            *problem = QStringLiteral("O código %1 não confere: confira os caracteres digitados.").arg(grouped(code));
        return {};
    }
    return grouped(code);
}

} // namespace host
