#include "host/data/sql_text.h"

#include <QStringView>

namespace host::internal {

namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The end of a literal or quoted name that starts at i with quote (a doubled quote inside is
// an escaped one); the text's end when it is not closed.
qsizetype quotedEnd(const QString& text, qsizetype i, QChar close)
{
    const qsizetype n = text.size();
    ++i;
    while (i < n) {
        if (text[i] == close) {
            if (i + 1 < n && text[i + 1] == close && close != u']') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

// Firebird's q'<delimiter>…<delimiter>' at i (the 'q'); -1 when there is none.
qsizetype qLiteralEnd(const QString& text, qsizetype i)
{
    const qsizetype n = text.size();
    if (i + 2 >= n || text[i + 1] != u'\'')
        return -1;
    QChar close = text[i + 2];
    switch (close.unicode()) {
    case u'(': close = u')'; break;
    case u'[': close = u']'; break;
    case u'{': close = u'}'; break;
    case u'<': close = u'>'; break;
    default: break;
    }
    for (qsizetype j = i + 3; j + 1 < n; ++j)
        if (text[j] == close && text[j + 1] == u'\'')
            return j + 2;
    return n;
}

} // namespace

void lexSql(const QString& text, const SqlLexOptions& options, const std::function<void(const SqlToken&)>& sink)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'' || c == u'"' || (options.bracketQuotes && (c == u'`' || c == u'['))) {
            const qsizetype end = quotedEnd(text, i, c == u'[' ? QChar(u']') : c);
            sink({SqlToken::Kind::Quoted, i, end});
            i = end;
        } else if (c == u':') {
            if (i + 1 < n && text[i + 1] == u':') {
                while (i < n && text[i] == u':') {
                    sink({SqlToken::Kind::Symbol, i, i + 1});
                    ++i;
                }
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && isWordChar(text[end]))
                ++end;
            sink({end > i + 1 ? SqlToken::Kind::Param : SqlToken::Kind::Symbol, i, end > i + 1 ? end : i + 1});
            i = end > i + 1 ? end : i + 1;
        } else if (isWordChar(c)) {
            if (options.qLiterals && (c == u'q' || c == u'Q') && (i == 0 || !isWordChar(text[i - 1]))) {
                const qsizetype end = qLiteralEnd(text, i);
                if (end > 0) {
                    sink({SqlToken::Kind::Quoted, i, end});
                    i = end;
                    continue;
                }
            }
            qsizetype end = i + 1;
            while (end < n && isWordChar(text[end]))
                ++end;
            sink({SqlToken::Kind::Word, i, end});
            i = end;
        } else {
            sink({SqlToken::Kind::Symbol, i, i + 1});
            ++i;
        }
    }
}

QString whyNotOneSelect(const QString& text)
{
    // A report query or lookup only reads: one SELECT (or WITH … SELECT) statement. Anything
    // else in a definition file would run with the operator's rights on every print.
    QString why;
    QStringView firstWord;
    bool seenEnd = false; // a ";" outside literals and comments
    bool decided = false;
    lexSql(text, SqlLexOptions{.bracketQuotes = true, .qLiterals = true}, [&](const SqlToken& t) {
        if (!why.isEmpty())
            return;
        const QStringView token = QStringView(text).mid(t.start, t.end - t.start);
        if (!decided) {
            // What the statement is shows first; its ";" inside a block are no second statement.
            if (t.kind == SqlToken::Kind::Symbol && token == u"(")
                return;
            decided = true;
            if (t.kind == SqlToken::Kind::Word && token.front().isLetter())
                firstWord = token;
            if (firstWord.compare(u"SELECT", Qt::CaseInsensitive) != 0
                && firstWord.compare(u"WITH", Qt::CaseInsensitive) != 0) {
                why = QStringLiteral("o comando não é um SELECT");
                return;
            }
        }
        if (seenEnd) {
            why = QStringLiteral("há mais de um comando SQL");
            return;
        }
        if (t.kind == SqlToken::Kind::Symbol && token == u";")
            seenEnd = true;
    });
    if (why.isEmpty() && !decided)
        return QStringLiteral("o comando não é um SELECT"); // nothing but blanks and comments
    return why;
}

bool advancesGenerator(const QString& text)
{
    bool found = false;
    QStringView previous[2];      // the two words before, when nothing else came between
    bool afterGenId = false;      // the token before was the word GEN_ID
    lexSql(text, SqlLexOptions{.qLiterals = true}, [&](const SqlToken& t) {
        if (found)
            return;
        const QStringView token = QStringView(text).mid(t.start, t.end - t.start);
        if (afterGenId && t.kind == SqlToken::Kind::Symbol && token == u"(") {
            found = true;
            return;
        }
        afterGenId = t.kind == SqlToken::Kind::Word && token.compare(u"GEN_ID", Qt::CaseInsensitive) == 0;
        if (t.kind != SqlToken::Kind::Word) {
            previous[0] = previous[1] = QStringView();
            return;
        }
        if (token.compare(u"FOR", Qt::CaseInsensitive) == 0 && previous[1].compare(u"VALUE", Qt::CaseInsensitive) == 0
            && previous[0].compare(u"NEXT", Qt::CaseInsensitive) == 0) {
            found = true;
            return;
        }
        previous[0] = previous[1];
        previous[1] = token;
    });
    return found;
}

} // namespace host::internal
