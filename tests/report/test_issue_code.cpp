// The code printed at a report's foot: read back as typed, and its check.
#include "host/report/run/issue_code.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(IssueCode, EveryCodeDrawnReadsBackAndOneSlipIsCaught)
{
    // The 32 characters of a code, without I, L, O and U.
    const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    QSet<QString> seen;
    for (int n = 0; n < 200; ++n) {
        const QString code = host::newIssueCode();
        ASSERT_EQ(code.size(), 11);
        EXPECT_EQ(code.at(5), u'-');
        EXPECT_EQ(host::normalizedIssueCode(code), code);
        // Blanks around it, small letters and a missing dash must not matter.
        EXPECT_EQ(host::normalizedIssueCode(u' ' + code.toLower().remove(u'-') + u' '), code);
        seen.insert(code);
        const QString plain = QString(code).remove(u'-');
        for (int i = 0; i < plain.size(); ++i) {
            QString typo = plain;
            // The step is 1 + n % 31, from 1 to 31, so modulo 32 the character always changes:
            // with n = 0, Z becomes 0. Two hundred codes go through every step.
            typo[i] = alphabet.at((alphabet.indexOf(plain.at(i)) + 1 + n % 31) % 32);
            EXPECT_TRUE(host::normalizedIssueCode(typo).isEmpty()) << typo.toStdString();
            // Luhn's one blind spot: 0 and Z side by side.
            const QString pair = plain.mid(i, 2);
            // Equal neighbours are left out, as swapping them gives the same code.
            if (i + 1 < plain.size() && plain.at(i) != plain.at(i + 1) && pair != u"0Z" && pair != u"Z0") {
                QString swapped = plain;
                std::swap(swapped[i], swapped[i + 1]);
                EXPECT_TRUE(host::normalizedIssueCode(swapped).isEmpty()) << swapped.toStdString();
            }
        }
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(IssueCode, LookAlikesAreReadAsWhatTheyLookLike)
{
    // A code with a 0 and a 1 in it, typed with O and l.
    QString code;
    // Codes differ from draw to draw, so several may be needed before one has both digits.
    for (int i = 0; i < 1000 && code.isEmpty(); ++i) {
        const QString c = host::newIssueCode();
        if (c.contains(u'0') && c.contains(u'1'))
            code = c;
    }
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(host::normalizedIssueCode(QString(code).replace(u'0', u'O').replace(u'1', u'l')), code);
    QString problem;
    EXPECT_TRUE(host::normalizedIssueCode(QStringLiteral("ABC"), &problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("10 caracteres"))) << problem.toStdString();
    // Nine characters, the dash and a U make the full length, so the complaint must be about the
    // letter.
    EXPECT_TRUE(host::normalizedIssueCode(code.left(10) + u'U', &problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("\"U\""))) << problem.toStdString();
}
