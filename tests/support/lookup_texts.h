#pragma once
// The screen's four lookup queries: the default text and the InterBase text of each, line by line
// as the screen carries them (leading and trailing blanks included).
#include <QStringList>

namespace lookup_texts {

struct LookupTexts {
    const char* name;
    QStringList sql;
    QStringList sqlIb;
    QStringList params; // declared text parameters
};

inline const LookupTexts kEmpresa{
    "qryEmpresa",
    {
        "SELECT",
        "   CDEMPRESA,",
        "   NMEMPRESA",
        "FROM",
        "   EMPRESA",
        "WHERE",
        "   (INSTR(:P_CDEMPRESA, CDEMPRESA) <> 0)",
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
};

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
        "   (INSTR(:P_CDEMPRESA, F.CDEMPRESA)  > 0) AND",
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
};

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
};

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

inline const LookupTexts kTpBaixa{"qryTpBaixa", kTpBaixaText, kTpBaixaText, {"P_CDTPBAIXAREC", "P_CDTPBAIXAPAG"}};

} // namespace lookup_texts
