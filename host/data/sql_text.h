#pragma once
// Inside host/data only: reading an SQL text the way the engines do, as far as the host needs
// it — where literals, quoted names and comments are, so that a ":NAME" or a keyword inside them
// counts for nothing.
#include <QString>

#include <functional>

namespace host::internal {

struct SqlToken {
    enum class Kind {
        Word,   // letters, digits, '_' and '$': names, keywords, numbers
        Param,  // ":NAME" (start is the ':')
        Quoted, // a string literal or a quoted name, whole
        Symbol, // any other character but blanks
    };
    Kind kind;
    qsizetype start;
    qsizetype end; // one past the last character
};

struct SqlLexOptions {
    bool bracketQuotes = false; // `name` and [name] are quoted names too
    bool qLiterals = false;     // Firebird's q'{…}' literals
};

// Calls sink for every token outside comments, in order. "::" gives two symbols, no parameter.
void lexSql(const QString& text, const SqlLexOptions& options, const std::function<void(const SqlToken&)>& sink);

// Why the text is not one SELECT (or WITH … SELECT) statement; empty when it is.
QString whyNotOneSelect(const QString& text);

// Whether a Firebird text calls GEN_ID(…) or NEXT VALUE FOR outside literals and comments.
bool advancesGenerator(const QString& text);

} // namespace host::internal
