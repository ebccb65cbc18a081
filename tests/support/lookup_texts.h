/*
 * Gives, as constants, the SQL of four lookup queries, each in a base form and in three further
 * dialect forms, together with the names of its parameters. The texts are kept as lists of lines,
 * so blanks at the ends of a line and blank lines at the end of a text are part of the value. The
 * lists for one query need not match: the dialects differ in how they join strings, replace a null
 * and bring in a parameter. One table of pointers at the end lets a caller walk over the four
 * queries in a loop.
 */
#pragma once
// The screen's four lookup queries: the four dialect texts of each, line by line as the screen
// carries them (leading and trailing blanks included).
#include <QStringList>

namespace lookup_texts {

// The constants below are filled by position, and four of the fields share one type. Swapping two
// of those fields here would still compile but would put one dialect's text under another's name.
struct LookupTexts {
    const char* name;
    QStringList sql;
    QStringList sqlIb;
    QStringList params; // declared text parameters
    QStringList sqlOracle;
    QStringList sqlMssql;
};

// The parameter is a list with a separator on both ends, such as _01_02_03_. Wrapping the code in
// the same separators makes the match cover a whole entry: for company 02 the search for _02_
// finds position 4, so the row is kept, while a code 2 gives _2_ and finds nothing. CHARINDEX
// takes the sought text first and INSTR takes it second, hence the swapped arguments in the last
// list.
inline const LookupTexts kEmpresa{
    "qryEmpresa",
    {
        "SELECT",
        "   CDEMPRESA,",
        "   NMEMPRESA",
        "FROM",
        "   EMPRESA",
        "WHERE",
        "   (INSTR(:P_CDEMPRESA, '_' || CDEMPRESA || '_') <> 0)",
        "ORDER BY",
        "   CDEMPRESA",
    },
    {
        "SELECT",
        "   CDEMPRESA,",
        "   NMEMPRESA",
        "FROM",
        "   EMPRESA,",
        "   PARAM(:P_CDEMPRESA) P_CDEMPRESA",
        "WHERE",
        "   (INSTR(P_CDEMPRESA.PARAM, CDEMPRESA) <> 0)",
        "ORDER BY",
        "   CDEMPRESA",
    },
    {"P_CDEMPRESA"},
    {
        "SELECT",
        "   CDEMPRESA,",
        "   NMEMPRESA",
        "FROM",
        "   EMPRESA",
        "WHERE",
        "   (INSTR(:P_CDEMPRESA, '_' || CDEMPRESA || '_') <> 0)",
        "ORDER BY",
        "   CDEMPRESA",
    },
    {
        "SELECT",
        "   CDEMPRESA,",
        "   NMEMPRESA",
        "FROM",
        "   EMPRESA",
        "WHERE",
        "   (CHARINDEX('_' + CDEMPRESA + '_', :P_CDEMPRESA) <> 0)",
        "ORDER BY",
        "   CDEMPRESA",
    },
};

// A branch is kept when its own company is in the list and also exists in EMPRESA. The trailing
// lines are not uniform: the second text ends in one line holding a blank, while the other three
// have an empty line before it. An editor or formatter that trims strings would change the values.
inline const LookupTexts kFilial{
    "qryFilial",
    {
        "SELECT",
        "   CDFILIAL,",
        "   NMFILIAL",
        "FROM",
        "   FILIAL F, ",
        "   EMPRESA E",
        "WHERE",
        "   (INSTR(:P_CDEMPRESA, '_' || F.CDEMPRESA || '_')  > 0) AND",
        "   (F.CDEMPRESA = E.CDEMPRESA)",
        "ORDER BY",
        "   CDFILIAL",
        "",
        " ",
    },
    {
        "SELECT",
        "   CDFILIAL,",
        "   NMFILIAL",
        "FROM",
        "   FILIAL F, ",
        "   EMPRESA E,",
        "   PARAM(:P_CDEMPRESA) CDEMPRESA",
        "WHERE",
        "   (INSTR(CDEMPRESA.PARAM, F.CDEMPRESA)  > 0) AND",
        "   (F.CDEMPRESA = E.CDEMPRESA)",
        "ORDER BY",
        "   CDFILIAL",
        " ",
    },
    {"P_CDEMPRESA"},
    {
        "SELECT",
        "   CDFILIAL,",
        "   NMFILIAL",
        "FROM",
        "   FILIAL F, ",
        "   EMPRESA E",
        "WHERE",
        "   (INSTR(:P_CDEMPRESA, '_' || F.CDEMPRESA || '_')  > 0) AND",
        "   (F.CDEMPRESA = E.CDEMPRESA)",
        "ORDER BY",
        "   CDFILIAL",
        "",
        " ",
    },
    {
        "SELECT",
        "   CDFILIAL,",
        "   NMFILIAL",
        "FROM",
        "   FILIAL F, ",
        "   EMPRESA E",
        "WHERE",
        "   (CHARINDEX('_' + F.CDEMPRESA + '_', :P_CDEMPRESA)  > 0) AND",
        "   (F.CDEMPRESA = E.CDEMPRESA)",
        "ORDER BY",
        "   CDFILIAL",
        "",
        " ",
    },
};

// In the NVL and ISNULL forms a null parameter is replaced by the row's own code, so the
// comparison holds for every row that has a code; a given code narrows the result to that code.
// Only the first text ends in an empty line.
inline const LookupTexts kClassFinanc{
    "qryClassFinanc",
    {
        "SELECT",
        "   CDCLASSFINA,",
        "   DSCLASSFINA",
        "FROM",
        "   CLASSFINANC",
        "WHERE",
        "    CDCLASSFINA = (NVL(:P_CDCLASSFINA, CDCLASSFINA))",
        "ORDER BY",
        "   CDCLASSFINA",
        "",
    },
    {
        "SELECT",
        "   CDCLASSFINA,",
        "   DSCLASSFINA",
        "FROM",
        "   CLASSFINANC,",
        "   PARAM(:P_CDCLASSFINA) CDCLASSFINA",
        "WHERE",
        "    CDCLASSFINA = (NVLSTR(CDCLASSFINA.PARAM, CDCLASSFINA))",
        "ORDER BY",
        "   CDCLASSFINA",
    },
    {"P_CDCLASSFINA"},
    {
        "SELECT",
        "   CDCLASSFINA,",
        "   DSCLASSFINA",
        "FROM",
        "   CLASSFINANC",
        "WHERE",
        "    CDCLASSFINA = (NVL(:P_CDCLASSFINA, CDCLASSFINA))",
        "ORDER BY",
        "   CDCLASSFINA",
    },
    {
        "SELECT",
        "   CDCLASSFINA,",
        "   DSCLASSFINA",
        "FROM",
        "   CLASSFINANC",
        "WHERE",
        "    CDCLASSFINA = (ISNULL(:P_CDCLASSFINA, CDCLASSFINA))",
        "ORDER BY",
        "   CDCLASSFINA",
    },
};

// The prefix keeps keys from the two tables apart: code 01 present in both gives R01 and B01.
// UNION ALL merges no rows, and IDTIPO tells which table a row came from.
inline const QStringList kTpBaixaText = {
    "SELECT CHAVE, CODIGO, NOME, IDTIPO",
    "FROM(",
    "SELECT 'R'||CDTPBAIXAREC AS CHAVE ,",
    "CDTPBAIXAREC AS CODIGO,",
    "NMTPBAIXAREC AS NOME,",
    "'Receber' AS IDTIPO",
    "FROM",
    "TIPOBAIXAREC",
    "UNION ALL",
    "SELECT 'B'||CDTPBAIXAPAG AS CHAVE,",
    "CDTPBAIXAPAG AS CODIGO,",
    "NMTPBAIXAPAG AS NOME,",
    "'Pagar' AS IDTIPO",
    "FROM",
    "TIPOBAIXAPAG)",
    "ORDER BY CHAVE, CODIGO, NOME, IDTIPO",
};

// SQL Server joins texts with "+".
inline const QStringList kTpBaixaMssql = {
    "SELECT CHAVE, CODIGO, NOME, IDTIPO",
    "FROM(",
    "SELECT 'R'+CDTPBAIXAREC AS CHAVE ,",
    "CDTPBAIXAREC AS CODIGO,",
    "NMTPBAIXAREC AS NOME,",
    "'Receber' AS IDTIPO",
    "FROM",
    "TIPOBAIXAREC",
    "UNION ALL",
    "SELECT 'B'+CDTPBAIXAPAG AS CHAVE,",
    "CDTPBAIXAPAG AS CODIGO,",
    "NMTPBAIXAPAG AS NOME,",
    "'Pagar' AS IDTIPO",
    "FROM",
    "TIPOBAIXAPAG)",
    "ORDER BY CHAVE, CODIGO, NOME, IDTIPO",
};

// Three dialects share one text and only the last differs. The lists are copied here, so both must
// stay defined above this constant to be initialised before it.
inline const LookupTexts kTpBaixa{
    "qryTpBaixa", kTpBaixaText, kTpBaixaText, {"P_CDTPBAIXAREC", "P_CDTPBAIXAPAG"}, kTpBaixaText, kTpBaixaMssql};

// Holds addresses, not copies. A query added above is seen by loops over this table only once its
// address is listed here too.
inline const LookupTexts* const kAll[] = {&kEmpresa, &kFilial, &kClassFinanc, &kTpBaixa};

} // namespace lookup_texts
