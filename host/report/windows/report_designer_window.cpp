#include "host/report/windows/report_designer_window.h"

#include "host/report/definition/definition_changes.h"
#include "host/report/run/report_checks.h"
#include "host/report/run/report_run.h"
#include "host/report/windows/designer_chart_page.h"
#include "host/report/windows/designer_layout_page.h"
#include "host/report/windows/designer_value_grid.h"
#include "host/widgets/event_guard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace host {

namespace {

QByteArray digestOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The content of the file as it is now; none when there is no file. A file that cannot be read
// gives an empty digest, which matches no content, so it counts as changed.
std::optional<QByteArray> fileDigest(const QString& file)
{
    QFile f(file);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return digestOf(f.readAll());
}

// Large enough for the texts and grids of a definition, never larger than the screen.
QSize defaultSize(const QWidget* w)
{
    QSize size(1120, 860);
    if (const QScreen* screen = w->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    return size;
}

// A list of changes as lines of a message; "nada" when there is none.
QString listed(const QStringList& changes)
{
    if (changes.isEmpty())
        return QStringLiteral("  nada");
    QStringList lines;
    for (const QString& c : changes)
        lines << QStringLiteral("  • ") + c;
    return lines.join(u'\n');
}

} // namespace

ReportDesignerWindow::ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                                           DesignerPreview preview, QWidget* parent)
    : QDialog(parent), definition_(std::move(definition)), file_(std::move(file)), rpdd_(rpdd), preview_(std::move(preview))
{
    setObjectName(QStringLiteral("ReportDesignerWindow"));
    // Taken right after the caller loaded the definition: a change in between is seen as a
    // change by another operator at save, which asks rather than loses anything.
    fileDigest_ = fileDigest(file_);
    resize(defaultSize(this));
    auto* root = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    title_ = new QLineEdit(definition_.title, this);
    title_->setObjectName(QStringLiteral("edtTitulo"));
    auto* titleLabel = new QLabel(QStringLiteral("&Título:"), this);
    titleLabel->setBuddy(title_);
    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
    auto* orientationLabel = new QLabel(QStringLiteral("&Orientação:"), this);
    orientationLabel->setBuddy(orientation_);
    head->addWidget(titleLabel);
    head->addWidget(title_, 1);
    head->addSpacing(12);
    head->addWidget(orientationLabel);
    head->addWidget(orientation_);
    root->addLayout(head);

    pages_ = new QTabWidget(this);
    queries_ = new DesignerQueriesPage(*this);
    layout_ = new DesignerLayoutPage(*this);
    chart_ = new DesignerChartPage(*this, *queries_);
    pages_->addTab(queries_, QStringLiteral("&Consultas"));
    pages_->addTab(layout_, QStringLiteral("&Leiaute"));
    pages_->addTab(chart_, QStringLiteral("&Gráfico"));
    root->addWidget(pages_, 1);

    // A row of plain buttons, not a button box: a box makes its accept button the default one,
    // which Enter typed in any field would press. Enter ends the entry of a field (see
    // keyPressEvent); saving is Salvar or Ctrl+S.
    auto* buttons = new QHBoxLayout;
    auto* previewButton = new QPushButton(QStringLiteral("&Visualizar"), this);
    previewButton->setVisible(bool(preview_));
    auto* saveButton = new QPushButton(QStringLiteral("&Salvar"), this);
    auto* closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    buttons->addStretch();
    for (auto* b : {previewButton, saveButton, closeButton})
        buttons->addWidget(b);
    root->addLayout(buttons);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("stbEditor"));
    status_->setSizeGripEnabled(false);
    root->addWidget(status_);
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    guardedConnect(queries_, &DesignerQueriesPage::queryRenamed, this,
                   [this](const QString& from, const QString& to) { chart_->followQueryRename(from, to); });
    guardedConnect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (auto* page = qobject_cast<DesignerPage*>(pages_->widget(index)))
            page->shown();
    });
    guardedConnect(previewButton, &QPushButton::clicked, this, &ReportDesignerWindow::preview);
    guardedConnect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    guardedConnect(closeButton, &QPushButton::clicked, this, &ReportDesignerWindow::reject);
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    guardedConnect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    showDefinition();
    title_->setFocus();
    if (fileDigest_)
        savedBytes_ = QString::fromUtf8(serializeReportDefinition(definition_));
}

ReportDesignerWindow::~ReportDesignerWindow() = default;

QListWidget* ReportDesignerWindow::queryList() const { return queries_->queryList(); }
QTableWidget* ReportDesignerWindow::storedParamsTable() const { return queries_->storedParamsTable(); }
QTableWidget* ReportDesignerWindow::filterValuesTable() const { return queries_->filterValuesTable(); }
QTableWidget* ReportDesignerWindow::columnsTable() const { return layout_->columnsTable(); }
QCheckBox* ReportDesignerWindow::chartCheck() const { return chart_->chartCheck(); }
QTableWidget* ReportDesignerWindow::chartValuesTable() const { return chart_->chartValuesTable(); }
QTableWidget* ReportDesignerWindow::chartViewTable() const { return chart_->chartViewTable(); }
QLabel* ReportDesignerWindow::chartViewNote() const { return chart_->chartViewNote(); }
QLabel* ReportDesignerWindow::chartPicture() const { return chart_->chartPicture(); }
QString ReportDesignerWindow::refreshFilterValues() { return queries_->refreshFilterValues(); }
QString ReportDesignerWindow::refreshChartView() { return chart_->refreshChartView(); }

void ReportDesignerWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter that a field leaves unused (a line edit, a grid cell just edited, a list) ends there;
    // on a button it presses that button, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Puts definition_ into the editor, replacing whatever the controls hold.
void ReportDesignerWindow::showDefinition()
{
    setWindowTitle(QStringLiteral("Editor de relatórios — %1").arg(definition_.title));
    title_->setText(definition_.title);
    orientation_->setCurrentIndex(definition_.layout.landscape ? 1 : 0);
    queries_->load(definition_);
    layout_->load(definition_);
    chart_->load(definition_);
}

ReportDefinition ReportDesignerWindow::editedDefinition()
{
    ReportDefinition d = definition_;
    queries_->store(d);
    d.title = title_->text().trimmed();
    d.layout.landscape = orientation_->currentIndex() == 1;
    layout_->store(d);
    chart_->store(d);
    validateReportDefinition(d, file_);
    return d;
}

bool ReportDesignerWindow::save()
{
    // Reached from the button, the shortcut, the close question and callers of the window's own:
    // each gets its answer, and a failure is shown once, here.
    bool saved = false;
    runGuarded([&] { saved = writeToFile(); });
    return saved;
}

bool ReportDesignerWindow::writeToFile()
{
    // A definition that does not hold together, or that a run would refuse, is refused before
    // anything is written or asked, with what is wrong named; what the engine said of a query
    // stands on a line of its own under the words of this window.
    ReportDefinition d;
    try {
        d = editedDefinition();
        checkBeforeSave(d);
    } catch (const EAbort&) {
        throw;
    } catch (const EReportQueryError& e) {
        throw EReportError(QStringLiteral("O relatório não foi salvo: o banco de dados recusou a consulta \"%1\"; "
                                          "corrija o seu texto SQL.\n%2")
                               .arg(e.query(), e.engineMessage()));
    } catch (const Exception& e) {
        throw EReportError(QStringLiteral("O relatório não foi salvo. %1").arg(e.Message()));
    }
    const std::optional<QByteArray> now = fileDigest(file_);
    if (now != fileDigest_) {
        switch (askOnConflict(d, !now)) {
        case Conflict::Overwrite: break;
        case Conflict::Reload: reloadFromFile(); return false;
        case Conflict::Cancel: return false;
        }
    }
    fileDigest_ = digestOf(saveReportDefinition(d, file_)); // what the save wrote, byte for byte
    definition_ = d;
    saved_ = file_;
    savedBytes_ = QString::fromUtf8(serializeReportDefinition(d));
    setWindowTitle(QStringLiteral("Editor de relatórios — %1").arg(d.title));
    status_->showMessage(QStringLiteral("Definição do relatório salva em %1.").arg(QDir::toNativeSeparators(file_)));
    return true;
}

void ReportDesignerWindow::checkBeforeSave(const ReportDefinition& d) const
{
    checkTitleIsFree(d, file_);
    checkDefinitionRuns(d, rpdd_, file_);
}

ReportDesignerWindow::Conflict ReportDesignerWindow::askOnConflict(const ReportDefinition& mine, bool removed)
{
    const QString name = QDir::toNativeSeparators(file_);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Editor de relatórios"), QString(), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("conflitoDefinicao"));
    QPushButton* overwrite = box.addButton(QStringLiteral("&Sobrescrever"), QMessageBox::AcceptRole);
    QPushButton* reload = nullptr;
    // What each side changed since this editor loaded (or last saved) the file, so that the
    // choice is made knowing what it keeps and what it drops.
    QString sides = QStringLiteral("Alterado neste editor:\n%1").arg(listed(definitionChanges(definition_, mine)));
    if (removed) {
        box.setText(QStringLiteral("O arquivo da definição de relatório \"%1\" foi removido depois que este editor o abriu.")
                        .arg(name));
        box.setInformativeText(sides + QStringLiteral("\n\nSobrescrever grava o arquivo de novo com as suas alterações. "
                                                      "Cancelar volta ao editor sem gravar."));
    } else {
        box.setText(fileDigest_ ? QStringLiteral("O arquivo da definição de relatório \"%1\" foi alterado por outro "
                                                 "operador depois que este editor o abriu.")
                                      .arg(name)
                                : QStringLiteral("Outro operador gravou uma definição de relatório em \"%1\" depois que "
                                                 "este editor foi aberto.")
                                      .arg(name));
        try {
            sides += QStringLiteral("\nAlterado no arquivo pelo outro operador:\n%1")
                         .arg(listed(definitionChanges(definition_, loadReportDefinition(file_))));
        } catch (const Exception& e) {
            sides += QStringLiteral("\nO arquivo gravado pelo outro operador não é uma definição válida: %1").arg(e.Message());
        }
        box.setInformativeText(sides + QStringLiteral("\n\nSobrescrever grava as suas alterações no lugar das dele. "
                                                      "Recarregar descarta as suas alterações e carrega a versão gravada. "
                                                      "Cancelar volta ao editor sem gravar."));
        reload = box.addButton(QStringLiteral("&Recarregar"), QMessageBox::DestructiveRole);
    }
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return Conflict::Overwrite;
    if (reload && box.clickedButton() == reload)
        return Conflict::Reload;
    return Conflict::Cancel;
}

void ReportDesignerWindow::reloadFromFile()
{
    // The digest before the load: a change in between is asked about again at the next save.
    const std::optional<QByteArray> digest = fileDigest(file_);
    definition_ = loadReportDefinition(file_);
    fileDigest_ = digest;
    savedBytes_ = QString::fromUtf8(serializeReportDefinition(definition_));
    showDefinition();
}

void ReportDesignerWindow::preview()
{
    if (!preview_)
        return;
    const ReportDefinition d = editedDefinition();
    preview_(this, d, file_);
}

bool ReportDesignerWindow::hasUnsavedEdits()
{
    try {
        return QString::fromUtf8(serializeReportDefinition(editedDefinition())) != savedBytes_;
    } catch (const Exception&) {
        return true; // an edit that does not validate is a change too
    }
}

void ReportDesignerWindow::reject()
{
    // Esc and the title bar's close reach this from Qt's own event handlers, not through a
    // guarded connection.
    runGuarded([this] {
        if (hasUnsavedEdits()) {
            // Buttons of its own, each with its letter: Alt+S, Alt+D or Alt+C answers it.
            QMessageBox box(QMessageBox::Question, QStringLiteral("Editor de relatórios"),
                            QStringLiteral("Salvar as alterações do relatório antes de fechar?"), QMessageBox::NoButton,
                            this);
            box.setObjectName(QStringLiteral("salvarAntesDeFechar"));
            QPushButton* saveButton = box.addButton(QStringLiteral("&Salvar"), QMessageBox::AcceptRole);
            QPushButton* discard = box.addButton(QStringLiteral("&Descartar"), QMessageBox::DestructiveRole);
            QPushButton* cancel = box.addButton(QStringLiteral("&Cancelar"), QMessageBox::RejectRole);
            box.setDefaultButton(saveButton);
            box.setEscapeButton(cancel);
            box.exec();
            if (box.clickedButton() != discard && (box.clickedButton() != saveButton || !save()))
                return;
        }
        QDialog::reject();
    });
}

} // namespace host
