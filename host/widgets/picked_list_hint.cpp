#include "host/widgets/picked_list_hint.h"

#include "host/data/query.h"
#include "host/widgets/event_guard.h"
#include "host/widgets/list_picker.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QMainWindow>
#include <QPointer>
#include <QRadioButton>
#include <QStatusBar>

namespace host {

namespace {

const char* const kOwnToolTip = "hostOwnToolTip";   // the option's tooltip before any pick
const char* const kPickedText = "hostPickedText";   // the status line it shows for its list
const char* const kWatched = "hostPickedWatched";

// A Portuguese noun in the plural: filial → filiais, classificação → classificações.
QString plural(const QString& word)
{
    const QString w = word.toLower();
    if (w.endsWith(u"ão"))
        return word.chopped(2) + QStringLiteral("ões");
    if (w.endsWith(u'm'))
        return word.chopped(1) + QStringLiteral("ns");
    if (w.endsWith(u"al") || w.endsWith(u"el") || w.endsWith(u"ol") || w.endsWith(u"ul"))
        return word.chopped(1) + QStringLiteral("is");
    if (w.endsWith(u'r') || w.endsWith(u'z') || w.endsWith(u's'))
        return word + QStringLiteral("es");
    return word + u's';
}

// The list option of the group the operator acted on: the radio button itself (F9 on it), or
// the group's option that is on (its lookup button).
QAbstractButton* optionActedOn()
{
    auto* acted = qobject_cast<QWidget*>(handlerSender());
    if (auto* radio = qobject_cast<QRadioButton*>(acted))
        return radio;
    for (QWidget* w = acted; w; w = w->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            for (QRadioButton* r : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                if (r->isChecked())
                    return r;
            return nullptr;
        }
    return nullptr;
}

QStatusBar* statusBarOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(p))
            return main->statusBar();
    return nullptr;
}

void clearHint(QAbstractButton* option)
{
    option->setToolTip(option->property(kOwnToolTip).toString());
    const QString shown = option->property(kPickedText).toString();
    option->setProperty(kPickedText, QVariant());
    if (QStatusBar* bar = statusBarOf(option); bar && !shown.isEmpty() && bar->currentMessage() == shown)
        bar->clearMessage();
}

} // namespace

QString countedName(const QString& caption, int count)
{
    // The list's name: the caption before " | ", without a closing full stop.
    QString name = caption.section(QStringLiteral(" | "), 0, 0).trimmed();
    while (name.endsWith(u'.'))
        name.chop(1);
    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // "Tipo de Baixa": the words up to the first preposition are the noun and its adjectives.
    static const QStringList prepositions = {QStringLiteral("de"), QStringLiteral("da"), QStringLiteral("do"),
                                             QStringLiteral("das"), QStringLiteral("dos")};
    for (QString& w : words) {
        if (prepositions.contains(w.toLower()))
            break;
        if (count != 1)
            w = plural(w);
    }
    return QStringLiteral("%1 %2").arg(count).arg(words.join(u' ').toLower());
}

QString pickedLine(const QString& caption, const QStringList& rows)
{
    constexpr int kShown = 4;
    QStringList shown = rows.mid(0, kShown);
    if (rows.size() > kShown)
        shown << QStringLiteral("…");
    return QStringLiteral("%1: %2").arg(countedName(caption, int(rows.size())), shown.join(QStringLiteral(", ")));
}

QString pickedToolTip(const QString& caption, const QStringList& rows)
{
    constexpr int kShown = 20;
    QStringList lines{countedName(caption, int(rows.size())) + u':'};
    lines << rows.mid(0, kShown);
    if (rows.size() > kShown)
        lines << QStringLiteral("… e mais %1").arg(rows.size() - kShown);
    return lines.join(u'\n');
}

void showPickedList(TDataSource* source, const QString& keyField, const QString& caption, const QString& selection)
{
    QAbstractButton* option = optionActedOn();
    TADOIBQuery* query = source ? source->DataSet : nullptr;
    if (!option || !query || !query->Active())
        return;
    if (!option->property(kWatched).toBool()) {
        option->setProperty(kWatched, true);
        option->setProperty(kOwnToolTip, option->toolTip());
        // Back to all: the list no longer counts, so neither does what it said.
        QObject::connect(option, &QAbstractButton::toggled, option, [option](bool on) {
            if (!on)
                clearHint(option);
        });
    }
    // Each row picked as the picker shows it, in the picker's order.
    const QStringList keys = selectionKeys(selection);
    const auto& fields = query->Fields();
    int keyColumn = -1;
    std::vector<int> shown;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->FieldName.compare(keyField, Qt::CaseInsensitive) == 0)
            keyColumn = int(i);
        if (fields[i]->Visible)
            shown.push_back(int(i));
    }
    QStringList rows;
    for (int row = 0; row < query->RecordCount() && keyColumn >= 0; ++row) {
        if (!keys.contains(query->value(row, keyColumn)))
            continue;
        QStringList cells;
        for (int c : shown)
            if (const QString v = query->value(row, c).trimmed(); !v.isEmpty())
                cells << v;
        rows << cells.join(QStringLiteral(" - "));
    }
    if (rows.isEmpty()) {
        clearHint(option);
        return;
    }
    const QString line = pickedLine(caption, rows);
    option->setToolTip(pickedToolTip(caption, rows));
    option->setProperty(kPickedText, line);
    if (QStatusBar* bar = statusBarOf(option))
        bar->showMessage(line);
}

} // namespace host
