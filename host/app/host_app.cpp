#include "host/app/host_app.h"

#include "host/app/demo/demo_database.h"
#include "host/app/demo/filter_tables.h"
#include "host/app/demo/operators.h"
#include "host/app/sign_in_dialog.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"
#include "host/forms/application.h"
#include "host/forms/filter_actions.h"
#include "host/forms/report_form.h"
#include "host/report/run/report_job.h"
#include "host/widgets/event_guard.h"
#include "host/widgets/window_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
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

namespace {
const QString kGeometry = QStringLiteral("window/geometry");
}

const std::vector<KnownModule>& knownModules()
{
    static const std::vector<KnownModule> list = {
        {"FXM47500", "Entradas e Saídas do Caixa", "PKG_FXM47500.so"},
    };
    return list;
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
    // A screen that does not fit the work area (a small or scaled display) is reached by scrolling.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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

    // Remembered filters and printed codes, for the report screen that is active: Alt+F. The keys
    // are Ctrl+Shift and a letter the frame's own Ctrl keys (P, R, S, E) do not take.
    host::TfrmDadosGerRel::setDefaultFilterOnOpen(!options_.batch);
    QMenu* filterMenu = menuBar()->addMenu(QStringLiteral("&Filtros"));
    filterMenu->setObjectName(QStringLiteral("mnuFiltros"));
    const auto onForm = [this](void (*action)(host::TfrmDadosGerRel&)) {
        return [this, action] {
            QMdiSubWindow* active = mdi_->activeSubWindow();
            auto* form = active ? qobject_cast<host::TfrmDadosGerRel*>(active->widget()) : nullptr;
            if (!form)
                throw host::Exception(QStringLiteral("Abra uma tela de relatório para usar os filtros."));
            action(*form);
        };
    };
    const struct {
        const char* name;
        const char* text;
        QKeySequence key;
        void (*action)(host::TfrmDadosGerRel&);
    } filterEntries[] = {
        {"actSalvarFiltro", "&Salvar filtro como...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), host::filter_actions::saveDialog},
        {"actAplicarFiltro", "&Aplicar filtro...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), host::filter_actions::applyDialog},
        {"actExcluirFiltro", "&Excluir filtro...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), host::filter_actions::removeDialog},
        {"actFiltroPadrao", "Usar como meu filtro &padrão...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
         host::filter_actions::defaultDialog},
        {"actAbrirCodigo", "Abrir pelo &código...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), host::filter_actions::openCodeDialog},
    };
    for (const auto& e : filterEntries) {
        if (e.action == host::filter_actions::openCodeDialog)
            filterMenu->addSeparator();
        QAction* a = addGuardedAction(filterMenu, QString::fromUtf8(e.text), e.key, this, onForm(e.action));
        a->setObjectName(QString::fromLatin1(e.name));
        addAction(a); // its keys heard anywhere in the window, the screens' controls included
    }
    // Usable while a report screen is the active one.
    const auto enableFilters = [this, filterMenu] {
        QMdiSubWindow* active = mdi_->activeSubWindow();
        const bool onReport = active && qobject_cast<host::TfrmDadosGerRel*>(active->widget());
        for (QAction* a : filterMenu->actions())
            a->setEnabled(onReport);
    };
    connect(mdi_, &QMdiArea::subWindowActivated, this, enableFilters);
    enableFilters();

    // The operator's own menu: Alt+O.
    QMenu* own = menuBar()->addMenu(QStringLiteral("&Operador"));
    own->setObjectName(QStringLiteral("mnuOperador"));
    addGuardedAction(own, QStringLiteral("&Trocar a senha..."), {}, this, [this] {
        ChangePasswordDialog dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            host::hostContext().showMessage(host::MessageKind::Information, QStringLiteral("A senha foi trocada."));
    })->setObjectName(QStringLiteral("actTrocarSenha"));

    // Who is signed in stays in view; the database beside it.
    auto* who = new QLabel(this);
    who->setObjectName(QStringLiteral("lblOperador"));
    try {
        host::HostContext& context = host::hostContext();
        const QString code = context.operador(), name = context.operatorName();
        who->setText(name.isEmpty() || name == code ? QStringLiteral("Operador: %1").arg(code)
                                                    : QStringLiteral("Operador: %1 — %2").arg(code, name));
    } catch (const host::Exception&) {
    }
    statusBar()->addPermanentWidget(who);
    statusBar()->showMessage(host::dtmDBGeral().settings().describe());

    // Where the operator left it, else a comfortable size; inside the screen it now has either
    // way, at whatever scale.
    if (!restoreGeometry(QSettings().value(kGeometry).toByteArray()))
        resize(1100, 720);
    host::fitOnScreenWhenFramed(this);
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
    QSettings().setValue(kGeometry, saveGeometry());
    // Screens first (their runs are cancelled), then the runs' workers end, then each module's
    // finalization, then the modules go.
    host::Application().closeAllForms();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host::ReportJob::finishAll();
    modules_.clear();
    event->accept();
}

} // namespace hostapp
