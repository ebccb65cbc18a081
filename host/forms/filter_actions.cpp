/*
 * Saves, lists, applies and deletes named filters of a report form, and ties each recorded run of
 * a report to a code that brings its filter back. The public functions work on the form and the
 * filters store and throw Exception with a text for the user; the dialogs further down collect the
 * input and call them. A filter travels as a FilterSnapshot: captured from the form, stored as
 * JSON, read back and applied. Opening a code also leaves the old issue on the form, so that
 * endIssue can compare the next run's figures with it. The form calls beginIssue, endIssue and
 * applyDefault through hooks installed as the library loads.
 */
#include "host/forms/filter_actions.h"

#include "host/core/datetime.h"
#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/forms/report_form.h"
#include "host/report/run/report_job.h"
#include "host/report/run/issue_code.h"
#include "host/widgets/date_edit_plus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace host::filter_actions {

namespace {

// The key under which filters and defaults are stored and looked up: the code label's trimmed
// text, or the object name when the label is blank. openCode compares it with the screen a
// snapshot captured, so the two must keep giving the same name for a form, or old codes stop
// opening.
QString screenOf(TfrmDadosGerRel& form)
{
    const QString code = form.lblCodTela->text().trimmed();
    return code.isEmpty() ? form.objectName() : code;
}

// Turns a missing store into an error the user can read. The commands call it first, so nothing is
// captured or changed on the form when the store is unavailable.
void requireStore()
{
    if (!filters::available())
        throw Exception(filters::unavailableText());
}

// Saving and looking up both pass through here, so a name is found however it was spaced: "
// Vendas   loja " becomes "Vendas loja". The limit of 60 is measured after that clean-up.
QString checkedName(const QString& typed)
{
    const QString name = typed.simplified();
    if (name.isEmpty())
        throw Exception(QStringLiteral("Informe o nome do filtro."));
    if (name.size() > 60)
        throw Exception(QStringLiteral("O nome do filtro tem %1 caracteres; o máximo é 60.").arg(name.size()));
    return name;
}

// The day that relative periods are resolved against when a save proposes one. An Exception from
// here is caught by proposedPeriod, which then proposes fixed dates.
QDate processingDate() { return toQDate(DataProc(FiliProc())); }

// The period's two dates on the screen now.
std::pair<QDate, QDate> screenPeriod(TfrmDadosGerRel& form)
{
    auto* box = form.findChild<QGroupBox*>(periodGroupOf(form));
    const QList<TDateEditPlus*> editors = box ? box->findChildren<TDateEditPlus*>() : QList<TDateEditPlus*>{};
    // Without exactly two date editors in the group there is no period to speak of. The pair
    // returned then holds two invalid dates, which callers test with isValid().
    if (editors.size() != 2)
        return {};
    // The first editor found counts as the start and the second as the end, so the order of the
    // editors inside the group matters.
    return {toQDate(editors[0]->Date()), toQDate(editors[1]->Date())};
}

// A dynamic property lives and dies with its form, so this unit needs no table of forms. It holds
// the text periodText writes, which proposedPeriod reads back with parsePeriod.
const char* const kAppliedPeriod = "hostAppliedPeriod"; // on the form: the last applied filter's period

// The stored form of a run's figures. Totals go in as an array of caption and text pairs rather
// than an object, which keeps their order and lets a caption appear twice. figuresText and
// endIssue read these same keys, so a key renamed here loses the figures already stored.
QByteArray figuresJson(const ReportLines::Figures& f)
{
    QJsonArray totals;
    for (const auto& [caption, text] : f.totals)
        totals.append(QJsonArray{caption, text});
    return QJsonDocument(QJsonObject{{QStringLiteral("completo"), f.complete},
                                     {QStringLiteral("linhas"), double(f.rows)},
                                     {QStringLiteral("totais"), totals}})
        .toJson(QJsonDocument::Compact);
}

// "Entradas 1.234,56, Saídas 99,00 (42 linhas)"
QString figuresText(const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QStringList parts;
    // The two-argument arg() fills both places in one pass, so a caption that itself contains "%2"
    // is left as it is.
    for (const QJsonValue& v : o.value(QStringLiteral("totais")).toArray())
        parts << QStringLiteral("%1 %2").arg(v.toArray().at(0).toString(), v.toArray().at(1).toString());
    const qint64 rows = qint64(o.value(QStringLiteral("linhas")).toDouble());
    const QString lines = rows == 1 ? QStringLiteral("1 linha") : QStringLiteral("%1 linhas").arg(rows);
    // A report without totals is described by its line count alone, such as "42 linhas".
    return parts.isEmpty() ? lines : QStringLiteral("%1 (%2)").arg(parts.join(QStringLiteral(", ")), lines);
}

QString issuedAt(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

// Notes the relative period of the filter now on the form. Fixed dates clear the note, so that a
// period left by an earlier filter is not proposed at the next save.
void remember(TfrmDadosGerRel& form, const FilterSnapshot& f)
{
    form.setProperty(kAppliedPeriod, f.period.relative() ? periodText(f.period) : QString());
}

} // namespace

void save(TfrmDadosGerRel& form, const QString& typedName, bool shared, const PeriodChoice& period)
{
    requireStore();
    const QString name = checkedName(typedName);
    // The capture supplies the controls and the period group; the caller's choice of period then
    // replaces the captured one. With a relative choice the filter follows the calendar instead of
    // repeating today's dates.
    FilterSnapshot f = FilterSnapshot::capture(form);
    f.period = period;
    // A relative period needs a group of dates to fill when the filter is applied. The check
    // stands before the store is touched, so a refused save leaves any filter of that name as it
    // was.
    if (period.relative() && f.periodGroup.isEmpty())
        throw Exception(QStringLiteral("Esta tela não tem período para guardar como \"%1\".").arg(periodText(period)));
    filters::save(screenOf(form), Operador(), name, shared, f.toJson());
    // Comes after the store has accepted the filter: a failed save throws above and leaves the
    // form's note unchanged.
    remember(form, f);
}

bool apply(TfrmDadosGerRel& form, const QString& typedName)
{
    requireStore();
    const QString name = checkedName(typedName);
    const std::optional<StoredFilter> stored = filters::find(screenOf(form), Operador(), name);
    if (!stored)
        throw Exception(QStringLiteral("Não há filtro \"%1\" deste operador nem compartilhado nesta tela.").arg(name));
    // Reading the content comes before any change to the form, so unreadable content throws with
    // the form untouched.
    const FilterSnapshot f = FilterSnapshot::fromJson(stored->content);
    // A named filter ends the link to an issue opened earlier by its code; otherwise the next run
    // could be compared with an emission the user has moved away from.
    form.setRestoredIssue(nullptr);
    remember(form, f);
    return applyFilter(form, f, QStringLiteral("o filtro \"%1\"").arg(name));
}

void remove(TfrmDadosGerRel& form, const QString& typedName)
{
    requireStore();
    const QString name = checkedName(typedName);
    // The operator is part of the key, so another operator's shared filter is not matched, and the
    // message explains why.
    if (!filters::remove(screenOf(form), Operador(), name))
        throw Exception(QStringLiteral("Não há filtro \"%1\" deste operador para excluir (um filtro compartilhado só é "
                                       "excluído por quem o salvou).")
                            .arg(name));
}

void setDefault(TfrmDadosGerRel& form, const QString& typedName)
{
    requireStore();
    // A blank name is a request, not a mistake: it clears the default. defaultDialog relies on
    // this for its entry of none, so the test must stay ahead of checkedName, which rejects blank
    // names.
    if (typedName.trimmed().isEmpty()) {
        filters::clearDefault(screenOf(form), Operador());
        return;
    }
    const QString name = checkedName(typedName);
    const std::optional<StoredFilter> stored = filters::find(screenOf(form), Operador(), name);
    if (!stored)
        throw Exception(QStringLiteral("Não há filtro \"%1\" deste operador nem compartilhado nesta tela.").arg(name));
    // Passes on the whole stored filter, not just the name, because the default may be a shared
    // filter that belongs to someone else.
    filters::setDefault(screenOf(form), Operador(), *stored);
}

QList<StoredFilter> list(TfrmDadosGerRel& form)
{
    requireStore();
    return filters::visible(screenOf(form), Operador());
}

// One line of text with tabs between name, ownership and period, plus a last field when it is the
// default. chooseFilter turns the tabs into dashes for display.
QString describe(TfrmDadosGerRel& form, const StoredFilter& filter, bool isDefault)
{
    QString period = QStringLiteral("datas fixas");
    try {
        const FilterSnapshot f = FilterSnapshot::fromJson(filter.content);
        period = periodText(f.period);
        if (!f.period.relative()) {
            QStringList dates;
            // Takes the first two dates of the snapshot whose editors stand in this form's period
            // group; dates elsewhere on the screen are passed over. If fewer than two are found,
            // the general wording from periodText stays.
            for (const FilterSnapshot::Control& c : f.controls)
                if (c.kind == FilterSnapshot::Control::Kind::Date && dates.size() < 2 &&
                    form.findChild<QGroupBox*>(f.periodGroup) &&
                    form.findChild<QGroupBox*>(f.periodGroup)->findChild<QWidget*>(c.name))
                    dates << formatDate(QDate::fromString(c.value, Qt::ISODate));
            if (dates.size() == 2)
                period = QStringLiteral("%1 a %2").arg(dates[0], dates[1]);
        }
    } catch (const Exception&) {
        // One filter with unreadable content must not keep the whole list from opening, so it is
        // listed with this word in place of its period.
        period = QStringLiteral("ilegível");
    }
    const QString whose = filter.owner == Operador() ? (filter.shared ? QStringLiteral("próprio, compartilhado")
                                                                     : QStringLiteral("próprio"))
                                                     : QStringLiteral("compartilhado por %1").arg(filter.owner);
    return QStringLiteral("%1\t%2\t%3%4").arg(filter.name, whose, period, isDefault ? QStringLiteral("\tpadrão") : QString());
}

bool openCode(TfrmDadosGerRel& form, const QString& typedCode)
{
    requireStore();
    QString problem;
    const QString code = normalizedIssueCode(typedCode, &problem);
    // An empty result means the typed code was not accepted, and problem then holds the text for
    // the user.
    if (code.isEmpty())
        throw Exception(problem);
    const std::optional<IssuedReport> issue = filters::issue(code, Operador());
    if (!issue)
        throw Exception(QStringLiteral("O código %1 não está entre as emissões deste operador.").arg(code));
    // The snapshot names controls of the screen it was taken from, so a code from another screen
    // is refused before anything on this form changes.
    if (issue->screen != screenOf(form))
        throw Exception(QStringLiteral("O código %1 é de uma emissão da tela %2, não desta.").arg(code, issue->screen));
    const FilterSnapshot f = FilterSnapshot::fromJson(issue->filter);
    remember(form, f);
    const bool whole = applyFilter(form, f, QStringLiteral("o filtro da emissão %1").arg(code));
    // Only a filter restored whole can tell whether the books changed since.
    form.setRestoredIssue(whole ? &*issue : nullptr);
    return whole;
}

void applyDefault(TfrmDadosGerRel& form)
{
    // Unlike the commands, this returns quietly when there is no store or no default: nobody asked
    // for a filter here, and the form simply keeps what it shows.
    if (!filters::available())
        return;
    const std::optional<StoredFilter> stored = filters::defaultFilter(screenOf(form), Operador());
    if (!stored)
        return;
    const FilterSnapshot f = FilterSnapshot::fromJson(stored->content);
    remember(form, f);
    applyFilter(form, f, QStringLiteral("o filtro padrão \"%1\"").arg(stored->name));
}

// Prepares the code and the filter of a run before its figures exist; endIssue completes the
// record with them. No value means the run goes on without a code.
std::optional<PendingIssue> beginIssue(TfrmDadosGerRel& form)
{
    try {
        if (!filters::available())
            return std::nullopt;
        PendingIssue issue;
        // Unique per run: a code drawn again is drawn anew (45 bits make that rare indeed).
        for (int i = 0; i < 8 && issue.code.isEmpty(); ++i) {
            // Up to eight draws, ending at the first code the store does not know. If all eight
            // are taken, code stays empty and the run gets none.
            const QString code = newIssueCode();
            if (!filters::codeTaken(code))
                issue.code = code;
        }
        if (issue.code.isEmpty())
            return std::nullopt;
        // The filter is captured now, not in endIssue, so the record keeps what the screen held at
        // the start even if the user changes it meanwhile.
        const FilterSnapshot f = FilterSnapshot::capture(form);
        issue.screen = f.screen;
        issue.report = f.report;
        issue.filter = f.toJson();
        return issue;
    } catch (const Exception&) {
        return std::nullopt; // the report runs all the same, with the fingerprint at its foot
    }
}

// Records the finished run, then tells the user whether the figures still match those of the issue
// the form was restored from.
void endIssue(TfrmDadosGerRel& form, const PendingIssue& pending, const ReportLines::Figures& figures)
{
    IssuedReport issue;
    issue.code = pending.code;
    issue.issuedBy = Operador();
    issue.screen = pending.screen;
    issue.report = pending.report;
    issue.issued = QDateTime::currentDateTime();
    issue.filter = pending.filter;
    issue.figures = figuresJson(figures);
    try {
        filters::record(issue);
    } catch (const Exception& e) {
        // The report already carries its code by now, so a failed record becomes a warning that
        // names the code instead of an error that stops the run. The comparison below still takes
        // place.
        hostContext().showMessage(MessageKind::Warning,
                                  QStringLiteral("O relatório saiu com o código %1, mas a emissão não foi registrada: %2")
                                      .arg(issue.code, e.Message()));
    }
    const IssuedReport* origin = form.restoredIssue();
    // The comparison is fair only for the same filter over a complete run. The two JSON texts must
    // be equal, so one control changed since the code was opened ends it without a message.
    if (!origin || origin->filter != pending.filter || !figures.complete)
        return;
    const QJsonObject before = QJsonDocument::fromJson(origin->figures).object();
    // The old run must have been complete as well; figures from a partial one would look like a
    // change in the data.
    if (!before.value(QStringLiteral("completo")).toBool())
        return;
    // Compares captions, totals and line count as the user would read them. With 42 lines both
    // times but "Entradas 1.234,56" against "Entradas 1.234,57", the texts differ and the warning
    // shows both.
    if (figuresText(origin->figures) == figuresText(issue.figures))
        hostContext().showMessage(MessageKind::Information,
                                  QStringLiteral("Os valores são os mesmos da emissão %1 de %2: %3.")
                                      .arg(origin->code, issuedAt(origin->issued), figuresText(issue.figures)));
    else
        hostContext().showMessage(MessageKind::Warning,
                                  QStringLiteral("Os valores mudaram desde a emissão %1 de %2: total do período era %3; "
                                                 "agora é %4.")
                                      .arg(origin->code, issuedAt(origin->issued), figuresText(origin->figures),
                                           figuresText(issue.figures)));
}

// ---------------------------------------------------------------------------------------------
// The window's dialogs.

namespace {

QWidget* parentOf(TfrmDadosGerRel& form) { return form.window(); }

// The dialog is the parent and deletes the box. It is returned so the caller can place it in the
// layout and reach the Ok button, as openCodeDialog does.
QDialogButtonBox* okCancel(QDialog& dialog, const QString& okText)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// The period proposed when saving: the applied filter's relative period while the screen still
// shows its dates, else a relative period the dates are, else the dates.
PeriodChoice proposedPeriod(TfrmDadosGerRel& form)
{
    const auto [from, to] = screenPeriod(form);
    if (!from.isValid() || !to.isValid())
        return {};
    QDate processing;
    try {
        processing = processingDate();
    } catch (const Exception&) {
        return {};
    }
    // The applied period is tried first because only it can bring back a count of days: the loop
    // below does not try LastDays. Once the user edits a date, the resolved pair no longer matches
    // and the note is ignored.
    PeriodChoice applied;
    if (parsePeriod(form.property(kAppliedPeriod).toString(), applied) && resolvePeriod(applied, processing) == std::pair{from, to})
        return applied;
    // The order decides ties. When two kinds resolve to the same dates, the earlier one in this
    // list is proposed.
    for (PeriodChoice::Kind k : {PeriodChoice::Kind::CurrentMonth, PeriodChoice::Kind::PreviousMonth,
                                 PeriodChoice::Kind::CurrentQuarter, PeriodChoice::Kind::YearToDate})
        if (resolvePeriod({k, 0}, processing) == std::pair{from, to})
            return {k, 0};
    return {};
}

// Cancelling needs a value of its own, since an empty string already stands for the entry of none
// and would make defaultDialog clear the default.
const QString kCancelled = QStringLiteral("\x1f");

// A list of the filters to choose one from: the name chosen ("" for the entry of none), or
// kCancelled.
QString chooseFilter(TfrmDadosGerRel& form, const QString& title, const QString& okText, bool ownOnly, bool noneEntry)
{
    const QList<StoredFilter> all = list(form);
    const std::optional<StoredFilter> current = filters::defaultFilter(screenOf(form), Operador());
    QDialog dialog(parentOf(form));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("&Filtros:"), &dialog);
    auto* items = new QListWidget(&dialog);
    items->setObjectName(QStringLiteral("lstFiltros"));
    label->setBuddy(items);
    if (noneEntry) {
        auto* none = new QListWidgetItem(QStringLiteral("(nenhum: a tela abre com o seu filtro inicial)"), items);
        // The item's data, not its text, carries the answer: the text is a description for
        // reading, while the data is the name to look up, empty here.
        none->setData(Qt::UserRole, QString());
    }
    for (const StoredFilter& f : all) {
        if (ownOnly && f.owner != Operador())
            continue;
        // Owner and name are compared together, because two operators may each have a filter of
        // the same name.
        const bool isDefault = current && current->owner == f.owner && current->name == f.name;
        auto* item = new QListWidgetItem(describe(form, f, isDefault).replace(u'\t', QStringLiteral(" — ")), items);
        item->setData(Qt::UserRole, f.name);
    }
    // The entry of none does not count as a filter, so a list holding nothing else is reported as
    // empty.
    if (items->count() == (noneEntry ? 1 : 0))
        throw Exception(ownOnly ? QStringLiteral("Este operador não tem filtros salvos nesta tela.")
                                : QStringLiteral("Não há filtros salvos nesta tela."));
    items->setCurrentRow(0);
    layout->addWidget(label);
    layout->addWidget(items);
    layout->addWidget(okCancel(dialog, okText));
    QObject::connect(items, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    dialog.resize(520, 300);
    items->setFocus();
    if (dialog.exec() != QDialog::Accepted || !items->currentItem())
        return kCancelled;
    return items->currentItem()->data(Qt::UserRole).toString();
}

} // namespace

void saveDialog(TfrmDadosGerRel& form)
{
    requireStore();
    QDialog dialog(parentOf(form));
    dialog.setWindowTitle(QStringLiteral("Salvar filtro como"));
    auto* layout = new QFormLayout(&dialog);
    auto* name = new QComboBox(&dialog);
    name->setObjectName(QStringLiteral("cbbNomeFiltro"));
    name->setEditable(true);
    name->setInsertPolicy(QComboBox::NoInsert);
    // The box offers the operator's own filters only. These are the names a save would replace,
    // and the check for an existing name further down searches this same list.
    for (const StoredFilter& f : list(form))
        if (f.owner == Operador())
            name->addItem(f.name);
    name->setCurrentText(QString());
    auto* period = new QComboBox(&dialog);
    period->setObjectName(QStringLiteral("cbbPeriodoFiltro"));
    const auto [from, to] = screenPeriod(form);
    // The positions matter: the combo box's index is used directly as an index into this list.
    // Entry 0 is the screen's fixed dates, and entry 5, the last days, is the number tested below
    // to enable the day count. Adding or moving an entry means changing those tests too.
    const QList<PeriodChoice> choices = {{},
                                         {PeriodChoice::Kind::CurrentMonth, 0},
                                         {PeriodChoice::Kind::PreviousMonth, 0},
                                         {PeriodChoice::Kind::CurrentQuarter, 0},
                                         {PeriodChoice::Kind::YearToDate, 0},
                                         {PeriodChoice::Kind::LastDays, 30}};
    for (const PeriodChoice& c : choices) {
        QString text = c.kind == PeriodChoice::Kind::LastDays ? QStringLiteral("últimos N dias") : periodText(c);
        if (!c.relative() && from.isValid() && to.isValid())
            text = QStringLiteral("as datas da tela (%1 a %2)").arg(formatDate(from), formatDate(to));
        period->addItem(text);
    }
    auto* days = new QSpinBox(&dialog);
    days->setObjectName(QStringLiteral("spnDiasFiltro"));
    days->setRange(1, kMaxLastDays);
    days->setValue(30);
    days->setSuffix(QStringLiteral(" dias"));
    const PeriodChoice proposed = proposedPeriod(form);
    // Matches by kind alone, since the list holds LastDays with 30 while the proposal may carry
    // another count; that count goes into the spin box next.
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (choices[i].kind == proposed.kind)
            period->setCurrentIndex(int(i));
    if (proposed.kind == PeriodChoice::Kind::LastDays)
        days->setValue(proposed.days);
    // Sets the initial state explicitly: the connection below is made after the index was chosen,
    // so it reports later changes only.
    days->setEnabled(period->currentIndex() == 5);
    QObject::connect(period, &QComboBox::currentIndexChanged, days, [days](int i) { days->setEnabled(i == 5); });
    auto* shared = new QCheckBox(QStringLiteral("&Compartilhar com todos os operadores"), &dialog);
    shared->setObjectName(QStringLiteral("chbCompartilhar"));
    auto* asDefault = new QCheckBox(QStringLiteral("&Usar como meu filtro padrão desta tela"), &dialog);
    asDefault->setObjectName(QStringLiteral("chbPadrao"));
    auto* nameLabel = new QLabel(QStringLiteral("&Nome:"), &dialog);
    nameLabel->setBuddy(name);
    auto* periodLabel = new QLabel(QStringLiteral("&Período:"), &dialog);
    periodLabel->setBuddy(period);
    layout->addRow(nameLabel, name);
    layout->addRow(periodLabel, period);
    layout->addRow(QString(), days);
    layout->addRow(QString(), shared);
    layout->addRow(QString(), asDefault);
    layout->addRow(okCancel(dialog, QStringLiteral("Salvar")));
    name->setFocus();
    // The same dialog is shown again after an empty name or a refused replacement, so what the
    // user typed and ticked is still there. Accepting only hides it.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString chosen = name->currentText().simplified();
        if (chosen.isEmpty()) {
            QMessageBox::warning(&dialog, QStringLiteral("Aviso"), QStringLiteral("Informe o nome do filtro."));
            continue;
        }
        if (name->findText(chosen, Qt::MatchExactly) >= 0 &&
            QMessageBox::question(&dialog, QStringLiteral("Salvar filtro"),
                                  QStringLiteral("O filtro \"%1\" já existe. Substituí-lo?").arg(chosen),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            continue;
        PeriodChoice c = choices[period->currentIndex()];
        // The list's 30 is a placeholder; the spin box has the real count.
        if (c.kind == PeriodChoice::Kind::LastDays)
            c.days = days->value();
        save(form, chosen, shared->isChecked(), c);
        // Must follow the save, because setDefault looks the name up in the store and throws if it
        // is not there.
        if (asDefault->isChecked())
            setDefault(form, chosen);
        hostContext().showMessage(MessageKind::Information, QStringLiteral("Filtro \"%1\" salvo.").arg(chosen));
        return;
    }
}

void applyDialog(TfrmDadosGerRel& form)
{
    const QString name = chooseFilter(form, QStringLiteral("Aplicar filtro"), QStringLiteral("Aplicar"), false, false);
    if (name != kCancelled)
        apply(form, name);
}

void removeDialog(TfrmDadosGerRel& form)
{
    // Lists own filters only, as remove() cannot delete those of others.
    const QString name = chooseFilter(form, QStringLiteral("Excluir filtro"), QStringLiteral("Excluir"), true, false);
    if (name == kCancelled)
        return;
    if (QMessageBox::question(parentOf(form), QStringLiteral("Excluir filtro"),
                              QStringLiteral("Excluir o filtro \"%1\"?").arg(name), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes)
        remove(form, name);
}

void defaultDialog(TfrmDadosGerRel& form)
{
    // The extra entry returns an empty name, which setDefault takes as a request to clear the
    // default.
    const QString name = chooseFilter(form, QStringLiteral("Meu filtro padrão"), QStringLiteral("Usar"), false, true);
    if (name != kCancelled)
        setDefault(form, name);
}

void openCodeDialog(TfrmDadosGerRel& form)
{
    requireStore();
    QDialog dialog(parentOf(form));
    dialog.setWindowTitle(QStringLiteral("Abrir pelo código"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("&Código impresso no rodapé do relatório:"), &dialog);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("edtCodigoEmissao"));
    field->setPlaceholderText(QStringLiteral("7K3MQ-9TDXR"));
    field->setMaxLength(20);
    label->setBuddy(field);
    auto* state = new QLabel(&dialog);
    state->setObjectName(QStringLiteral("lblCodigoEmissao"));
    QDialogButtonBox* buttons = okCancel(dialog, QStringLiteral("Abrir"));
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Starts disabled because the field is empty and textChanged has not fired yet.
    ok->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, &dialog, [field, state, ok] {
        QString problem;
        const QString code = normalizedIssueCode(field->text(), &problem);
        ok->setEnabled(!code.isEmpty());
        // Shows the normalized code once the text is valid, so the user can check it against the
        // paper, and otherwise what is wrong with it. A blank field shows nothing, as an untouched
        // field is no error.
        state->setText(code.isEmpty() ? (field->text().trimmed().isEmpty() ? QString() : problem) : code);
    });
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(state);
    layout->addWidget(buttons);
    dialog.resize(380, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The raw text is enough, since openCode normalizes it again for itself.
    openCode(form, field->text());
}

namespace {
// The form reaches the remembered filters through its hooks: it cannot include this unit, which
// works on it. Set as the library loads, so every form of the process has them, and every pick
// is remembered on its box from the first one on.
const bool g_hooksInstalled = [] {
    // The variable exists for its initializer, which runs once at load and fills the shared hooks
    // object in place.
    ReportFormHooks& hooks = reportFormHooks();
    hooks.beginIssue = [](TfrmDadosGerRel& form) { return beginIssue(form); };
    // Takes the figures out of the job here, so endIssue needs only the figures and not the job.
    hooks.endIssue = [](TfrmDadosGerRel& form, const PendingIssue& issue, const ReportJob& job) {
        endIssue(form, issue, job.figures());
    };
    hooks.applyDefault = [](TfrmDadosGerRel& form) { applyDefault(form); };
    rememberPicks();
    return true;
}();
} // namespace

} // namespace host::filter_actions
