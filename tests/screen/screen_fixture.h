#pragma once
// The real screen in a real MDI area, offscreen, on a small SQLite database the fixture builds.

#include "Cli_fxm47500/fxm47500.h"
#include "tests/support/fake_host.h"

#include "host/core/params.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_output.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/date_edit_plus.h"
#include "host/widgets/list_picker.h"

#include "host/report/run/report_job.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace screen_tests {

using Cli_fxm47500::TfrmEntradSai;

inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}


// The key-field values of the rows a data source hands to the picker, in row order.
inline QStringList keysOffered(host::TDataSource* source, const QString& keyField)
{
    QStringList keys;
    host::TADOIBQuery* q = source ? source->DataSet : nullptr;
    if (!q || !q->Active())
        return keys;
    int column = -1;
    for (std::size_t c = 0; c < q->Fields().size(); ++c)
        if (q->Fields()[c]->FieldName.compare(keyField, Qt::CaseInsensitive) == 0)
            column = static_cast<int>(c);
    if (column < 0)
        return keys;
    for (int row = 0; row < q->RecordCount(); ++row)
        keys << q->value(row, column);
    return keys;
}

// The widget holding the input focus in the screen's window; a date editor's inner line edit
// counts as the editor.
inline bool focusIsOn(TfrmEntradSai& s, const QWidget* target)
{
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != s.window())
        f = s.focusWidget();
    return f && target && (f == target || target->isAncestorOf(f));
}

inline QString focusName(TfrmEntradSai& s)
{
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != s.window())
        f = s.focusWidget();
    for (QWidget* w = f; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && w->objectName() != QLatin1String("edit"))
            return w->objectName();
    return QStringLiteral("(nenhum)");
}

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        host::TfrmDadosGerRel::setReportDirectory(QStringLiteral(HOST_REPORTS_DIR));
        host::setReportOutput(host::batchReportOutput(QString()));
        const QString file = dir.filePath(QStringLiteral("fixture.db"));
        {
            auto s = host::ConnectionSettings::parse(file);
            s.createIfMissing = true;
            host::dtmDBGeral().open(s);
        }
        exec({"CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))",
              "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30), CDEMPRESA VARCHAR(2), DTPROC DATE)",
              "CREATE TABLE CLASSFINANC (CDCLASSFINA VARCHAR(6) PRIMARY KEY, DSCLASSFINA VARCHAR(30))",
              "CREATE TABLE TIPOBAIXAREC (CDTPBAIXAREC VARCHAR(2) PRIMARY KEY, NMTPBAIXAREC VARCHAR(50))",
              "CREATE TABLE TIPOBAIXAPAG (CDTPBAIXAPAG VARCHAR(2) PRIMARY KEY, NMTPBAIXAPAG VARCHAR(50))",
              "INSERT INTO EMPRESA VALUES ('01', 'Zelquora Comércio Ltda.'), ('02', 'Mirvantel Indústria S.A.'), "
              "('03', 'Terceira Serviços'), ('09', 'Fora do operador')",
              "INSERT INTO FILIAL VALUES ('0101', 'Matriz São Paulo', '01', '2026-12-16'), ('0102', 'Campinas', '01', NULL), "
              "('0201', 'Joinville', '02', NULL), ('0301', 'Recife', '03', NULL), ('0901', 'Outra', '09', NULL), "
              "('9901', 'Sem empresa', '99', NULL)",
              "INSERT INTO CLASSFINANC VALUES ('201001', 'Aluguel'), ('101001', 'Vendas à vista'), ('101002', 'Vendas a prazo')",
              "INSERT INTO TIPOBAIXAREC VALUES ('01', 'Dinheiro'), ('04', 'PIX')",
              "INSERT INTO TIPOBAIXAPAG VALUES ('01', 'Dinheiro'), ('02', 'Boleto bancário')"});
        fake.empresasOper = QStringLiteral("_01_02_03_");
        fake.processingDate = host::fromQDate(QDate(2026, 12, 16)); // a Wednesday
        window = std::make_unique<QMainWindow>();
        mdi = new QMdiArea(window.get());
        window->setCentralWidget(mdi);
        window->resize(900, 700);
        window->show();
        host::Application().setMdiArea(mdi);
        Cli_fxm47500::initialization();
    }

    void TearDown() override
    {
        host::Application().closeAllForms();
        settle();
        // As the host ends: the runs' workers are joined before the connection goes.
        host::ReportJob::finishAll();
        host::Application().setMdiArea(nullptr);
        window.reset();
        host::dtmDBGeral().close();
        // A fresh unit state for the next test, as after a reload.
        Cli_fxm47500::bostCriado = false;
    }

    void exec(std::initializer_list<const char*> statements)
    {
        QSqlQuery q(host::dtmDBGeral().database());
        for (const char* s : statements)
            ASSERT_TRUE(q.exec(QString::fromUtf8(s))) << s;
    }

    // Opens the screen as the host does and lets its first activation run.
    TfrmEntradSai& open()
    {
        Cli_fxm47500::CriaEntradaSaidaCaixa();
        settle();
        EXPECT_TRUE(Cli_fxm47500::frmEntradSai);
        return *Cli_fxm47500::frmEntradSai;
    }

    // Activates another child window and then the screen again.
    void reactivate(TfrmEntradSai& s)
    {
        auto* other = mdi->addSubWindow(new QWidget);
        other->show();
        mdi->setActiveSubWindow(other);
        settle();
        mdi->setActiveSubWindow(s.subWindow());
        settle();
        other->close();
        delete other;
        settle();
    }

    // What the binding sends for every parameter of the convention's first family members.
    QString bound(TfrmEntradSai& s, const char* name)
    {
        host::TParams p;
        for (const char* n : {"P_CDEMPRESA", "P_CDFILIAL", "P_TCDFILIAL", "P_CDCLASSFINA", "P_CDTPBAIXAREC",
                              "P_CDTPBAIXAPAG", "P_DTINICIAL", "P_DTFINAL", "P_DTBAIXAINI", "P_DTBAIXAFIN", "P_TIPOFLUXO",
                              "P_STATUS", "P_SALDOINI"})
            p.CreateParam(host::TFieldType::ftUnknown, QString::fromLatin1(n));
        bool handled = false;
        s.rpddPadraoBeforeGetQueryParams(p, handled);
        return p.ParamByName(QString::fromLatin1(name)).AsString();
    }

    // Scripts the picker: records the keys each call is offered and, when given, leaves pick
    // as the new selection; the picker's result is ret.
    void scriptPicker(std::optional<QString> pick = std::nullopt, bool ret = true)
    {
        fake.picker = [this, pick, ret](host::TDataSource* source, const QString& keyField, const QString&,
                                        QString& selection) {
            offered.push_back(keysOffered(source, keyField));
            if (pick)
                selection = *pick;
            return ret;
        };
    }

    // Selects a report by its exact title, adding the title to the list when it is not there.
    void selectReport(TfrmEntradSai& s, const QString& title)
    {
        int i = s.cbbReportNames->findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0) {
            s.cbbReportNames->addItem(title);
            i = s.cbbReportNames->count() - 1;
        }
        if (s.cbbReportNames->currentIndex() == i)
            s.cbbReportNamesChange(s.cbbReportNames);
        else
            s.cbbReportNames->setCurrentIndex(i);
    }

    // Makes the main window the active one, so that focus moves are real and exits run.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        settle();
    }

    std::vector<QStringList> offered;

    QTemporaryDir dir;
    testing_support::FakeHost fake;
    std::unique_ptr<QMainWindow> window;
    QMdiArea* mdi = nullptr;
};

} // namespace screen_tests
