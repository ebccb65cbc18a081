// The package as the host sees it: its exports, loading and unloading, and the single screen.
#include "tests/support/fake_host.h"

#include "host/core/exceptions.h"
#include "host/core/params.h"
#include "host/data/database.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/runtime/runtime.h"
#include "host/widgets/date_edit_plus.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// The path is joined at compile time from neighbouring literals, so HOST_MODULES_DIR has to expand
// to a string literal.
const QString kModule = QStringLiteral(HOST_MODULES_DIR "/PKG_FXM47500.so");

void settle()
{
    // Several rounds, because handling one event can post others that a single round might leave
    // waiting.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Loads the module afresh for each test, against a new database with two companies. The tests
// reach the screen through exported names, the host's lists of forms and modules, and object
// names, never through the screen's own class.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        host::TfrmDadosGerRel::setReportDirectory(dir.path()); // no reports: only the frame's message
        auto s = host::ConnectionSettings::parse(dir.filePath(QStringLiteral("m.db")));
        // The temporary directory is new, so the database file does not exist yet and opening has
        // to create it.
        s.createIfMissing = true;
        host::dtmDBGeral().open(s);
        QSqlQuery q(host::dtmDBGeral().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2), NMEMPRESA VARCHAR(40))")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('01', 'Um'), ('02', 'Dois')")));
        // The window takes ownership of the area here, which is why mdi is a plain pointer that is
        // never deleted.
        window.setCentralWidget(mdi);
        window.show();
        host::Application().setMdiArea(mdi);
        package = host::TPackage::load(kModule);
    }

    void TearDown() override
    {
        // Forms go before the module: their code lives in the library, so a form still alive after
        // unload() would call into memory that is no longer mapped. settle() runs the events that
        // closing has posted.
        host::Application().closeAllForms();
        settle();
        // Null if SetUp stopped at a failed assertion before the load. In
        // LoadRegistersAndUnloadUnregisters this is the second unload() of the same package.
        if (package)
            package->unload();
        host::Application().setMdiArea(nullptr);
        host::dtmDBGeral().close();
    }

    void iniProc()
    {
        package->procedure("IniProc")();
        // Runs the events posted by creating or re-showing the screen, so the caller sees its
        // settled state.
        settle();
    }

    // Gives direct access to a variable inside the loaded library. Nothing checks T against the
    // real type, and the reference is dead once the package is unloaded.
    template <class T>
    T& variable(const char* mangled)
    {
        void* p = package->symbol(mangled);
        EXPECT_TRUE(p) << mangled;
        return *static_cast<T*>(p);
    }
    // In the mangled name, 12 and 10 are the lengths of Cli_fxm47500 and bostCriado. Renaming
    // either means changing its count too.
    bool& bostCriado() { return variable<bool>("_ZN12Cli_fxm4750010bostCriadoE"); }

    host::TfrmDadosGerRel* screen()
    {
        // The last form in the host's list, or null with none open. It is returned as the base
        // class, so its controls have to be found by object name.
        const auto forms = host::Application().forms();
        return forms.isEmpty() ? nullptr : forms.constLast();
    }

    // The company and branch texts as the screen sends them to a report.
    QString sent(host::TfrmDadosGerRel* form, const char* name)
    {
        // Builds a small parameter list, lets the screen fill it through its report event, and
        // reads one value back. P_TCDFILIAL is added on each call, although its value is not
        // returned.
        host::TParams p;
        p.CreateParam(host::TFieldType::ftUnknown, QString::fromLatin1(name));
        p.CreateParam(host::TFieldType::ftUnknown, QStringLiteral("P_TCDFILIAL"));
        form->rpddPadrao->DoBeforeGetQueryParams(p);
        return p.ParamByName(QString::fromLatin1(name)).AsString();
    }

    // Members are destroyed in reverse order: the package first, then the window with its area,
    // then the fake host, and the directory with the database file last.
    QTemporaryDir dir;
    testing_support::FakeHost fake;
    QMainWindow window;
    QMdiArea* mdi = new QMdiArea;
    std::unique_ptr<host::TPackage> package;
};

} // namespace

TEST(ModuleExports, ExactlyTheModulesInterface)
{
    QProcess nm;
    // Lists the dynamic symbols that the library itself defines, with C++ names in readable form.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"), kModule});
    ASSERT_TRUE(nm.waitForFinished(30000));
    // A set, because the variants the compiler emits for one constructor or destructor read the
    // same once demangled and should count as one name.
    QSet<QString> names;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // A line holds address, type and name, and the name may contain spaces. "0000 V vtable for
        // A" splits into five parts, and joining from the third restores "vtable for A".
        if (parts.size() >= 3)
            names.insert(parts.mid(2).join(QLatin1Char(' ')));
    }
    QSet<QString> expected = {
        "IniProc", "Initialize", "Finalize", "GetPackageInfoTable",
        "Pkg_fxm47500::initialization()", "Pkg_fxm47500::Initialize()", "Pkg_fxm47500::Finalize()",
        "Pkg_fxm47500::GetPackageInfoTable()", "Cli_fxm47500::CriaEntradaSaidaCaixa()",
        "Cli_fxm47500::initialization()", "Cli_fxm47500::Finalization()", "Cli_fxm47500::frmEntradSai",
        "Cli_fxm47500::bostCriado", "Cli_fxm47500::boPrimVez", "typeinfo for Cli_fxm47500::TfrmEntradSai",
        "typeinfo name for Cli_fxm47500::TfrmEntradSai", "vtable for Cli_fxm47500::TfrmEntradSai",
        "Cli_fxm47500::TfrmEntradSai::TfrmEntradSai()", "Cli_fxm47500::TfrmEntradSai::~TfrmEntradSai()",
    };
    const char* handlers[] = {
        "FormCreate(QObject*)", "FormActivate(QObject*)", "FormClose(QObject*, host::TCloseAction&)",
        "sbtPrintClick(QObject*)", "sbtPreviewClick(QObject*)", "sbtReportEditClick(QObject*)", "sbtSalvarComoClick(QObject*)",
        "rdgTodosClick(QObject*)", "rdgListaClick(QObject*)", "rdgListaKeyDown(QObject*, unsigned short&, int)",
        "sbtListaClick(QObject*)", "rdgTodasFilialClick(QObject*)", "rdgListaFilialClick(QObject*)",
        "rdgListaFilialKeyDown(QObject*, unsigned short&, int)", "sbtListaFilialClick(QObject*)",
        "rdgTClassFinancClick(QObject*)", "rdgLClassFinancClick(QObject*)",
        "rdgLClassFinancKeyDown(QObject*, unsigned short&, int)", "sbtListaClassClick(QObject*)",
        "rdgTTpBaixaClick(QObject*)", "rgdLTpBaixaClick(QObject*)", "rgdLTpBaixaKeyDown(QObject*, unsigned short&, int)",
        "sbtListaTpBaixaClick(QObject*)", "depDataIniDateChange(QObject*)", "depDataFinDateChange(QObject*)",
        "depDataIniExit(QObject*)", "depDataFinExit(QObject*)", "depDataBaixaIniExit(QObject*)",
        "depDataBaixaFinExit(QObject*)", "cbbReportNamesChange(QObject*)",
        "rpddPadraoBeforeGetQueryParams(host::TParams&, bool&)", "Vd_PreparaImpressao()", "Vd_PeridoIni(bool)",
        "Vd_PeridoFin()", "Vd_Fluxo()", "Vd_DataBaixaIni()", "Vd_DataBaixaFin()",
    };
    for (const char* h : handlers)
        expected.insert(QStringLiteral("Cli_fxm47500::TfrmEntradSai::") + QString::fromLatin1(h));
    EXPECT_EQ(std::size(handlers), 37u); // 31 handlers and 6 validation routines
    // Comparing in both directions reports each missing and each surplus name on its own, which a
    // plain comparison of the sets would not.
    for (const QString& n : expected - names)
        ADD_FAILURE() << "not exported: " << n.toStdString();
    for (const QString& n : names - expected)
        ADD_FAILURE() << "exported beyond the interface: " << n.toStdString();
}

TEST_F(ModuleTest, LoadRegistersAndUnloadUnregisters)
{
    const auto modules = host::registeredModules();
    ASSERT_EQ(modules.size(), 1);
    EXPECT_TRUE(modules.first()->fileName.endsWith(QStringLiteral("PKG_FXM47500.so")));
    EXPECT_EQ(modules.first()->resource, nullptr); // Portuguese: the module's own resources
    // Has to be read before the unload, since the flag lives inside the module.
    EXPECT_FALSE(bostCriado());
    package->unload();
    EXPECT_TRUE(host::registeredModules().isEmpty());
}

TEST_F(ModuleTest, OneScreenForTwoCallsAndTheFilterStays)
{
    iniProc();
    host::TfrmDadosGerRel* first = screen();
    ASSERT_TRUE(first);
    EXPECT_TRUE(bostCriado());
    auto* real = first->findChild<QCheckBox*>(QStringLiteral("chbReal"));
    // Marks the first screen, so a replaced screen or a reset filter would show after the second
    // call.
    real->setChecked(true);
    iniProc();
    EXPECT_EQ(host::Application().forms().size(), 1);
    EXPECT_EQ(screen(), first);
    EXPECT_TRUE(real->isChecked());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Entradas e Saídas do Caixa"));
    EXPECT_TRUE(first->subWindow()->isVisible());
}

TEST_F(ModuleTest, MinimizedOrMaximizedScreenComesBackNormal)
{
    iniProc();
    for (host::TWindowState state : {host::wsMinimized, host::wsMaximized}) {
        screen()->setWindowState(state);
        settle();
        // Makes sure the state really took hold; otherwise finding the screen normal afterwards
        // would prove nothing.
        ASSERT_EQ(screen()->WindowState(), state);
        iniProc();
        EXPECT_EQ(screen()->WindowState(), host::wsNormal);
    }
}

TEST_F(ModuleTest, CloseThenOpenGivesANewScreenWithNothingPicked)
{
    fake.picker = [](host::TDataSource*, const QString&, const QString&, QString& selection) {
        selection = QStringLiteral("_02_");
        return true;
    };
    iniProc();
    // A QPointer turns null when its form is deleted, so the check after closing does not touch a
    // dead object.
    QPointer<host::TfrmDadosGerRel> first = screen();
    first->findChild<QRadioButton*>(QStringLiteral("rdgLista"))->setChecked(true);
    first->findChild<QAbstractButton*>(QStringLiteral("sbtLista"))->click();
    ASSERT_EQ(sent(first, "P_CDEMPRESA"), QStringLiteral("_02_"));
    first->Close();
    settle();
    // Closing the screen resets the flag by itself here; with the flag still set, the next call
    // would not be creating a first screen.
    EXPECT_FALSE(bostCriado());
    EXPECT_FALSE(first); // the closed screen is gone
    iniProc();
    host::TfrmDadosGerRel* second = screen();
    ASSERT_TRUE(second);
    second->findChild<QRadioButton*>(QStringLiteral("rdgLista"))->setChecked(true);
    EXPECT_EQ(sent(second, "P_CDEMPRESA"), QString()); // the picked companies were cleared
    second->findChild<QRadioButton*>(QStringLiteral("rdgTodos"))->setChecked(true);
    // With all companies chosen, the parameter carries the operator's own companies, while the
    // list option just above sent the empty pick.
    EXPECT_EQ(sent(second, "P_CDEMPRESA"), fake.empresasOper); // refilled on creation
}

TEST_F(ModuleTest, FailedCreationLeavesNoScreenAndTheDefaultCursor)
{
    fake.failing[QStringLiteral("Operador")] = QStringLiteral("Serviço de operador indisponível.");
    try {
        package->procedure("IniProc")();
        FAIL() << "the failure did not reach the host";
    } catch (const host::Exception& e) {
        // The exception is thrown inside the loaded library and caught here by type, with its text
        // intact.
        EXPECT_EQ(e.Message(), QStringLiteral("Serviço de operador indisponível."));
    }
    EXPECT_FALSE(bostCriado());
    EXPECT_EQ(host::Screen().Cursor(), host::crDefault);
    EXPECT_TRUE(host::Application().forms().isEmpty());
    // The module stays loaded and only the failure is lifted, so the next call shows that the
    // failed attempt left nothing behind to block a new screen.
    fake.failing.clear();
    iniProc();
    EXPECT_TRUE(bostCriado());
    EXPECT_EQ(host::Application().forms().size(), 1);
}

TEST_F(ModuleTest, UnitBodiesRunOncePerLoad)
{
    iniProc();
    ASSERT_TRUE(bostCriado());
    // 14 is the length of "initialization", and the closing v means that the function takes no
    // parameters.
    auto unitInit = reinterpret_cast<void (*)()>(package->symbol("_ZN12Cli_fxm4750014initializationEv"));
    ASSERT_TRUE(unitInit);
    unitInit();                          // already run at load: does nothing now
    package->procedure("Initialize")(); // nor through the run time
    // The flag is false after a fresh load, so a true value here shows that the unit body did not
    // run a second time.
    EXPECT_TRUE(bostCriado());
    iniProc();
    EXPECT_EQ(host::Application().forms().size(), 1);

    package->procedure("Finalize")(); // clears the five texts, leaves the screen alone
    // A new screen starts with all companies chosen and would send the operator's companies; the
    // empty value shows that the stored text was cleared under the open screen.
    EXPECT_EQ(sent(screen(), "P_CDEMPRESA"), QString());
    EXPECT_EQ(host::Application().forms().size(), 1);
    host::Application().closeAllForms();
    settle();
    package->unload();

    package = host::TPackage::load(kModule); // a new load: fresh state
    EXPECT_FALSE(bostCriado());
    iniProc();
    EXPECT_EQ(sent(screen(), "P_CDEMPRESA"), fake.empresasOper);
}

TEST_F(ModuleTest, LanguageResourceModuleBesideTheModule)
{
    package->unload();
    // A copy of the module with an English resource module beside it.
    const QString copy = dir.filePath(QStringLiteral("PKG_FXM47500.so"));
    // The language file is expected beside the module under a name derived from the module's path,
    // so a copy in the temporary directory keeps the real module directory untouched.
    ASSERT_TRUE(QFile::copy(kModule, copy));
    const QString ts = dir.filePath(QStringLiteral("fixture.ts"));
    {
        // The inner block closes the file before lrelease reads it, so everything written has
        // reached the disk. "Filial" is left out of the translations on purpose of the fallback
        // check further down.
        QFile f(ts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"en\">"
                "<context><name>TfrmEntradSai</name>"
                "<message><source>Empresa</source><translation>Company</translation></message>"
                "<message><source>Entradas e Saídas do Caixa</source><translation>Cash In and Out</translation></message>"
                "</context></TS>");
    }
    QProcess lrelease;
    lrelease.start(QStringLiteral(HOST_LRELEASE), {ts, QStringLiteral("-qm"), host::resourceModuleFile(copy, QStringLiteral("en"))});
    ASSERT_TRUE(lrelease.waitForFinished(30000));
    ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();

    // Must come before the load, because the module's resource is already attached when load()
    // returns.
    host::setResourceLanguage(QStringLiteral("en"));
    package = host::TPackage::load(copy);
    ASSERT_EQ(host::registeredModules().size(), 1);
    EXPECT_NE(host::registeredModules().first()->resource, nullptr);
    iniProc();
    EXPECT_EQ(screen()->windowTitle(), QStringLiteral("Cash In and Out"));
    EXPECT_EQ(screen()->findChild<QGroupBox*>(QStringLiteral("grbEmpresa"))->title(), QStringLiteral("Company"));
    // There is no translation for this text, so the source text is shown.
    EXPECT_EQ(screen()->findChild<QGroupBox*>(QStringLiteral("grbFilial"))->title(), QStringLiteral("Filial"));
    host::Application().closeAllForms();
    settle();
    package->unload();
    EXPECT_EQ(QCoreApplication::translate("TfrmEntradSai", "Empresa"), QStringLiteral("Empresa")); // released
    // The language is a global setting that would outlast this test. The module is then loaded
    // again so that TearDown finds a loaded package.
    host::setResourceLanguage(QStringLiteral("pt"));
    package = host::TPackage::load(kModule);
}
