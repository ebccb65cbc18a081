#include "host/app/host_app.h"

#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/report/report_job.h"
#include "host/widgets/event_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>

namespace hostapp {

namespace {

// A menu entry whose action runs through the event guard, as every handler does.
template <class Slot>
QAction* addGuardedAction(QMenu* menu, const QString& text, const QKeySequence& key, const QObject* context, Slot slot)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    host::guardedConnect(action, &QAction::triggered, context, std::move(slot));
    return action;
}

// A menu text with a mnemonic the menu does not use yet: the first free initial of the caption's
// words, else its first free letter; the caption as it is when every letter is taken. taken holds
// the menu's letters in lower case and gets the one chosen.
QString withMnemonic(const QString& caption, QString& taken)
{
    qsizetype chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
            const QChar c = caption.at(i);
            const bool initial = i == 0 || !caption.at(i - 1).isLetter();
            if (c.isLetter() && (pass == 1 || initial) && !taken.contains(c.toLower()))
                chosen = i;
        }
    }
    if (chosen < 0)
        return caption;
    taken += caption.at(chosen).toLower();
    QString text = caption;
    text.insert(chosen, u'&');
    return text;
}

} // namespace

const std::vector<KnownModule>& knownModules()
{
    static const std::vector<KnownModule> list = {
        {"FXM47500", "Entradas e Saídas do Caixa", "PKG_FXM47500.so"},
    };
    return list;
}

QString defaultDatabaseFile()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir + QStringLiteral("/caixa-demo.db");
}

QString modulesDirectory(const Options& options)
{
    return options.modulesDir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/modules")
                                        : options.modulesDir;
}

void openDatabase(const Options& options)
{
    const bool defaultDemo = options.database.isEmpty();
    host::ConnectionSettings settings = host::ConnectionSettings::parse(defaultDemo ? defaultDatabaseFile()
                                                                                      : options.database);
    const bool createDemo = defaultDemo || options.createDemo;
    const bool demoInAFile = settings.engine == host::Engine::SQLite
                             || (settings.engine == host::Engine::Firebird && settings.host.isEmpty());
    if (!options.user.isEmpty())
        settings.user = options.user;
    // The password never comes from the command line.
    if (settings.engine == host::Engine::Firebird && settings.password.isEmpty()) {
        settings.password = qEnvironmentVariable("HOST_DB_PASSWORD");
        if (settings.password.isEmpty() && !options.passwordFile.isEmpty())
            settings.password = host::firebird::readPassword(options.passwordFile);
    }
    // A demo file appears whole or not at all; a server's database is made there and filled.
    if (createDemo && demoInAFile)
        host::demo::ensureDemoDatabaseFile(settings);
    settings.createIfMissing = createDemo && !demoInAFile;

    host::dtmDBGeral().open(settings);
    bool empty = false;
    {
        QSqlDatabase db = host::dtmDBGeral().database();
        if (createDemo && settings.engine == host::Engine::Firebird && !host::demo::hasDemoData(db)) {
            try {
                host::demo::createDemoDatabase(db);
            } catch (const host::Exception&) {
                // Another desktop may have filled it at the same time.
                if (!host::demo::hasDemoData(db))
                    throw;
            }
        }
        empty = createDemo && settings.engine == host::Engine::SQLite && db.tables().isEmpty();
    }
    if (empty) {
        // Left by a start of an older version that was interrupted while it built the file in place.
        host::dtmDBGeral().close();
        throw host::EDatabaseError(QStringLiteral("O banco de dados '%1' existe mas está vazio, talvez por uma "
                                                  "criação do banco de demonstração que foi interrompida. Apague o "
                                                  "arquivo para que ele seja criado de novo.")
                                       .arg(settings.path));
    }
}

ModuleHandle::ModuleHandle(const QString& file) : file_(file), package_(host::TPackage::load(file)) {}

ModuleHandle::~ModuleHandle()
{
    if (package_)
        package_->unload();
}

void ModuleHandle::iniProc() { package_->procedure("IniProc")(); }

MainWindow::MainWindow(const Options& options) : options_(options), mdi_(new QMdiArea(this))
{
    setObjectName(QStringLiteral("hostMainWindow"));
    setWindowTitle(QStringLiteral("Retaguarda Financeira"));
    setCentralWidget(mdi_);
    resize(1100, 720);
    host::Application().setMdiArea(mdi_);

    // Alt+R and Alt+J are the window's: the screens' own labels take other letters.
    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    reports->setObjectName(QStringLiteral("mnuRelatorios"));
    QString taken = QStringLiteral("r"); // "Sair", below the screens
    for (const KnownModule& m : knownModules()) {
        const QString code = QString::fromLatin1(m.code);
        QAction* a = addGuardedAction(reports, withMnemonic(QString::fromUtf8(m.caption), taken), {}, this,
                                      [this, code] { openScreen(code); });
        a->setObjectName(QStringLiteral("act") + code);
        a->setEnabled(QFileInfo::exists(modulesDirectory(options_) + QLatin1Char('/') + QString::fromLatin1(m.file)));
    }
    reports->addSeparator();
    addGuardedAction(reports, QStringLiteral("Sai&r"), QKeySequence::Quit, this, [this] { close(); });

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Janela"));
    window->setObjectName(QStringLiteral("mnuJanela"));
    addGuardedAction(window, QStringLiteral("&Cascata"), {}, mdi_, [this] { mdi_->cascadeSubWindows(); });
    addGuardedAction(window, QStringLiteral("&Lado a lado"), {}, mdi_, [this] { mdi_->tileSubWindows(); });
    addGuardedAction(window, QStringLiteral("&Próxima"), QKeySequence::NextChild, mdi_,
                     [this] { mdi_->activateNextSubWindow(); });
    addGuardedAction(window, QStringLiteral("&Fechar"), QKeySequence(Qt::CTRL | Qt::Key_F4), mdi_,
                     [this] { mdi_->closeActiveSubWindow(); });
    addGuardedAction(window, QStringLiteral("Fechar &todas"), {}, mdi_, [this] { mdi_->closeAllSubWindows(); });

    statusBar()->showMessage(host::dtmDBGeral().settings().describe());
}

MainWindow::~MainWindow()
{
    host::Application().setMdiArea(nullptr);
}

void MainWindow::openScreen(const QString& code)
{
    auto it = modules_.find(code);
    if (it == modules_.end()) {
        const KnownModule* known = nullptr;
        for (const KnownModule& m : knownModules())
            if (code.compare(QString::fromLatin1(m.code), Qt::CaseInsensitive) == 0)
                known = &m;
        if (!known)
            throw host::Exception(QStringLiteral("Tela desconhecida: '%1'.").arg(code));
        const QString file = modulesDirectory(options_) + QLatin1Char('/') + QString::fromLatin1(known->file);
        it = modules_.emplace(code, std::make_unique<ModuleHandle>(file)).first;
    }
    it->second->iniProc();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Screens first (their runs are cancelled), then the runs' workers end, then each module's
    // finalization, then the modules go.
    host::Application().closeAllForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host::ReportJob::finishAll();
    modules_.clear();
    event->accept();
}

} // namespace hostapp
