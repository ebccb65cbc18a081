/*
 * Reads a report screen's named controls into a value, converts that value to and from JSON, and
 * plays it back by focusing and setting the same widgets. Capture and playback both walk the
 * controls in tab order, so a control that governs later ones is set before them. Accepted list
 * picks leave their keys on the enclosing group box; capture reads them from there, so the
 * observer must be installed before the operator picks. Playback notes each step that fails and
 * goes on, then shows the failures in one message.
 */
#include "host/forms/remembered_filter.h"

#include "host/core/datetime.h"
#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/data/query.h"
#include "host/forms/report_form.h"
#include "host/widgets/date_edit_plus.h"
#include "host/widgets/event_guard.h"
#include "host/widgets/list_picker.h"
#include "host/widgets/picked_list_hint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace host {

namespace {

// Held as dynamic properties, so what was picked lives and dies with its box and no table has to
// be cleaned up when a form closes.
const char* const kPickedKeys = "hostPickedKeys";     // on a box: the keys its last pick accepted
const char* const kPickedOption = "hostPickedOption"; // and the option that was on then

// Ties a kind to its two spellings. Filters already stored hold the id, so changing one makes
// fromJson miss it and fall back to fixed dates; the text can change freely.
struct PeriodName {
    PeriodChoice::Kind kind;
    const char* id;   // in the stored text
    const char* text; // as the operator reads and types it
};

// Writing, reading, showing and parsing a period all search this table, so a new kind needs a row
// here as well as a case in resolvePeriod. Only the LastDays text has a %1, which periodText
// fills.
const PeriodName kPeriods[] = {
    {PeriodChoice::Kind::Fixed, "fixo", "datas fixas"},
    {PeriodChoice::Kind::CurrentMonth, "mes_atual", "mês atual"},
    {PeriodChoice::Kind::PreviousMonth, "mes_anterior", "mês anterior"},
    {PeriodChoice::Kind::CurrentQuarter, "trimestre_atual", "trimestre atual"},
    {PeriodChoice::Kind::YearToDate, "ano_ate_hoje", "ano até hoje"},
    {PeriodChoice::Kind::LastDays, "ultimos_dias", "últimos %1 dias"},
};

// Collapsing runs of blanks lets parsePeriod split on single spaces and count exactly three words.
QString folded(const QString& text) { return foldForSearch(text).simplified(); }

// The widgets of the form in its tab order.
QList<QWidget*> inTabOrder(TfrmDadosGerRel& form)
{
    QList<QWidget*> out;
    // The focus chain is a ring through the whole window, so the walk stops when it is back at the
    // form and skips widgets outside it. The counter only bounds a ring that never returns.
    int guard = 0;
    for (QWidget* w = form.nextInFocusChain(); w && w != &form && guard < 100000; w = w->nextInFocusChain(), ++guard)
        if (form.isAncestorOf(w))
            out << w;
    return out;
}

// A control the operator sets, not a part of another (the text of a date editor).
bool isPartOfAnother(QWidget* w, TfrmDadosGerRel& form)
{
    // Starts at the parent, so a date editor or combo box is not counted as part of itself, only
    // the widgets inside it are.
    for (QWidget* p = w->parentWidget(); p && p != &form; p = p->parentWidget())
        if (qobject_cast<TDateEditPlus*>(p) || qobject_cast<QComboBox*>(p))
            return true;
    return false;
}

// The nearest enclosing box, or null when there is none or when w is null. For a box it gives the
// outer one, never itself.
QGroupBox* boxOf(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(p))
            return box;
    return nullptr;
}

// Drops the mnemonic marks, so "Re&latório" reads "Relatório" in messages.
QString plainText(QString text) { return text.remove(u'&'); }

// How the operator reads a control: its box and its caption ('Filial: "Todas"').
QString describe(QWidget* w)
{
    QGroupBox* box = boxOf(w);
    const QString title = box ? plainText(box->title()) : QString();
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        caption = plainText(b->text());
    if (auto* d = qobject_cast<TDateEditPlus*>(w)) {
        // Date editors have no caption of their own: the first one found in the box is named "de",
        // the other "até".
        const QList<TDateEditPlus*> pair = box ? box->findChildren<TDateEditPlus*>() : QList<TDateEditPlus*>{};
        caption = pair.indexOf(d) == 0 ? QStringLiteral("de") : QStringLiteral("até");
    }
    // Falls back from box and caption to whichever of them exists, and to the object name when
    // there is neither, so a message can still point at the control.
    if (title.isEmpty())
        return caption.isEmpty() ? w->objectName() : u'"' + caption + u'"';
    return caption.isEmpty() ? title : QStringLiteral("%1: \"%2\"").arg(title, caption);
}

// Three outcomes: a real date gives ISO text, a blank editor gives an empty string, and anything
// else gives the raw text with typed set. The flag is reset on entry, so its earlier value does
// not matter.
QString dateValue(const TDateEditPlus& d, bool& typed)
{
    typed = false;
    const TDateTime v = d.Date();
    if (v > 0)
        return toQDate(v).toString(Qt::ISODate);
    if (EmptyString(d.Text()))
        return {};
    typed = true;
    return d.Text();
}

// The box's lookup button: its one button that is no option.
QAbstractButton* lookupButtonOf(QGroupBox* box)
{
    // The search is recursive, so the boxOf test leaves out buttons of nested boxes. Unnamed
    // buttons are passed over because playback finds the button again by its name.
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (!qobject_cast<QRadioButton*>(b) && !qobject_cast<QCheckBox*>(b) && !b->objectName().isEmpty() && boxOf(b) == box)
            return b;
    return nullptr;
}

// Lets the handlers queued by a step (an editor's exit) run before the next step, as they do
// between an operator's keystrokes.
void settle()
{
    // An event handled in one pass may queue another, hence several passes, but a fixed number so
    // that it ends. Arbitrary handlers run in here, which is why applyFilter checks afterwards
    // that the form still exists.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The list's name as the picker's caption gives it: "Classificação Financeira".
QString listName(const QString& caption)
{
    // Keeps what stands before the first " | " and drops closing dots: "Filial... | Nome" becomes
    // "Filial".
    QString name = caption.section(QStringLiteral(" | "), 0, 0).trimmed();
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// Moves the focus on as the Tab key does, so that the editor's exit runs.
void leave(QWidget* w)
{
    // The key goes to the widget that really has the focus, which may be the text field inside the
    // editor. It is sent, not posted, so it has been handled when this returns.
    QWidget* focus = QApplication::focusWidget();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(focus ? focus : w, &tab);
}

} // namespace

QString periodText(const PeriodChoice& period)
{
    for (const PeriodName& p : kPeriods)
        if (p.kind == period.kind)
            return p.kind == PeriodChoice::Kind::LastDays ? QString::fromUtf8(p.text).arg(period.days) : QString::fromUtf8(p.text);
    return {};
}

bool parsePeriod(const QString& text, PeriodChoice& period)
{
    // For "Últimos 30 dias" the folded text is "ultimos 30 dias": three words, the middle one
    // giving 30. A count of 0 or 3661 is refused. When false is returned, period is left as it
    // was.
    const QString t = folded(text);
    for (const PeriodName& p : kPeriods) {
        if (p.kind == PeriodChoice::Kind::LastDays) {
            const QStringList words = t.split(u' ');
            bool ok = false;
            const int n = words.size() == 3 ? words[1].toInt(&ok) : 0;
            if (ok && words[0] == u"ultimos" && words[2] == u"dias" && n >= 1 && n <= kMaxLastDays) {
                period = {PeriodChoice::Kind::LastDays, n};
                return true;
            }
            // The LastDays row is matched by its words alone; its text with the %1 still in it
            // must not reach the comparison below.
            continue;
        }
        // The table's text is folded too, since it carries accents that the folded input has lost.
        // The stored id is accepted as well.
        if (t == folded(QString::fromUtf8(p.text)) || t == QLatin1String(p.id)) {
            period = {p.kind, 0};
            return true;
        }
    }
    return false;
}

std::pair<QDate, QDate> resolvePeriod(const PeriodChoice& period, const QDate& d)
{
    // The first of the month is the anchor for the month arithmetic: stepping whole months from
    // day 1 never meets a day the target month lacks.
    const QDate monthStart(d.year(), d.month(), 1);
    switch (period.kind) {
    // Gives a pair of invalid dates; applySteps asks only for relative periods.
    case PeriodChoice::Kind::Fixed: return {};
    // One month on and one day back finds the last day without month lengths: 15 February 2024
    // gives 1 to 29 February.
    case PeriodChoice::Kind::CurrentMonth: return {monthStart, monthStart.addMonths(1).addDays(-1)};
    // Crosses the year by itself: any day of January gives 1 to 31 December of the year before.
    case PeriodChoice::Kind::PreviousMonth: return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case PeriodChoice::Kind::CurrentQuarter: {
        // Integer division rounds down to the quarter's first month: August gives (8 - 1) / 3 * 3
        // + 1 = 7, so the period runs from 1 July to 30 September.
        const QDate start(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
        return {start, start.addMonths(3).addDays(-1)};
    }
    case PeriodChoice::Kind::YearToDate: return {QDate(d.year(), 1, 1), d};
    // Both ends count, hence the minus one: 30 days ending on 30 June start 29 days earlier, on 1
    // June.
    case PeriodChoice::Kind::LastDays: return {d.addDays(-(period.days - 1)), d};
    }
    return {};
}

QString periodGroupOf(TfrmDadosGerRel& form)
{
    // Group boxes are in Qt's focus chain even when they take no focus, so they turn up in this
    // walk. The child search is recursive: an outer box whose nested boxes hold exactly two
    // editors counts too.
    for (QWidget* w : inTabOrder(form))
        if (auto* box = qobject_cast<QGroupBox*>(w); box && box->findChildren<TDateEditPlus*>().size() == 2)
            return box->objectName();
    return {};
}

void rememberPicks()
{
    setListPickedObserver([](const QString& selection) {
        // The widget whose handler is running when the picker is accepted tells which box the keys
        // belong to; with no box around it nothing is remembered.
        auto* acted = qobject_cast<QWidget*>(handlerSender());
        QGroupBox* box = boxOf(acted);
        if (!box)
            return;
        QString option;
        // The option on at this moment is kept with the keys, so that capture can tell whether
        // they still belong to the option chosen later. Options of nested boxes are not
        // considered.
        for (QRadioButton* r : box->findChildren<QRadioButton*>())
            if (r->isChecked() && boxOf(r) == box)
                option = r->objectName();
        box->setProperty(kPickedKeys, selectionKeys(selection));
        box->setProperty(kPickedOption, option);
    });
}

FilterSnapshot FilterSnapshot::capture(TfrmDadosGerRel& form)
{
    FilterSnapshot f;
    // The printed code identifies the screen; a form whose label is blank is identified by its
    // object name.
    f.screen = form.lblCodTela->text().trimmed().isEmpty() ? form.objectName() : form.lblCodTela->text().trimmed();
    f.report = form.cbbReportNames->currentText();
    for (QWidget* w : inTabOrder(form)) {
        // A control without a name could not be found again on playback, and the report list is
        // already kept in f.report.
        if (w->objectName().isEmpty() || w == form.cbbReportNames || isPartOfAnother(w, form))
            continue;
        Control c;
        c.name = w->objectName();
        if (auto* r = qobject_cast<QRadioButton*>(w)) {
            // Only the option that is on is stored; turning it on again switches off the others of
            // its group.
            if (!r->isChecked())
                continue;
            c.kind = Control::Kind::Option;
            // Keys picked under another option are stale and are left out. A box with no pick yet
            // gives an empty string, which cannot equal the name here because unnamed controls
            // were skipped above.
            if (QGroupBox* box = boxOf(r); box && box->property(kPickedOption).toString() == r->objectName())
                if (QAbstractButton* button = lookupButtonOf(box))
                    f.lists.push_back({box->objectName(), r->objectName(), button->objectName(),
                                       box->property(kPickedKeys).toStringList()});
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            c.kind = Control::Kind::Check;
            c.value = check->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            c.kind = Control::Kind::Item;
            c.value = combo->currentText();
        } else if (auto* date = qobject_cast<TDateEditPlus*>(w)) {
            c.kind = Control::Kind::Date;
            c.value = dateValue(*date, c.typed);
        } else {
            continue;
        }
        f.controls.push_back(std::move(c));
    }
    // The box is recorded whether or not the period is relative; the period itself stays Fixed
    // after a capture.
    f.periodGroup = periodGroupOf(form);
    return f;
}

QByteArray FilterSnapshot::toJson() const
{
    // Equality of two snapshots is equality of this text, so whatever is written here makes
    // filters differ. QJsonObject keeps its keys sorted, so insertion order has no effect, while
    // the arrays keep tab order.
    QJsonArray controls;
    for (const Control& c : this->controls) {
        QJsonObject o{{QStringLiteral("nome"), c.name}};
        // The kind is not written as such: it shows by which key is present, and fromJson tests
        // for the same keys. A date goes under "data", text that is no date under "texto".
        switch (c.kind) {
        case Control::Kind::Option: o.insert(QStringLiteral("opcao"), true); break;
        case Control::Kind::Check: o.insert(QStringLiteral("marcado"), c.value == u"on"); break;
        case Control::Kind::Item: o.insert(QStringLiteral("item"), c.value); break;
        case Control::Kind::Date: o.insert(c.typed ? QStringLiteral("texto") : QStringLiteral("data"), c.value); break;
        }
        controls.append(o);
    }
    QJsonArray lists;
    for (const List& l : this->lists)
        lists.append(QJsonObject{{QStringLiteral("grupo"), l.group},
                                 {QStringLiteral("opcao"), l.option},
                                 {QStringLiteral("botao"), l.button},
                                 {QStringLiteral("chaves"), QJsonArray::fromStringList(l.keys)}});
    QJsonObject root{{QStringLiteral("versao"), 1},
                     {QStringLiteral("tela"), screen},
                     {QStringLiteral("relatorio"), report},
                     {QStringLiteral("controles"), controls},
                     {QStringLiteral("listas"), lists}};
    // Without a period box no period is written, and reading the text back gives Fixed.
    if (!periodGroup.isEmpty()) {
        QJsonObject p{{QStringLiteral("grupo"), periodGroup}};
        for (const PeriodName& n : kPeriods)
            if (n.kind == period.kind)
                p.insert(QStringLiteral("tipo"), QLatin1String(n.id));
        if (period.kind == PeriodChoice::Kind::LastDays)
            p.insert(QStringLiteral("dias"), period.days);
        root.insert(QStringLiteral("periodo"), p);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

FilterSnapshot FilterSnapshot::fromJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    const QJsonObject root = doc.object();
    // A missing "versao" reads as 0 and is refused like any other number than 1; empty text
    // already fails as a parse error.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || root.value(QStringLiteral("versao")).toInt() != 1)
        throw Exception(QStringLiteral("O filtro guardado não pôde ser lido: não é um filtro desta versão do sistema."));
    FilterSnapshot f;
    f.screen = root.value(QStringLiteral("tela")).toString();
    f.report = root.value(QStringLiteral("relatorio")).toString();
    for (const QJsonValue& v : root.value(QStringLiteral("controles")).toArray()) {
        const QJsonObject o = v.toObject();
        Control c;
        c.name = o.value(QStringLiteral("nome")).toString();
        if (o.contains(QStringLiteral("opcao"))) {
            c.kind = Control::Kind::Option;
        } else if (o.contains(QStringLiteral("marcado"))) {
            c.kind = Control::Kind::Check;
            c.value = o.value(QStringLiteral("marcado")).toBool() ? QStringLiteral("on") : QStringLiteral("off");
        } else if (o.contains(QStringLiteral("item"))) {
            c.kind = Control::Kind::Item;
            c.value = o.value(QStringLiteral("item")).toString();
        } else if (o.contains(QStringLiteral("data")) || o.contains(QStringLiteral("texto"))) {
            c.kind = Control::Kind::Date;
            c.typed = o.contains(QStringLiteral("texto"));
            c.value = o.value(c.typed ? QStringLiteral("texto") : QStringLiteral("data")).toString();
        } else {
            // An entry with none of the known keys is skipped without failing the whole filter.
            continue;
        }
        if (!c.name.isEmpty())
            f.controls.push_back(std::move(c));
    }
    for (const QJsonValue& v : root.value(QStringLiteral("listas")).toArray()) {
        const QJsonObject o = v.toObject();
        QStringList keys;
        for (const QJsonValue& k : o.value(QStringLiteral("chaves")).toArray())
            keys << k.toString();
        f.lists.push_back({o.value(QStringLiteral("grupo")).toString(), o.value(QStringLiteral("opcao")).toString(),
                           o.value(QStringLiteral("botao")).toString(), keys});
    }
    const QJsonObject p = root.value(QStringLiteral("periodo")).toObject();
    f.periodGroup = p.value(QStringLiteral("grupo")).toString();
    const QString kind = p.value(QStringLiteral("tipo")).toString();
    // An unknown or missing "tipo" matches no row and leaves the period Fixed, so the stored dates
    // apply.
    for (const PeriodName& n : kPeriods)
        if (kind == QLatin1String(n.id))
            f.period = {n.kind, n.kind == PeriodChoice::Kind::LastDays ? p.value(QStringLiteral("dias")).toInt() : 0};
    // A missing "dias" reads as 0 and is caught here, before resolvePeriod could build a range
    // that ends before it starts.
    if (f.period.kind == PeriodChoice::Kind::LastDays && (f.period.days < 1 || f.period.days > kMaxLastDays))
        throw Exception(QStringLiteral("O filtro guardado pede os últimos %1 dias: o período vai de 1 a %2 dias.")
                            .arg(f.period.days)
                            .arg(kMaxLastDays));
    return f;
}

namespace {

void applySteps(TfrmDadosGerRel& form, const FilterSnapshot& filter, QStringList& problems)
{
    // The report first: choosing it adapts the boxes it governs, as it does for the operator.
    if (!filter.report.isEmpty() && form.cbbReportNames->currentText() != filter.report) {
        // Looked up by title, since positions shift when reports are added or removed. A missing
        // title is noted and the remaining controls are still set.
        const int index = form.cbbReportNames->findText(filter.report, Qt::MatchExactly);
        if (index < 0) {
            problems << QStringLiteral("o relatório \"%1\" não está mais na lista").arg(filter.report);
        } else {
            form.cbbReportNames->setFocus();
            form.cbbReportNames->setCurrentIndex(index);
        }
    }

    // A relative period's dates, on the branch's processing date.
    QList<TDateEditPlus*> periodEditors;
    std::pair<QDate, QDate> period;
    // When the box is gone from the screen, the editor list stays empty and the dates stored with
    // the controls are used instead.
    if (filter.period.relative() && !filter.periodGroup.isEmpty()) {
        if (auto* box = form.findChild<QGroupBox*>(filter.periodGroup)) {
            // Collected in tab order because position decides the role: the first editor gets the
            // first day, the second the last.
            for (QWidget* w : inTabOrder(form))
                if (auto* d = qobject_cast<TDateEditPlus*>(w); d && box->isAncestorOf(d))
                    periodEditors << d;
            period = resolvePeriod(filter.period, toQDate(DataProc(FiliProc())));
        }
    }

    const auto pick = [&](const FilterSnapshot::List& list) {
        auto* box = form.findChild<QGroupBox*>(list.group);
        auto* button = box ? box->findChild<QAbstractButton*>(list.button) : nullptr;
        if (!button) {
            problems << QStringLiteral("a lista \"%1\" não existe mais na tela").arg(list.group);
            return;
        }
        // Qt ignores click() on a disabled button, so without this test the list would go unset
        // and unreported.
        if (!button->isEnabled()) {
            problems << QStringLiteral("a lista de %1 não pode ser escolhida agora").arg(describe(button).section(u':', 0, 0));
            return;
        }
        // The picker the lookup opens is answered with the filter's keys among the rows offered.
        const ListAnswerScope answer([&](TDataSource* source, const QString& keyField, const QString& caption, QString& selection) {
            // With no open dataset or no such column, keyColumn stays -1, the row loop is skipped
            // and the filter's keys are all reported as missing.
            TADOIBQuery* query = source ? source->DataSet : nullptr;
            int keyColumn = -1;
            if (query && query->Active()) {
                const auto& fields = query->Fields();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i]->FieldName.compare(keyField, Qt::CaseInsensitive) == 0)
                        keyColumn = int(i);
            }
            // Starts with all the keys and strikes out those found. Keys 1, 2, 3 against rows 3, 1
            // mark "3, 1" in row order and leave 2 missing. A key repeated in a later row is not
            // marked twice, since it has already been struck out.
            QStringList marked, missing = list.keys;
            for (int row = 0; keyColumn >= 0 && row < query->RecordCount(); ++row) {
                const QString key = query->value(row, keyColumn);
                if (missing.removeAll(key) > 0)
                    marked << key;
            }
            if (!missing.isEmpty())
                problems << QStringLiteral("%1: a lista não oferece mais %2 (removido, ou fora do acesso deste operador)")
                                .arg(listName(caption), missing.join(QStringLiteral(", ")));
            // The pick is still accepted when some keys are gone, so those still offered are
            // selected.
            selection = selectionText(marked);
            showPickedList(source, keyField, caption, selection);
            return true;
        });
        // The click runs the lookup's handler at once, while the answer above is in scope; the
        // scope must outlive this call.
        button->click();
    };

    for (const FilterSnapshot::Control& c : filter.controls) {
        QWidget* w = form.findChild<QWidget*>(c.name);
        if (!w) {
            problems << QStringLiteral("o controle %1 não existe mais na tela").arg(c.name);
            continue;
        }
        const auto refuse = [&] { problems << QStringLiteral("%1 não pode ser alterado agora").arg(describe(w)); };
        // Name and kind must both agree: a control that kept its name but became another type
        // falls through to the last branch.
        if (auto* r = qobject_cast<QRadioButton*>(w); r && c.kind == FilterSnapshot::Control::Kind::Option) {
            if (!r->isChecked()) {
                if (!r->isEnabled()) {
                    refuse();
                    continue;
                }
                r->setFocus();
                r->setChecked(true);
            }
            // The state is tested again because a handler may have turned the option back off.
            // Lists are picked even when the option was already on, since their keys may differ.
            for (const FilterSnapshot::List& list : filter.lists)
                if (list.option == c.name && r->isChecked())
                    pick(list);
        } else if (auto* check = qobject_cast<QCheckBox*>(w); check && c.kind == FilterSnapshot::Control::Kind::Check) {
            const bool on = c.value == u"on";
            if (check->isChecked() != on) {
                if (!check->isEnabled()) {
                    refuse();
                    continue;
                }
                check->setFocus();
                check->setChecked(on);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && c.kind == FilterSnapshot::Control::Kind::Item) {
            if (combo->currentText() != c.value) {
                // Matched by exact text, as positions may have changed since the filter was
                // stored.
                const int index = combo->findText(c.value, Qt::MatchExactly);
                if (index < 0) {
                    problems << QStringLiteral("%1 não tem mais o item \"%2\"").arg(describe(w), c.value);
                    continue;
                }
                if (!combo->isEnabled()) {
                    refuse();
                    continue;
                }
                combo->setFocus();
                combo->setCurrentIndex(index);
            }
        } else if (auto* date = qobject_cast<TDateEditPlus*>(w); date && c.kind == FilterSnapshot::Control::Kind::Date) {
            QString wanted = c.value; // ISO, "" or the text as it was typed
            // A relative period overrides the date stored for its two editors: "mês anterior" with
            // a processing date of 10 March 2025 wants 2025-02-01 in the first and 2025-02-28 in
            // the second.
            if (const qsizetype at = periodEditors.indexOf(date); at >= 0 && at < 2)
                wanted = (at == 0 ? period.first : period.second).toString(Qt::ISODate);
            bool typed = false;
            // Both sides are in the stored form, so display format plays no part. An editor
            // already right is not entered, and its exit handler does not run.
            if (dateValue(*date, typed) == wanted)
                continue;
            const QString text = c.typed ? c.value : formatDate(QDate::fromString(wanted, Qt::ISODate));
            if (!date->isEnabled()) {
                refuse();
                continue;
            }
            date->setFocus();
            date->setText(text);
            // Setting the text alone does not run the editor's exit; leaving it does, and settling
            // lets what that exit queued finish before the next control is judged.
            leave(date);
            settle();
        } else {
            problems << QStringLiteral("o controle %1 não é mais do mesmo tipo").arg(c.name);
        }
    }
}

} // namespace

bool applyFilter(TfrmDadosGerRel& form, const FilterSnapshot& filter, const QString& what)
{
    QStringList problems;
    // The steps run the screen's own handlers, which may destroy the form. The guarded pointer
    // notices, and the result is then false with no message shown.
    const QPointer<TfrmDadosGerRel> alive(&form);
    actAsOperator([&] { applySteps(form, filter, problems); });
    settle();
    if (!alive)
        return false;
    if (problems.isEmpty())
        return true;
    hostContext().showMessage(MessageKind::Error, QStringLiteral("Não foi possível aplicar %1 por inteiro:\n- %2.")
                                                      .arg(what, problems.join(QStringLiteral(";\n- "))));
    return false;
}

} // namespace host
