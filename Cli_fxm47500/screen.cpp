// Construction of the screen from its definition, and the binding of its events.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_definition.h"

#include "host/core/exceptions.h"
#include "host/core/services.h"
#include "host/data/database.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/colors.h"
#include "host/widgets/date_edit_plus.h"

#include <QCoreApplication>
#include <QHash>
#include <map>
#include <type_traits>

namespace Cli_fxm47500 {

namespace {

using namespace fxm47500;

// Captions come through the language resources when a resource module is loaded.
QString translated(const char* text) { return QCoreApplication::translate("TfrmEntradSai", text); }

// The size is set in pixels, as the table's bounds are, so the text keeps its proportion to the
// boxes around it.
QFont groupFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// The window, what the screen sets on the frame's own components, and the catalogue.
void buildWindow(TfrmEntradSai& s)
{
    const WindowDef& win = windowDefinition();
    s.setObjectName(QString::fromLatin1(win.name));
    s.setWindowTitle(translated(win.caption));
    s.setFixedSize(win.clientWidth, win.clientHeight);
    s.HelpContext = win.helpContext;

    // These components already exist in the frame; the rows only adjust them. The visit gives the
    // lambda a pointer to member of the exact type, which lets the label branch below be chosen at
    // compile time.
    for (const FrameDef& f : frameDefinitions()) {
        std::visit(
            [&](auto member) {
                auto* w = s.*member;
                if constexpr (std::is_same_v<decltype(w), QLabel*>) {
                    if (f.text)
                        w->setText(QString::fromLatin1(f.text));
                }
                // A bound left empty in the row keeps the frame's value. For cbbReportNames the
                // row gives left 61 and width 324, while top and height stay as the frame set
                // them.
                const QRect now = w->geometry();
                w->setGeometry(f.left.value_or(now.x()), f.top.value_or(now.y()), f.width.value_or(now.width()),
                               f.height.value_or(now.height()));
                // Must follow setGeometry, because it pins the width just set: 53 pixels for
                // lblRelat.
                if (f.fixedWidth)
                    w->setFixedWidth(w->width());
            },
            f.component);
    }

    QStringList lines;
    for (const QString& line : catalogueDefinition()) {
        // Only the first bar separates key from text; a later one belongs to the text.
        // "Empresa|Empresa" has its bar at 7, so left(8) keeps "Empresa|" and mid(8) is the part
        // translated. Keys stay untranslated because the code asks for messages by them.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        lines << line.left(bar + 1) + translated(line.mid(bar + 1).toUtf8().constData());
    }
    s.msgPadrao->setStrings(lines);
}

// A new component of the kind its member holds, with what only that kind has.
template <class W>
W* createComponent(const ComponentDef& c, QWidget* parent)
{
    if constexpr (std::is_same_v<W, QCheckBox>) {
        auto* box = new QCheckBox(translated(c.caption), parent);
        // The definition's checked state is applied to check boxes only; the radio buttons get
        // their first choice in FormCreate.
        box->setChecked(c.checked);
        return box;
    } else if constexpr (std::is_same_v<W, QComboBox>) {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        if (c.items)
            for (const QString& item : *c.items)
                list->addItem(translated(item.toUtf8().constData()));
        // Qt selects the first item when an empty list is filled. This undoes that, and FormCreate
        // then makes the real choice.
        list->setCurrentIndex(-1);
        return list;
    } else if constexpr (std::is_same_v<W, host::TDateEditPlus>) {
        auto* e = new host::TDateEditPlus(parent);
        e->setValidDateColor(host::clBlue);
        e->NomeSemana = host::NomesSemana();
        e->SaveTime = false;
        return e;
    } else if constexpr (std::is_same_v<W, QLineEdit>) {
        auto* e = new QLineEdit(parent); // the weekday boxes: they only show
        e->setReadOnly(true);
        return e;
    } else if constexpr (std::is_same_v<W, host::TButtonFlat>) {
        auto* b = new host::TButtonFlat(parent);
        b->setGlyph(host::TButtonFlat::lookupGlyph());
        b->setToolTip(translated("Pesquisar"));
        return b;
    } else {
        // These kinds share a constructor taking text and parent. Radio buttons with the same
        // parent exclude one another in Qt, so the group box given here is also what forms each
        // set of options.
        return new W(translated(c.caption), parent); // group boxes, radio buttons, labels
    }
}

// Chains the tab order: within each container by tab position, entering containers depth-first.
void chainTabOrder(QWidget*& previous, const std::multimap<int, QWidget*>& byPosition,
                   const QHash<QWidget*, std::multimap<int, QWidget*>>& children)
{
    // A multimap walks its keys in ascending order, and entries with equal positions keep the
    // order they were added in. The previous widget is passed by reference, so the chain runs on
    // unbroken from the last control of one container to the first of the next.
    for (const auto& [position, w] : byPosition) {
        Q_UNUSED(position);
        const auto inner = children.constFind(w);
        // A container with entries of its own is replaced by its contents and does not become a
        // stop itself.
        if (inner != children.constEnd()) {
            chainTabOrder(previous, *inner, children);
            continue;
        }
        // A widget that takes no focus must not become the previous one, since Qt ignores a tab
        // order set on it and the chain would break there.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Every component of the table, into its member, then the tab order they make.
void buildComponents(TfrmEntradSai& s)
{
    QHash<QWidget*, std::multimap<int, QWidget*>> tabPositions;
    for (const ComponentDef& c : componentDefinitions()) {
        // Read at this moment, not when the table was built: a group box can be a parent only
        // after its own row has been handled. The frame's grbDadosRel exists from the start, so
        // the outer boxes can come first.
        QGroupBox* parent = s.*c.parent;
        if (!parent)
            throw host::Exception(QStringLiteral("Definição da tela inválida: o componente %1 vem antes do seu grupo.")
                                      .arg(QString::fromLatin1(std::visit([](auto named) { return named.name; }, c.component))));
        QWidget* w = std::visit(
            [&](auto named) -> QWidget* {
                using W = typename decltype(named)::Object;
                W* created = createComponent<W>(c, parent);
                created->setObjectName(QString::fromLatin1(named.name));
                // The lookup buttons have position -1: they stay out of the tab chain, and a click
                // on one does not take the focus from the control that holds it. Labels keep the
                // policy Qt gives them.
                if (c.tabPosition < 0 && !std::is_same_v<W, QLabel>)
                    created->setFocusPolicy(Qt::NoFocus);
                // From here on, later rows can name this component as their parent.
                s.*named.member = created;
                return created;
            },
            c.component);
        w->setGeometry(c.left, c.top, c.width, c.height);
        // FontKind::Inherit sets nothing, and Qt then passes the parent's font down, so a radio
        // button in a bold group box is bold too. That is why the editors ask for the plain font
        // explicitly.
        if (c.font == FontKind::GroupBold)
            w->setFont(groupFont(true));
        else if (c.font == FontKind::Plain)
            w->setFont(groupFont(false));
        // Zero means that the row sets no colour, so black cannot be given this way.
        if (c.color) {
            if (auto* e = qobject_cast<host::TDateEditPlus*>(w))
                e->setColor(c.color);
            else
                host::setControlColor(w, c.color);
        }
        w->setEnabled(c.enabled);
        if (c.tabPosition >= 0)
            tabPositions[parent].emplace(c.tabPosition, w);
    }
    // The report list comes first in the container, before the filter boxes.
    tabPositions[s.grbDadosRel].emplace(0, s.panRelat);
    // The list sits inside panRelat, which has position 0 in the container while the filter boxes
    // start at 1. The chain therefore runs from the report list to company, branch,
    // classification, period, flow type, opening balance, status, settlement type and settlement
    // dates.
    tabPositions[s.panRelat].emplace(0, s.cbbReportNames);
    QWidget* previous = nullptr;
    chainTabOrder(previous, tabPositions.value(s.grbDadosRel), tabPositions);
}

// The lookup queries with their fields and data sources, closed, into their members.
void buildQueries(TfrmEntradSai& s)
{
    host::TdtmDBGeral& db = host::dtmDBGeral();
    for (const QueryDef& def : queryDefinitions()) {
        auto* q = new host::TADOIBQuery(&s);
        q->setObjectName(QString::fromLatin1(def.query.name));
        // The same lookup is stated once per database dialect, so a change to its columns or
        // conditions has to be made in all four texts.
        q->SQL = def.sql;
        q->SQL_ORACLE = def.oracle;
        q->SQL_MSSQL = def.mssql;
        q->SQL_IB = def.ib;
        q->ADOLockType = host::ltReadOnly;
        q->ADOCursorLocation = host::clUseClient;
        q->ADOCursorType = host::ctKeyset;
        q->ADOCacheSize = 1;
        q->ADOConnection = db.adcGeral;
        q->DataBase = db.dtbGeral;
        q->Transaction = db.ibtGeral;
        // The parameters are declared as strings under the names the lookup handlers use; a name
        // changed in the definition must change there as well.
        for (const QString& p : def.params)
            q->Params().CreateParam(host::TFieldType::ftString, p);
        s.*def.query.member = q;
        // The fields are created by hand rather than taken from the result, which fixes their
        // labels, widths and visibility before the query is first opened. A field without a label,
        // as CHAVE, gets an empty one.
        for (const FieldDef& f : def.fields) {
            auto* field = new host::TADOIBStringField(&s);
            field->setObjectName(QString::fromLatin1(f.field.name));
            field->FieldName = QString::fromLatin1(f.column);
            field->DisplayLabel = f.displayLabel ? translated(f.displayLabel) : QString();
            field->Size = f.width;
            field->Required = f.required;
            field->Visible = f.visible;
            field->setDataSet(q);
            s.*f.field.member = field;
        }
        auto* source = new host::TDataSource(&s);
        source->setObjectName(QString::fromLatin1(def.dataSource.name));
        source->DataSet = q;
        if (def.namesOwnDataSource)
            q->DataSource = source;
        s.*def.dataSource.member = source;
    }
}

// Every handler of the screen, each through the event guard's binding for its event.
void wireEvents(TfrmEntradSai& s)
{
    using S = TfrmEntradSai;
    // The lambdas below are kept by the controls and run long after this function has returned, so
    // they capture this pointer by value.
    S* screen = &s;
    const auto click = [screen](QAbstractButton* button, void (S::*handler)(QObject*)) {
        host::bindClick(button, [screen, handler](QObject* sender) { (screen->*handler)(sender); });
    };
    const auto keyDown = [screen](QWidget* control, void (S::*handler)(QObject*, quint16&, host::TShiftState)) {
        host::bindKeyDown(control, [screen, handler](QObject* sender, quint16& key, host::TShiftState shift) {
            (screen->*handler)(sender, key, shift);
        });
    };
    const auto exit = [screen](QWidget* control, void (S::*handler)(QObject*)) {
        host::bindExit(control, [screen, handler](QObject* sender) { (screen->*handler)(sender); });
    };
    // The signal's handler gets the editor as its sender, which it casts back to read the date.
    // Only the two period editors are bound here, since only they have a weekday box to refresh.
    const auto dateChange = [screen](host::TDateEditPlus* editor, void (S::*handler)(QObject*)) {
        host::guardedConnect(editor, &host::TDateEditPlus::dateChanged, screen,
                             [screen, editor, handler] { (screen->*handler)(editor); });
    };

    // The handlers are bound after the components are built, so the checks, items and colours set
    // during construction run none of them.
    click(s.rdgTodos, &S::rdgTodosClick);
    click(s.rdgLista, &S::rdgListaClick);
    click(s.rdgTodasFilial, &S::rdgTodasFilialClick);
    click(s.rdgListaFilial, &S::rdgListaFilialClick);
    click(s.rdgTClassFinanc, &S::rdgTClassFinancClick);
    click(s.rdgLClassFinanc, &S::rdgLClassFinancClick);
    click(s.rdgTTpBaixa, &S::rdgTTpBaixaClick);
    click(s.rgdLTpBaixa, &S::rgdLTpBaixaClick);
    keyDown(s.rdgLista, &S::rdgListaKeyDown);
    keyDown(s.rdgListaFilial, &S::rdgListaFilialKeyDown);
    keyDown(s.rdgLClassFinanc, &S::rdgLClassFinancKeyDown);
    keyDown(s.rgdLTpBaixa, &S::rgdLTpBaixaKeyDown);
    click(s.sbtLista, &S::sbtListaClick);
    click(s.sbtListaFilial, &S::sbtListaFilialClick);
    click(s.sbtListaClass, &S::sbtListaClassClick);
    click(s.sbtListaTpBaixa, &S::sbtListaTpBaixaClick);
    dateChange(s.depDataIni, &S::depDataIniDateChange);
    dateChange(s.depDataFin, &S::depDataFinDateChange);
    exit(s.depDataIni, &S::depDataIniExit);
    exit(s.depDataFin, &S::depDataFinExit);
    exit(s.depDataBaixaIni, &S::depDataBaixaIniExit);
    exit(s.depDataBaixaFin, &S::depDataBaixaFinExit);
    // The frame fills the list with signals blocked, so only a choice of report is a change.
    host::bindChange(s.cbbReportNames, [screen](QObject* sender) { screen->cbbReportNamesChange(sender); });
    s.rpddPadrao->BeforeGetQueryParams = [screen](host::TParams& p, bool& handled) {
        screen->rpddPadraoBeforeGetQueryParams(p, handled);
    };
    // A report's file is proposed under its title and the period it covers.
    s.reportName = [screen](const QString& title) {
        // A date value of zero or less counts as no date and gives an empty text. Hyphens separate
        // the parts because a slash cannot stand in a file name.
        const auto day = [](const host::TDateEditPlus* e) {
            const host::TDateTime v = e->Date();
            return v > 0 ? host::toQDate(v).toString(QStringLiteral("dd-MM-yyyy")) : QString();
        };
        const QString from = day(screen->depDataIni), to = day(screen->depDataFin);
        // With either end missing there is no period to name, so the title stands alone.
        if (from.isEmpty() || to.isEmpty())
            return title;
        // A period of one day names that day once, a longer one both ends with "a" between them.
        // The texts are put in by a single arg call, so a "%1" inside a title is not replaced in
        // its turn.
        return from == to ? QStringLiteral("%1 %2").arg(title, from) : QStringLiteral("%1 %2 a %3").arg(title, from, to);
    };
}

} // namespace

TfrmEntradSai::TfrmEntradSai()
{
    // The order matters: the components lie in the frame's container that buildWindow has sized,
    // and wireEvents needs the controls that buildComponents has put into the members.
    buildWindow(*this);
    buildComponents(*this);
    buildQueries(*this);
    wireEvents(*this);
}

TfrmEntradSai::~TfrmEntradSai() = default;

} // namespace Cli_fxm47500
