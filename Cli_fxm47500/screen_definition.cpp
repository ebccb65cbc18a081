/*
 * Describes the screen as data: its window, the changes to the frame's components, the new
 * components, the status choices, the message catalogue and the lookup queries. The screen's
 * constructor walks these tables and creates the objects, storing them through the pointers to
 * members that the rows carry, so the tables hold no widget themselves. Each table is a static
 * inside its function, built at the first call and returned by reference, so a pointer into one,
 * such as the component table's pointer to the status choices, stays valid. Order carries meaning
 * in several of them: parents precede children, and the status choices are known by their index.
 */
#include "Cli_fxm47500/screen_definition.h"

#include "host/widgets/colors.h"

namespace fxm47500 {

using host::clBtnFace;
using host::clInfoBk;

// A screen member and its name, in one word.
#define NAMED(member) named(&TfrmEntradSai::member, #member)

// The object name is an identifier and is set as it stands, while the caption goes through
// translation. The width of 390 matches the one given to the frame's grbDadosRel below, so the two
// change together.
const WindowDef& windowDefinition()
{
    static const WindowDef w{"frmEntradSai", "Entradas e Saídas do Caixa", 390, 404, 1150, 246, 47500};
    return w;
}

const std::vector<FrameDef>& frameDefinitions()
{
    // In these rows "keep" leaves a bound as the frame has it, and a null text leaves the caption
    // alone. The columns hold pointers to members of different types, so a row works only for a
    // component kind that the definition's variant lists.
    static const std::vector<FrameDef> defs = {
        // component                 text        left  top   width height fixed width
        {&TfrmEntradSai::lblCodTela,     "FXM47500", 302,  36,   52,   13,   false},
        {&TfrmEntradSai::grbDadosRel,    nullptr,    keep, keep, 390,  377,  false},
        {&TfrmEntradSai::bvlSeparator,   nullptr,    keep, keep, 386,  keep, false},
        {&TfrmEntradSai::panRelat,       nullptr,    keep, keep, 386,  keep, false},
        {&TfrmEntradSai::lblRelat,       nullptr,    keep, keep, 53,   keep, true},
        {&TfrmEntradSai::cbbReportNames, nullptr,    61,   keep, 324,  keep, false},
        {&TfrmEntradSai::panMenu,        nullptr,    keep, keep, 390,  keep, false},
        {&TfrmEntradSai::lblCodRel,      "FXM475",   keep, keep, 40,   keep, false},
    };
    return defs;
}

// The group boxes come first because a child's row needs its parent already created. Tab positions
// count within one parent, and -1 leaves a component out of the chain. The boxes fill the 390 by
// 377 container closely: "Empresa" spans 4 to 161 and "Filial" starts at 165, while "Saldo
// Inicial" ends at 304 + 65 = 369. A box made larger therefore needs its neighbours moved.
const std::vector<ComponentDef>& componentDefinitions()
{
    // Bounds are pixels at 96 dpi within the parent; group boxes lie in the frame's grbDadosRel.
    static const std::vector<ComponentDef> defs = {
        // component             parent                         caption   l    t    w    h  tab font                color      enabled checked
        {NAMED(grbEmpresa),      &TfrmEntradSai::grbDadosRel,    "Empresa",                  4,  45, 157, 70, 1, FontKind::GroupBold, 0, true, false},
        {NAMED(grbFilial),       &TfrmEntradSai::grbDadosRel,    "Filial",                 165,  45, 100, 70, 2, FontKind::GroupBold, 0, true, false},
        {NAMED(Status),          &TfrmEntradSai::grbDadosRel,    "Status",                 268,  45, 118, 70, 7, FontKind::GroupBold, 0, true, false},
        {NAMED(grbClassFinanc),  &TfrmEntradSai::grbDadosRel,    "Classificação Financeira", 5, 115, 157, 70, 3, FontKind::GroupBold, 0, true, false},
        {NAMED(grbData),         &TfrmEntradSai::grbDadosRel,    "Período",                165, 115, 221, 70, 4, FontKind::GroupBold, 0, true, false},
        {NAMED(grbConta),        &TfrmEntradSai::grbDadosRel,    "Tipo de Fluxo",            4, 187, 382, 44, 5, FontKind::GroupBold, 0, true, false},
        {NAMED(grbTpBaixa),      &TfrmEntradSai::grbDadosRel,    "Tipo de Baixa",            2, 231, 159, 70, 8, FontKind::GroupBold, 0, true, false},
        {NAMED(grbDataBaixa),    &TfrmEntradSai::grbDadosRel,    "Data da Baixa",          165, 231, 221, 70, 9, FontKind::GroupBold, 0, true, false},
        {NAMED(grbSaldoIni),     &TfrmEntradSai::grbDadosRel,    "Saldo Inicial",            4, 304, 382, 65, 6, FontKind::GroupBold, 0, true, false},

        {NAMED(rdgTodos),        &TfrmEntradSai::grbEmpresa,     "Todas",   6, 18,  60, 17,  0, FontKind::Inherit, 0, true, false},
        {NAMED(rdgLista),        &TfrmEntradSai::grbEmpresa,     "Lista",   6, 43,  60, 17,  1, FontKind::Inherit, 0, true, false},
        {NAMED(sbtLista),        &TfrmEntradSai::grbEmpresa,     "",       66, 40,  21, 21, -1, FontKind::Inherit, 0, true, false},
        {NAMED(rdgTodasFilial),  &TfrmEntradSai::grbFilial,      "Todas",   6, 18,  60, 17,  0, FontKind::Inherit, 0, true, false},
        {NAMED(rdgListaFilial),  &TfrmEntradSai::grbFilial,      "Lista",   6, 43,  60, 17,  1, FontKind::Inherit, 0, true, false},
        {NAMED(sbtListaFilial),  &TfrmEntradSai::grbFilial,      "",       66, 40,  21, 21, -1, FontKind::Inherit, 0, true, false},
        {NAMED(rdgTClassFinanc), &TfrmEntradSai::grbClassFinanc, "Todas",  6, 18,  60, 17,  0, FontKind::Inherit, 0, true, false},
        {NAMED(rdgLClassFinanc), &TfrmEntradSai::grbClassFinanc, "Lista",  6, 43,  60, 17,  1, FontKind::Inherit, 0, true, false},
        {NAMED(sbtListaClass),   &TfrmEntradSai::grbClassFinanc, "",      66, 40,  21, 21, -1, FontKind::Inherit, 0, true, false},
        {NAMED(rdgTTpBaixa),     &TfrmEntradSai::grbTpBaixa,     "Todas",   8, 18, 113, 17,  0, FontKind::Inherit, 0, true, false},
        {NAMED(rgdLTpBaixa),     &TfrmEntradSai::grbTpBaixa,     "Lista",   6, 43,  60, 17,  1, FontKind::Inherit, 0, true, false},
        {NAMED(sbtListaTpBaixa), &TfrmEntradSai::grbTpBaixa,     "",       66, 40,  21, 21, -1, FontKind::Inherit, 0, true, false},

        {NAMED(lblPeriDe),       &TfrmEntradSai::grbData,        "de",      6, 18,  20, 13, -1, FontKind::GroupBold, 0, true, false},
        {NAMED(lblPeriAte),      &TfrmEntradSai::grbData,        "até",     6, 43,  29, 13, -1, FontKind::GroupBold, 0, true, false},
        {NAMED(depDataIni),      &TfrmEntradSai::grbData,        "",       31, 15, 100, 21,  0, FontKind::Plain, clInfoBk, true, false},
        {NAMED(depDataFin),      &TfrmEntradSai::grbData,        "",       31, 40, 100, 21,  1, FontKind::Plain, clInfoBk, true, false},
        {NAMED(edtDtIni),        &TfrmEntradSai::grbData,        "",      135, 15,  80, 21,  2, FontKind::Plain, clBtnFace, false, false},
        {NAMED(edtDtFin),        &TfrmEntradSai::grbData,        "",      135, 40,  80, 21,  3, FontKind::Plain, clBtnFace, false, false},

        {NAMED(lblDataBaixaDe),  &TfrmEntradSai::grbDataBaixa,   "de",      6, 18,  20, 13, -1, FontKind::GroupBold, 0, true, false},
        {NAMED(lblDataBaixaAte), &TfrmEntradSai::grbDataBaixa,   "até",     6, 43,  29, 13, -1, FontKind::GroupBold, 0, true, false},
        {NAMED(depDataBaixaIni), &TfrmEntradSai::grbDataBaixa,   "",       31, 15, 100, 21,  0, FontKind::Plain, 0, true, false},
        {NAMED(depDataBaixaFin), &TfrmEntradSai::grbDataBaixa,   "",       31, 40, 100, 21,  1, FontKind::Plain, 0, true, false},

        {NAMED(chbEmpenho),      &TfrmEntradSai::grbConta,       "Empenho",   6, 19, 75, 17, 0, FontKind::Inherit, 0, true, true},
        {NAMED(chbPrevisto),     &TfrmEntradSai::grbConta,       "Previsto", 128, 19, 71, 17, 1, FontKind::Inherit, 0, true, false},
        {NAMED(chbReal),         &TfrmEntradSai::grbConta,       "Real",     272, 19, 53, 17, 2, FontKind::Inherit, 0, true, false},

        {NAMED(rbtZero),         &TfrmEntradSai::grbSaldoIni,    "Zero",                                          8, 16, 113, 17, 0, FontKind::Inherit, 0, true, false},
        {NAMED(rbtTotCCor),      &TfrmEntradSai::grbSaldoIni,    "Total das Contas Correntes",                  118, 16, 177, 17, 1, FontKind::Inherit, 0, true, false},
        {NAMED(rbtTotCCorLimit), &TfrmEntradSai::grbSaldoIni,    "Total das Contas Correntes + Limite de Crédito", 8, 40, 328, 17, 2, FontKind::Inherit, 0, true, false},

        {NAMED(cbbStatus),       &TfrmEntradSai::Status,         "",        6, 16, 105, 21, 0, FontKind::GroupBold, 0, true, false, &statusItems()},
    };
    // A new component needs a member in the screen's class and a row here after its parent's.
    // NAMED takes the object name from the member, so the two cannot drift apart.
    return defs;
}

// The position of an item is its meaning: the captured filter carries the list's index and not its
// text. FormCreate selects index 3, "Todas", so a choice inserted before it would change both the
// default and what the reports receive.
const QStringList& statusItems()
{
    static const QStringList items = {QStringLiteral("Baixada"), QStringLiteral("Em Aberto"), QStringLiteral("Planejada"),
                                      QStringLiteral("Todas")};
    return items;
}

// Each line is a key, a bar and a text. The code asks for messages by key, so a text can be
// reworded freely, but a changed key must also change where it is used, as "Empr_nCad" in the
// company lookup. The "%s" marks in a text are places for values and have to survive a
// translation.
const QStringList& catalogueDefinition()
{
    static const QStringList lines = {
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' não foi encontrado no diretório '%s'."),
        QStringLiteral("NovoCaption|Título do Relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
        QStringLiteral("Empresa|Empresa"),
        QStringLiteral("Filial|Filial | Não há filial cadastrada para a empresa informada."),
        QStringLiteral("Empresa_ni|Empresa deve ser informada"),
        QStringLiteral("Filial_ni|Filial deve ser informada"),
        QStringLiteral("Empr_nCad|Não há empresa cadastrada."),
        QStringLiteral("Class_ni|Classificação financeira deve ser informada."),
        QStringLiteral("Class_nCad|Não há classificação financeira cadastrada."),
        QStringLiteral("Class|Classificação Financeira."),
        QStringLiteral("DataIni_ni|Data inicial do período deve ser informada."),
        QStringLiteral("DataInicial_mai|A Data Final do Período não pode ser menor que a Data Inicial do Período."),
        QStringLiteral("DataFin_ni|Data final do período deve ser informada."),
        QStringLiteral("Fluxo_ini|Tipo de fluxo deve ser informado."),
        QStringLiteral("Data_Inv|não é uma data válida."),
        QStringLiteral("TpBaixa|Tipo de Baixa"),
        QStringLiteral("DataBaixaFin_Menor|A Data Final da Baixa não pode ser menor que a Data Inicial da Baixa."),
        QStringLiteral("DataBaixaIni_Vazio|Favor informar a Data de Baixa Inicial."),
        QStringLiteral("DataBaixaFin_Vazio|Favor informar a Data de Baixa Final."),
        QStringLiteral("TpBaixa_ni|Tipo de baixa deve ser informado."),
        // The settlement-type lookup reports an empty result under this key too.
        QStringLiteral("TpBaixa_nCad|Não há tipo de baixa cadastrado."),
    };
    return lines;
}

const std::vector<QueryDef>& queryDefinitions()
{
    // The lambda runs once, at the first call. It lets the variants for SQL Server be made from a
    // copy of the common text with only the differing lines replaced.
    static const std::vector<QueryDef> defs = [] {
        std::vector<QueryDef> q;

        // A selection text holds its keys between "_": a code is looked for whole, between "_", so that
        // company "1" is not found inside "_10_". Firebird's INSTR, the host's own, looks for it so.
        const QStringList empresa = {"SELECT", "   CDEMPRESA,", "   NMEMPRESA", "FROM", "   EMPRESA", "WHERE",
                                     "   (INSTR(:P_CDEMPRESA, '_' || CDEMPRESA || '_') <> 0)", "ORDER BY", "   CDEMPRESA"};
        // Index 6 is the line after "WHERE", counted from zero. A line added above it moves the
        // condition, and the replacement would then overwrite the wrong one. CHARINDEX takes the
        // text sought first and the text searched second, the reverse of INSTR.
        QStringList empresaMssql = empresa;
        empresaMssql[6] = QStringLiteral("   (CHARINDEX('_' + CDEMPRESA + '_', :P_CDEMPRESA) <> 0)");
        // The four texts stand in the order common, Oracle, SQL Server and Firebird. In the common
        // one, a parameter of "_01_03_" finds "_01_" at position 1 and "_03_" at 4, as neighbours
        // share an underscore; "_02_" gives 0 and its company is left out.
        q.push_back({NAMED(qryEmpresa), empresa, empresa, empresaMssql,
                     {"SELECT", "   CDEMPRESA,", "   NMEMPRESA", "FROM", "   EMPRESA,", "   PARAM(:P_CDEMPRESA) P_CDEMPRESA",
                      "WHERE", "   (INSTR(P_CDEMPRESA.PARAM, CDEMPRESA) <> 0)", "ORDER BY", "   CDEMPRESA"},
                     {"P_CDEMPRESA"},
                     {{NAMED(qryEmpresaCDEMPRESA), "CDEMPRESA", "Código", 2, true, true},
                      {NAMED(qryEmpresaNMEMPRESA), "NMEMPRESA", "Nome", 40, false, true}},
                     NAMED(dtsEmpresa__), true});

        // The parameter holds companies, not branches: a branch is listed when its company's code
        // is in that text. The join with EMPRESA also drops branches whose company has no row
        // there.
        const QStringList filial = {"SELECT", "   CDFILIAL,", "   NMFILIAL", "FROM", "   FILIAL F, ", "   EMPRESA E", "WHERE",
                                    "   (INSTR(:P_CDEMPRESA, '_' || F.CDEMPRESA || '_')  > 0) AND", "   (F.CDEMPRESA = E.CDEMPRESA)",
                                    "ORDER BY", "   CDFILIAL", "", " "};
        QStringList filialMssql = filial;
        // Here the condition is at index 7, because the FROM list has two lines. The replacement
        // has to keep the closing AND, which ties it to the join condition on the next line.
        filialMssql[7] = QStringLiteral("   (CHARINDEX('_' + F.CDEMPRESA + '_', :P_CDEMPRESA)  > 0) AND");
        // The Firebird text reads the parameter through PARAM, joined under the name CDEMPRESA;
        // CDEMPRESA.PARAM is thus the value passed in, and F.CDEMPRESA the branch's column.
        q.push_back({NAMED(qryFilial), filial, filial, filialMssql,
                     {"SELECT", "   CDFILIAL,", "   NMFILIAL", "FROM", "   FILIAL F, ", "   EMPRESA E,",
                      "   PARAM(:P_CDEMPRESA) CDEMPRESA", "WHERE", "   (INSTR(CDEMPRESA.PARAM, F.CDEMPRESA)  > 0) AND",
                      "   (F.CDEMPRESA = E.CDEMPRESA)", "ORDER BY", "   CDFILIAL", " "},
                     {"P_CDEMPRESA"},
                     {{NAMED(qryFilialCDFILIAL), "CDFILIAL", "Código", 4, true, true},
                      {NAMED(qryFilialNMFILIAL), "NMFILIAL", "Nome", 30, false, true}},
                     NAMED(dtsFilial__), true});

        // With a NULL parameter NVL falls back to the column, which then equals itself, so every
        // row with a code passes. With a code in the parameter, only that classification would
        // remain. The lookup clears the parameter and so uses the first case.
        const QStringList classe = {"SELECT", "   CDCLASSFINA,", "   DSCLASSFINA", "FROM", "   CLASSFINANC", "WHERE",
                                    "    CDCLASSFINA = (NVL(:P_CDCLASSFINA, CDCLASSFINA))", "ORDER BY", "   CDCLASSFINA", ""};
        // Takes the first nine of the ten lines, which drops the empty one at the end. The
        // condition keeps its place at index 6, where the next variant replaces it.
        QStringList classeOracle = classe.mid(0, 9);
        QStringList classeMssql = classeOracle;
        // ISNULL with two arguments is SQL Server's counterpart of NVL.
        classeMssql[6] = QStringLiteral("    CDCLASSFINA = (ISNULL(:P_CDCLASSFINA, CDCLASSFINA))");
        // In the Firebird text CDCLASSFINA names both the joined PARAM result and the table's
        // column: with ".PARAM" it is the value passed in, alone it is the column. NVLSTR takes
        // the part of NVL.
        q.push_back({NAMED(qryClassFinanc), classe, classeOracle, classeMssql,
                     {"SELECT", "   CDCLASSFINA,", "   DSCLASSFINA", "FROM", "   CLASSFINANC,",
                      "   PARAM(:P_CDCLASSFINA) CDCLASSFINA", "WHERE",
                      "    CDCLASSFINA = (NVLSTR(CDCLASSFINA.PARAM, CDCLASSFINA))", "ORDER BY", "   CDCLASSFINA"},
                     {"P_CDCLASSFINA"},
                     {{NAMED(qryClassFinancCDCLASSFINA), "CDCLASSFINA", "Código", 6, true, true},
                      {NAMED(qryClassFinancDSCLASSFINA), "DSCLASSFINA", "Descrição", 30, false, true}},
                     NAMED(dtsClassFinanc__), true});

        // Receivable and payable settlement types come from two tables that may use the same code.
        // The prefix keeps them apart: code 01 becomes "R01" for one to receive and "B01" for one
        // to pay. UNION ALL can join the tables without looking for duplicates, since the prefixes
        // already make the rows differ.
        const QStringList tipo = {"SELECT CHAVE, CODIGO, NOME, IDTIPO", "FROM(", "SELECT 'R'||CDTPBAIXAREC AS CHAVE ,",
                                  "CDTPBAIXAREC AS CODIGO,", "NMTPBAIXAREC AS NOME,", "'Receber' AS IDTIPO", "FROM",
                                  "TIPOBAIXAREC", "UNION ALL", "SELECT 'B'||CDTPBAIXAPAG AS CHAVE,", "CDTPBAIXAPAG AS CODIGO,",
                                  "NMTPBAIXAPAG AS NOME,", "'Pagar' AS IDTIPO", "FROM", "TIPOBAIXAPAG)",
                                  "ORDER BY CHAVE, CODIGO, NOME, IDTIPO"};
        // SQL Server joins texts with "+"; it has no "||".
        QStringList tipoMssql = tipo;
        // Indexes 2 and 9 are the first lines of the two inner SELECTs, where the prefix is joined
        // to the code. Lines added to the first SELECT would move the second one.
        tipoMssql[2] = QStringLiteral("SELECT 'R'+CDTPBAIXAREC AS CHAVE ,");
        tipoMssql[9] = QStringLiteral("SELECT 'B'+CDTPBAIXAPAG AS CHAVE,");
        // CHAVE, the prefixed key that the lookup hands to the picker, is not visible; the user
        // sees the plain code, the name and the type. Its width of 3 is the prefix plus the two
        // characters of CODIGO, so a wider code needs both widths raised.
        q.push_back({NAMED(qryTpBaixa), tipo, tipo, tipoMssql, tipo,
                     {"P_CDTPBAIXAREC", "P_CDTPBAIXAPAG"},
                     {{NAMED(qryTpBaixaCHAVE), "CHAVE", nullptr, 3, false, false},
                      {NAMED(qryTpBaixaCODIGO), "CODIGO", "Código", 2, false, true},
                      {NAMED(qryTpBaixaNOME), "NOME", "Nome", 50, false, true},
                      {NAMED(qryTpBaixaIDTIPO), "IDTIPO", "Tipo", 10, false, true}},
                     NAMED(dtsTpBaixa__), false});
        return q;
    }();
    return defs;
}

#undef NAMED

} // namespace fxm47500
