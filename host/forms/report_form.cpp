#include "host/forms/report_form.h"

#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/data/filter_store.h"
#include "host/forms/report_output.h"
#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_job.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/widgets/action_glyphs.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/event_guard.h"
#include "host/widgets/report_names_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <map>
#include <optional>

namespace host {

namespace {

QString g_reportDirectory;
bool g_defaultFilterOnOpen = false;

// Delphi-style "%s" placeholders, in order.
QString formatPercentS(QString text, const QStringList& args)
{
    for (const QString& a : args) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, a);
    }
    return text;
}

// The frame's four action keys work from every control of the form: a text box must not keep
// Ctrl+E (end of line) or Ctrl+P for itself while the focus is in it.
class ActionKeys : public QObject {
public:
    static void install()
    {
        static ActionKeys* filter = [] {
            auto* f = new ActionKeys(qApp);
            qApp->installEventFilter(f);
            return f;
        }();
        Q_UNUSED(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::ControlModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_P:
        case Qt::Key_R:
        case Qt::Key_S:
        case Qt::Key_E: break;
        default: return false;
        }
        for (QObject* o = watched; o; o = o->parent())
            if (qobject_cast<TfrmDadosGerRel*>(o)) {
                event->ignore(); // not overridden: the form's shortcut takes the key
                return true;
            }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

TSaveDialog::TSaveDialog(QObject* owner) : QObject(owner) {}

bool TSaveDialog::Execute(QWidget* parent)
{
    const QString chosen = QFileDialog::getSaveFileName(parent, Title, FileName, Filter);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty())
        FileName += QLatin1Char('.') + DefaultExt;
    return true;
}

struct TfrmDadosGerRel::Private {
    QList<ReportEntry> reports;
    bool activeNow = false;
    QPointer<ReportJob> job; // the run going on; a child of the form
    bool focusShown = false;   // the first activation has come
    bool focusPending = false; // and its focus is still to be shown
    std::map<const ReportJob*, filter_actions::PendingIssue> issues; // the runs to record once they end
    std::unique_ptr<IssuedReport> restored;
};

TfrmDadosGerRel::TfrmDadosGerRel(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the close action decides
    resize(390, 404);
    // The forms' design font: 8 points at 96 dpi.
    QFont designFont(QStringLiteral("MS Sans Serif"));
    designFont.setPixelSize(11);
    setFont(designFont);

    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setGeometry(0, 0, 390, 27);
    lblCodRel = new QLabel(panMenu);
    lblCodRel->setObjectName(QStringLiteral("lblCodRel"));
    lblCodRel->setGeometry(4, 7, 40, 13);
    // The codes are small print, as on the forms' design.
    QFont codeFont = designFont;
    codeFont.setPixelSize(10);
    lblCodRel->setFont(codeFont);

    auto makeButton = [&](const char* name, const QString& hint, const QPixmap& glyph, int left, const QKeySequence& key) {
        auto* b = new TButtonFlat(panMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setGlyph(glyph);
        b->setToolTip(hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        b->setGeometry(left, 1, 25, 25);
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        guardedConnect(shortcut, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
        return b;
    };
    // Glyphs of our own: the style has no printer, and its floppy would serve two buttons.
    sbtPrint = makeButton("sbtPrint", QStringLiteral("Imprimir"), printGlyph(), 258, QKeySequence(Qt::CTRL | Qt::Key_P));
    sbtPreview = makeButton("sbtPreview", QStringLiteral("Visualizar"), previewGlyph(), 284, QKeySequence(Qt::CTRL | Qt::Key_R));
    sbtReportEdit = makeButton("sbtReportEdit", QStringLiteral("Editar relatório"), editGlyph(), 310, QKeySequence(Qt::CTRL | Qt::Key_E));
    sbtSalvarComo = makeButton("sbtSalvarComo", QStringLiteral("Salvar como"), saveAsGlyph(), 336, QKeySequence(Qt::CTRL | Qt::Key_S));

    grbDadosRel = new QGroupBox(this);
    grbDadosRel->setObjectName(QStringLiteral("grbDadosRel"));
    grbDadosRel->setGeometry(0, 27, 390, 377);
    panRelat = new QFrame(grbDadosRel);
    panRelat->setObjectName(QStringLiteral("panRelat"));
    panRelat->setGeometry(2, 20, 386, 23);
    // Alt+R is the host window's "Relatórios" menu: the report list takes Alt+L.
    lblRelat = new QLabel(QStringLiteral("Re&latório"), panRelat);
    lblRelat->setObjectName(QStringLiteral("lblRelat"));
    lblRelat->setGeometry(4, 5, 53, 13);
    cbbReportNames = new ReportNamesBox(panRelat);
    cbbReportNames->setObjectName(QStringLiteral("cbbReportNames"));
    cbbReportNames->setGeometry(61, 1, 324, 21);
    lblRelat->setBuddy(cbbReportNames);
    bvlSeparator = new QFrame(grbDadosRel);
    bvlSeparator->setObjectName(QStringLiteral("bvlSeparator"));
    bvlSeparator->setFrameShape(QFrame::HLine);
    bvlSeparator->setFrameShadow(QFrame::Sunken);
    bvlSeparator->setGeometry(2, 43, 386, 2);

    // The screen code, small, above the report list's right end.
    lblCodTela = new QLabel(this);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCodTela->setForegroundRole(QPalette::PlaceholderText);
    lblCodTela->setFont(codeFont);

    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgPadrao->setStrings({
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código '%s' não foi encontrado no diretório '%s'."),
        QStringLiteral("NovoCaption|Título do Relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
    });
    msgMensagens = new TMessages(this);
    msgMensagens->setObjectName(QStringLiteral("msgMensagens"));

    ppmEditReport = new QMenu(this);
    ppmEditReport->setObjectName(QStringLiteral("ppmEditReport"));
    ppmEditReport->addAction(QStringLiteral("&Editar relatório"))->setData(0);
    ppmEditReport->addAction(QStringLiteral("&Novo relatório"))->setData(1);
    ppmSalvarRelatorio = new QMenu(this);
    ppmSalvarRelatorio->setObjectName(QStringLiteral("ppmSalvarRelatorio"));
    // Each format by its name, the name's first letter its key.
    const std::pair<ExportFormat, QString> formats[] = {
        {ExportFormat::Pdf, QStringLiteral("Documento &PDF")},
        {ExportFormat::Xlsx, QStringLiteral("Planilha &XLSX (Excel)")},
        {ExportFormat::Csv, QStringLiteral("Texto &CSV (separado por ponto e vírgula)")},
        {ExportFormat::Html, QStringLiteral("Página &HTML")},
    };
    for (const auto& [format, text] : formats)
        ppmSalvarRelatorio->addAction(text)->setData(static_cast<int>(format));
    svdSaveReport = new TSaveDialog(this);
    svdSaveReport->setObjectName(QStringLiteral("svdSaveReport"));
    svdSaveReport->Title = QStringLiteral("Salvar relatório como");
    rpddPadrao = new TReportDesignerDialog(this);
    rpddPadrao->setObjectName(QStringLiteral("rpddPadrao"));

    ActionKeys::install();
    bindClick(sbtPrint, [this](QObject* s) { sbtPrintClick(s); });
    bindClick(sbtPreview, [this](QObject* s) { sbtPreviewClick(s); });
    bindClick(sbtReportEdit, [this](QObject* s) { sbtReportEditClick(s); });
    bindClick(sbtSalvarComo, [this](QObject* s) { sbtSalvarComoClick(s); });
}

TfrmDadosGerRel::~TfrmDadosGerRel()
{
    // A run going on stops with its form: the job cancels it, and its worker ends on its own.
    delete d->job.data();
}

void TfrmDadosGerRel::FormCreate(QObject*) { loadReportList(); }
void TfrmDadosGerRel::FormActivate(QObject*) {}
void TfrmDadosGerRel::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

void TfrmDadosGerRel::sbtPrintClick(QObject* Sender) { runReportAction(ReportAction::Print, Sender); }
void TfrmDadosGerRel::sbtPreviewClick(QObject* Sender) { runReportAction(ReportAction::Preview, Sender); }
void TfrmDadosGerRel::sbtReportEditClick(QObject* Sender) { runReportAction(ReportAction::Edit, Sender); }
void TfrmDadosGerRel::sbtSalvarComoClick(QObject* Sender) { runReportAction(ReportAction::SaveAs, Sender); }

void TfrmDadosGerRel::runReportAction(ReportAction action, QObject* sender)
{
    if (reportActionHook) {
        reportActionHook(action, sender);
        return;
    }
    runReportPack(action, sender);
}

const ReportEntry* TfrmDadosGerRel::currentEntry() const
{
    const int index = cbbReportNames->currentIndex();
    if (index < 0 || index >= d->reports.size())
        return nullptr;
    return &d->reports[index];
}

void TfrmDadosGerRel::runReportPack(ReportAction action, QObject*)
{
    if (d->job)
        throw Exception(QStringLiteral("Aguarde o fim do relatório em andamento."));
    const ReportEnvironment env = reportEnvironment();
    const ReportEntry* entry = currentEntry();
    if (!entry && action != ReportAction::Edit)
        throw Exception(QStringLiteral("Nenhum relatório selecionado."));
    ReportOutput& output = reportOutput();
    std::optional<ReportTarget> target;
    ReportDefinition definition;
    if (action != ReportAction::Edit)
        definition = loadReportDefinition(entry->file);
    switch (action) {
    case ReportAction::Print: target = output.printTarget(*this, definition); break;
    case ReportAction::Preview: target = output.previewTarget(*this, definition); break;
    case ReportAction::SaveAs: target = output.saveTarget(*this, definition); break;
    case ReportAction::Edit: {
        output.requireDesigner();
        QAction* chosen = ppmEditReport->exec(sbtReportEdit->mapToGlobal(QPoint(0, sbtReportEdit->height())));
        if (!chosen)
            return;
        QString saved;
        if (chosen->data().toInt() == 0) {
            if (!entry)
                throw Exception(QStringLiteral("Nenhum relatório selecionado."));
            saved = openReportDesigner(this, entry, QString(), *rpddPadrao, env);
        } else {
            bool ok = false;
            const QString title = QInputDialog::getText(this, msgPadrao->Msg(QStringLiteral("NovoCaption")),
                                                        msgPadrao->Msg(QStringLiteral("NovoPrompt")), QLineEdit::Normal,
                                                        QString(), &ok);
            if (!ok || title.trimmed().isEmpty())
                return;
            saved = openReportDesigner(this, nullptr, title.trimmed(), *rpddPadrao, env);
        }
        if (!saved.isEmpty())
            reloadAfterSave(saved);
        return;
    }
    }
    if (target)
        startJob(definition, entry->file, *target);
}

void TfrmDadosGerRel::startJob(const ReportDefinition& definition, const QString& sourceName, const ReportTarget& target)
{
    ReportEnvironment env = reportEnvironment();
    // The code at the foot, drawn with the filter as the controls show it before the binding reads them.
    const std::optional<filter_actions::PendingIssue> issue =
        reportFormHooks().beginIssue ? reportFormHooks().beginIssue(*this) : std::nullopt;
    if (issue)
        env.issueCode = issue->code;
    // Here, on this thread: the screen fills the parameters from its controls.
    auto* job = new ReportJob(ReportRequest::prepare(definition, sourceName, *rpddPadrao, env, target), this);
    try {
        job->start();
    } catch (...) {
        delete job;
        throw;
    }
    if (issue)
        d->issues[job] = *issue;
    d->job = job;
    setActionsEnabled(false);
    guardedConnect(job, &ReportJob::finished, this, [this, job] { jobEnded(job); });
    reportOutput().started(*this, *job);
}

void TfrmDadosGerRel::jobEnded(ReportJob* job)
{
    // Whatever happens below, the form is free for the next action.
    const std::unique_ptr<ReportJob, void (*)(ReportJob*)> gone(job, [](ReportJob* j) { j->deleteLater(); });
    if (d->job == job)
        d->job = nullptr;
    setActionsEnabled(true);
    std::optional<filter_actions::PendingIssue> issue;
    if (const auto it = d->issues.find(job); it != d->issues.end()) {
        issue = it->second;
        d->issues.erase(it);
    }
    switch (job->state()) {
    case ReportJob::State::Succeeded:
        job->tellNotice(); // before the preview opens, which then stands in front
        reportOutput().succeeded(*this, *job);
        if (issue && reportFormHooks().endIssue)
            reportFormHooks().endIssue(*this, *issue, *job);
        return;
    case ReportJob::State::Failed: throw Exception(job->failure());
    default: return; // cancelled: the operator asked for it, nothing more to say
    }
}

void TfrmDadosGerRel::setActionsEnabled(bool enabled)
{
    for (TButtonFlat* b : {sbtPrint, sbtPreview, sbtReportEdit, sbtSalvarComo})
        b->setEnabled(enabled);
}

ReportJob* TfrmDadosGerRel::runningJob() const { return d->job.data(); }

void TfrmDadosGerRel::setRestoredIssue(const IssuedReport* issue)
{
    d->restored = issue ? std::make_unique<IssuedReport>(*issue) : nullptr;
}

const IssuedReport* TfrmDadosGerRel::restoredIssue() const { return d->restored.get(); }

ReportFormHooks& reportFormHooks()
{
    static ReportFormHooks hooks;
    return hooks;
}

void TfrmDadosGerRel::setDefaultFilterOnOpen(bool apply) { g_defaultFilterOnOpen = apply; }

QString TfrmDadosGerRel::suggestedReportName(const QString& title) const
{
    if (reportName) {
        try {
            return reportName(title);
        } catch (...) {
            // Only a proposal: the title alone will do.
        }
    }
    return title;
}

// The list read again after a designer save selects the report saved, or else the one selected
// before while it is still listed. The screen hears of a change only when the title selected is
// another one than before: what the operator entered for the same report stays.
void TfrmDadosGerRel::reloadAfterSave(const QString& savedFile)
{
    const QString keep = cbbReportNames->currentText();
    const ReportEntry* before = currentEntry();
    const QString keepFile = before ? before->file : QString();
    loadReportList();
    const auto indexOf = [this](const QString& file) {
        for (int i = 0; i < d->reports.size(); ++i)
            if (!file.isEmpty() && QFileInfo(d->reports[i].file) == QFileInfo(file))
                return i;
        return -1;
    };
    const int index = indexOf(savedFile) >= 0 ? indexOf(savedFile) : indexOf(keepFile);
    {
        const QSignalBlocker block(cbbReportNames);
        if (index >= 0)
            cbbReportNames->setCurrentIndex(index);
    }
    if (cbbReportNames->currentText() != keep)
        emit cbbReportNames->currentIndexChanged(cbbReportNames->currentIndex());
}

void TfrmDadosGerRel::loadReportList()
{
    const QString code = lblCodRel->text();
    const QString dir = reportDirectory();
    QStringList problems;
    d->reports = listReportDefinitions(dir, code, problems);
    const QSignalBlocker block(cbbReportNames);
    cbbReportNames->clear();
    for (const ReportEntry& e : d->reports)
        cbbReportNames->addItem(e.title);
    cbbReportNames->setCurrentIndex(d->reports.isEmpty() ? -1 : 0);
    // One message per malformed file, naming it and its fault. Left out beside good ones, it is a
    // warning; when it leaves the list empty it is the error itself, and "not found" would be
    // untrue, since the file is there.
    const MessageKind kind = d->reports.isEmpty() ? MessageKind::Error : MessageKind::Warning;
    for (const QString& p : std::as_const(problems))
        hostContext().showMessage(kind, p);
    if (d->reports.isEmpty() && problems.isEmpty())
        hostContext().showMessage(MessageKind::Error,
                                  formatPercentS(msgPadrao->Msg(QStringLiteral("Arq_Rel_Err")), {code, QDir::toNativeSeparators(dir)}));
}

int TfrmDadosGerRel::reportCount() const { return static_cast<int>(d->reports.size()); }

ReportEnvironment TfrmDadosGerRel::reportEnvironment() const
{
    ReportEnvironment env;
    env.reportCode = lblCodRel->text();
    env.directory = reportDirectory();
    // The header names are a courtesy: a context that cannot give them leaves them out.
    try {
        HostContext& c = hostContext();
        env.operatorName = c.operatorName();
        env.companyName = c.companyName();
        env.branchName = c.branchName();
    } catch (const Exception&) {
    }
    return env;
}

void TfrmDadosGerRel::setReportDirectory(const QString& directory) { g_reportDirectory = directory; }
QString TfrmDadosGerRel::reportDirectory() { return g_reportDirectory.isEmpty() ? defaultReportDirectory() : g_reportDirectory; }

void TfrmDadosGerRel::DoCreate() { FormCreate(this); }

void TfrmDadosGerRel::attachTo(QMdiSubWindow* subWindow)
{
    subWindow_ = subWindow;
    if (QMdiArea* area = subWindow->mdiArea()) {
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            // The area may make a hidden child current; the form is active once it is shown.
            const bool nowActive = w && w == subWindow_ && subWindow_->isVisible();
            if (nowActive && !d->activeNow)
                DoActivate();
            d->activeNow = nowActive;
        });
    }
}

void TfrmDadosGerRel::DoActivate()
{
    const bool activated = runGuarded([this] { FormActivate(this); });
    if (d->focusShown)
        return;
    // The operator's default filter, after the screen's own initial filter and first activation,
    // through the same handlers; the first control then takes the focus as at any opening.
    if (activated && g_defaultFilterOnOpen && reportFormHooks().applyDefault) {
        const QPointer<TfrmDadosGerRel> alive(this);
        runGuarded([this] { reportFormHooks().applyDefault(*this); });
        if (!alive)
            return;
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
    d->focusShown = true;
    d->focusPending = true;
    if (isActiveWindow())
        showFirstFocus();
}

// The first control of the tab order takes the focus at the first activation, drawn as a keyboard
// focus is; once the window is active and the activation has settled (the window system and the
// MDI area put the focus back where it was, and a focus without a keyboard reason hides it).
void TfrmDadosGerRel::showFirstFocus()
{
    QTimer::singleShot(0, this, [this] {
        if (!d->focusPending || !isActiveWindow())
            return;
        d->focusPending = false;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (!isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(this) || !w->isEnabled())
                continue;
            // A radio group is entered at its option that is on.
            if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radio->autoExclusive() && !radio->isChecked())
                for (QRadioButton* r : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                    if (r->isChecked())
                        w = r;
            // A control the operator (or a handler) went to meanwhile keeps the focus.
            QWidget* now = QApplication::focusWidget();
            if (now && now != w && isAncestorOf(now) && !w->isAncestorOf(now))
                return;
            w->setFocus(Qt::TabFocusReason);
            // Already holding it (given without a reason): drawn as keyboard focus all the same.
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            w->update();
            return;
        }
    });
}

void TfrmDadosGerRel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && d->focusPending && isActiveWindow())
        showFirstFocus();
    // A top-level form (no MDI area) is activated through its own window.
    if (event->type() == QEvent::ActivationChange && !subWindow_) {
        const bool nowActive = isActiveWindow();
        if (nowActive && !d->activeNow)
            DoActivate();
        d->activeNow = nowActive;
    }
    QWidget::changeEvent(event);
}

void TfrmDadosGerRel::closeEvent(QCloseEvent* event)
{
    TCloseAction action = caHide;
    const bool completed = runGuarded([&] { FormClose(this, action); });
    if (!completed || action == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    switch (action) {
    case caMinimize:
        event->ignore();
        setWindowState(wsMinimized);
        return;
    case caHide:
        if (subWindow_)
            subWindow_->hide();
        return;
    case caFree:
        if (subWindow_)
            subWindow_->deleteLater();
        else
            deleteLater();
        return;
    case caNone:
        return;
    }
}

void TfrmDadosGerRel::Show()
{
    if (subWindow_) {
        subWindow_->show();
        subWindow_->raise();
        if (QMdiArea* area = subWindow_->mdiArea()) {
            area->setActiveSubWindow(subWindow_);
            // Already current while hidden: the area says nothing new, so activate here.
            if (area->activeSubWindow() == subWindow_ && !d->activeNow) {
                d->activeNow = true;
                DoActivate();
            }
        }
    } else {
        show();
        raise();
        activateWindow();
    }
}

void TfrmDadosGerRel::Close()
{
    if (subWindow_)
        subWindow_->close();
    else
        close();
}

TWindowState TfrmDadosGerRel::WindowState() const
{
    const Qt::WindowStates s = subWindow_ ? subWindow_->windowState() : windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TfrmDadosGerRel::setWindowState(TWindowState state)
{
    QWidget* w = subWindow_ ? static_cast<QWidget*>(subWindow_) : this;
    switch (state) {
    case wsNormal:
        if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            w->showNormal();
        return;
    case wsMinimized: w->showMinimized(); return;
    case wsMaximized: w->showMaximized(); return;
    }
}

// Invalidates the whole window; the paint joins the one already due, so the screen is drawn once.
void TfrmDadosGerRel::Refresh() { update(); }

void TfrmDadosGerRel::destroyWindow()
{
    if (subWindow_) {
        QMdiSubWindow* w = subWindow_;
        subWindow_ = nullptr;
        delete w; // deletes the form with it
    } else {
        delete this;
    }
}

} // namespace host
