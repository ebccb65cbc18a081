// The screen as constructed: components, states, radio groups, tab walk, catalogue.
#include "tests/screen/screen_fixture.h"
#include "tests/support/lookup_texts.h"

#include "host/widgets/colors.h"

#include "host/widgets/report_names_box.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QStyleOptionButton>

using namespace screen_tests;

namespace {

// One expected widget of the definition. Text is kept as UTF-8 bytes, so accented captions have to
// go through fromUtf8 before they are compared.
struct Row {
    const char* name;
    // The exact meta-object name, namespace included: a subclass would fail here although
    // qobject_cast would accept it.
    const char* className; // Qt's class name of the widget
    const char* parent;
    const char* caption;
    // x, y, width and height relative to the parent widget: sbtLista at 66, 40 inside grbEmpresa
    // at 4, 45 stands at 70, 85 in grbDadosRel.
    QRect bounds;
    bool enabled;
    // Compared for buttons alone; for group boxes, labels, edits and combo boxes the value is not
    // looked at.
    bool checked;
};

// Tries the three kinds of widget that carry a caption in turn, since QWidget has no common
// accessor for it.
QString captionOf(QWidget* w)
{
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    // Combo boxes and edits end here. A null QString equals an empty one, so their rows can say
    // "".
    return {};
}

} // namespace

// Checks the constructor's result against a table, then the window, fonts, queries and fields one
// by one. The screen is built directly and not through open(), because opening changes the state:
// the status list has no selection here but shows "Todas" once opened.
TEST_F(ScreenFixture, ComponentsAsConstructed)
{
    auto screen = std::make_unique<TfrmEntradSai>(); // no creation handler: the definition alone
    const Row rows[] = {
        {"grbEmpresa", "QGroupBox", "grbDadosRel", "Empresa", {4, 45, 157, 70}, true, false},
        {"grbFilial", "QGroupBox", "grbDadosRel", "Filial", {165, 45, 100, 70}, true, false},
        {"Status", "QGroupBox", "grbDadosRel", "Status", {268, 45, 118, 70}, true, false},
        {"grbClassFinanc", "QGroupBox", "grbDadosRel", "Classificação Financeira", {5, 115, 157, 70}, true, false},
        {"grbData", "QGroupBox", "grbDadosRel", "Período", {165, 115, 221, 70}, true, false},
        {"grbConta", "QGroupBox", "grbDadosRel", "Tipo de Fluxo", {4, 187, 382, 44}, true, false},
        {"grbTpBaixa", "QGroupBox", "grbDadosRel", "Tipo de Baixa", {2, 231, 159, 70}, true, false},
        {"grbDataBaixa", "QGroupBox", "grbDadosRel", "Data da Baixa", {165, 231, 221, 70}, true, false},
        {"grbSaldoIni", "QGroupBox", "grbDadosRel", "Saldo Inicial", {4, 304, 382, 65}, true, false},
        {"rdgTodos", "QRadioButton", "grbEmpresa", "Todas", {6, 18, 60, 17}, true, false},
        {"rdgLista", "QRadioButton", "grbEmpresa", "Lista", {6, 43, 60, 17}, true, false},
        {"sbtLista", "host::TButtonFlat", "grbEmpresa", "", {66, 40, 21, 21}, true, false},
        {"rdgTodasFilial", "QRadioButton", "grbFilial", "Todas", {6, 18, 60, 17}, true, false},
        {"rdgListaFilial", "QRadioButton", "grbFilial", "Lista", {6, 43, 60, 17}, true, false},
        {"sbtListaFilial", "host::TButtonFlat", "grbFilial", "", {66, 40, 21, 21}, true, false},
        {"rdgTClassFinanc", "QRadioButton", "grbClassFinanc", "Todas", {6, 18, 60, 17}, true, false},
        {"rdgLClassFinanc", "QRadioButton", "grbClassFinanc", "Lista", {6, 43, 60, 17}, true, false},
        {"sbtListaClass", "host::TButtonFlat", "grbClassFinanc", "", {66, 40, 21, 21}, true, false},
        {"rdgTTpBaixa", "QRadioButton", "grbTpBaixa", "Todas", {8, 18, 113, 17}, true, false},
        {"rgdLTpBaixa", "QRadioButton", "grbTpBaixa", "Lista", {6, 43, 60, 17}, true, false},
        {"sbtListaTpBaixa", "host::TButtonFlat", "grbTpBaixa", "", {66, 40, 21, 21}, true, false},
        {"lblPeriDe", "QLabel", "grbData", "de", {6, 18, 20, 13}, true, false},
        {"lblPeriAte", "QLabel", "grbData", "até", {6, 43, 29, 13}, true, false},
        {"depDataIni", "host::TDateEditPlus", "grbData", "", {31, 15, 100, 21}, true, false},
        {"depDataFin", "host::TDateEditPlus", "grbData", "", {31, 40, 100, 21}, true, false},
        {"edtDtIni", "QLineEdit", "grbData", "", {135, 15, 80, 21}, false, false},
        {"edtDtFin", "QLineEdit", "grbData", "", {135, 40, 80, 21}, false, false},
        {"lblDataBaixaDe", "QLabel", "grbDataBaixa", "de", {6, 18, 20, 13}, true, false},
        {"lblDataBaixaAte", "QLabel", "grbDataBaixa", "até", {6, 43, 29, 13}, true, false},
        {"depDataBaixaIni", "host::TDateEditPlus", "grbDataBaixa", "", {31, 15, 100, 21}, true, false},
        {"depDataBaixaFin", "host::TDateEditPlus", "grbDataBaixa", "", {31, 40, 100, 21}, true, false},
        {"chbEmpenho", "QCheckBox", "grbConta", "Empenho", {6, 19, 75, 17}, true, true},
        {"chbPrevisto", "QCheckBox", "grbConta", "Previsto", {128, 19, 71, 17}, true, false},
        {"chbReal", "QCheckBox", "grbConta", "Real", {272, 19, 53, 17}, true, false},
        {"rbtZero", "QRadioButton", "grbSaldoIni", "Zero", {8, 16, 113, 17}, true, false},
        {"rbtTotCCor", "QRadioButton", "grbSaldoIni", "Total das Contas Correntes", {118, 16, 177, 17}, true, false},
        {"rbtTotCCorLimit", "QRadioButton", "grbSaldoIni", "Total das Contas Correntes + Limite de Crédito", {8, 40, 328, 17}, true, false},
        {"cbbStatus", "QComboBox", "Status", "", {6, 16, 105, 21}, true, false},
        {"lblCodTela", "QLabel", "frmEntradSai", "FXM47500", {302, 36, 52, 13}, true, false},
        {"lblCodRel", "QLabel", "panMenu", "FXM475", {4, 7, 40, 13}, true, false},
    };
    for (const Row& r : rows) {
        // The search goes down through all levels, so a name must be unique in the screen for the
        // row to test the intended widget. The assertion stops the test before a null pointer is
        // used.
        auto* w = screen->findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_TRUE(w) << r.name;
        EXPECT_STREQ(w->metaObject()->className(), r.className) << r.name;
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(r.parent)) << r.name;
        EXPECT_EQ(captionOf(w), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(w->geometry(), r.bounds) << r.name;
        // A widget also reports itself disabled when an ancestor is, so a true here covers the
        // boxes around it too.
        EXPECT_EQ(w->isEnabled(), r.enabled) << r.name;
        // Flat buttons pass through here as well; their rows expect false.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->isChecked(), r.checked) << r.name;
        }
    }
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Entradas e Saídas do Caixa"));
    EXPECT_EQ(screen->size(), QSize(390, 404));
    // The lowest box, grbSaldoIni, ends at 304 + 65 = 369 and so fits in the 377 of height.
    EXPECT_EQ(screen->grbDadosRel->size(), QSize(390, 377));
    EXPECT_EQ(screen->cbbReportNames->x(), 61);
    EXPECT_EQ(screen->cbbReportNames->width(), 324);
    EXPECT_EQ(screen->cbbStatus->count(), 4);
    EXPECT_EQ(screen->cbbStatus->itemText(3), QStringLiteral("Todas"));
    // Four entries but none chosen: the default comes with the opening of the screen, not with its
    // definition.
    EXPECT_EQ(screen->cbbStatus->currentIndex(), -1);
    EXPECT_FALSE(screen->cbbStatus->isEditable());
    EXPECT_EQ(host::controlColor(screen->depDataIni), host::clInfoBk);
    EXPECT_EQ(host::controlColor(screen->edtDtIni), host::clBtnFace);
    EXPECT_EQ(screen->sbtLista->toolTip(), QStringLiteral("Pesquisar"));
    EXPECT_TRUE(screen->grbEmpresa->font().bold());
    EXPECT_TRUE(screen->rdgTodos->font().bold());
    EXPECT_FALSE(screen->depDataIni->font().bold());
    // pixelSize() gives -1 for a font set in points, so this also proves the size was set in
    // pixels and does not follow the screen's resolution.
    EXPECT_EQ(screen->grbEmpresa->font().pixelSize(), 11);
    // The queries, closed, with their fields and texts.
    EXPECT_FALSE(screen->qryEmpresa->Active());
    EXPECT_EQ(screen->qryEmpresa->SQL.size(), 9);
    // Underscores around the code make the match one of whole codes: '01' becomes '_01_', which is
    // found in a list such as '_01_02_03_'. CHARINDEX gives 0 when it finds nothing.
    EXPECT_EQ(screen->qryEmpresa->SQL_MSSQL.at(6),
              QStringLiteral("   (CHARINDEX('_' + CDEMPRESA + '_', :P_CDEMPRESA) <> 0)"));
    EXPECT_EQ(screen->qryFilial->SQL.at(4), QStringLiteral("   FILIAL F, "));
    EXPECT_EQ(screen->qryFilial->SQL.size(), 13);
    EXPECT_EQ(screen->qryFilial->SQL_IB.size(), 13);
    EXPECT_EQ(screen->qryClassFinanc->SQL.size(), 10);
    // One line fewer than the default text above: the dialects' texts are separate lists and need
    // not match line for line.
    EXPECT_EQ(screen->qryClassFinanc->SQL_ORACLE.size(), 9);
    EXPECT_EQ(screen->qryTpBaixa->SQL, screen->qryTpBaixa->SQL_IB);
    EXPECT_EQ(screen->qryTpBaixa->Fields().size(), 4u);
    // Compares pointers: the screen's member and the query's first field must be the same object,
    // and the order of the fields counts.
    EXPECT_EQ(screen->qryTpBaixa->Fields()[0], screen->qryTpBaixaCHAVE);
    // Hidden from display, yet still among the query's fields, where code that looks for a column
    // by name can find it.
    EXPECT_FALSE(screen->qryTpBaixaCHAVE->Visible);
    EXPECT_EQ(screen->qryTpBaixaIDTIPO->DisplayLabel, QStringLiteral("Tipo"));
    EXPECT_EQ(screen->qryClassFinancDSCLASSFINA->DisplayLabel, QStringLiteral("Descrição"));
    EXPECT_EQ(screen->qryEmpresaNMEMPRESA->Size, 40);
    EXPECT_EQ(screen->qryEmpresa->DataSource, screen->dtsEmpresa__);
    // Unlike qryEmpresa, this query has no source of its own to read from; the next check is the
    // opposite link, from the source to the query it shows.
    EXPECT_EQ(screen->qryTpBaixa->DataSource, nullptr);
    EXPECT_EQ(screen->dtsTpBaixa__->DataSet, screen->qryTpBaixa);
    EXPECT_TRUE(host::ExistParam(screen->qryTpBaixa->Params(), u"P_CDTPBAIXAPAG"));
}

// The tests and benchmarks run the copies; they must be the screen's texts, each dialect's own.
TEST_F(ScreenFixture, EachLookupCarriesTheFourTextsTheTestsHold)
{
    TfrmEntradSai screen;
    for (const lookup_texts::LookupTexts* texts : lookup_texts::kAll) {
        // Adds the lookup's name to each failure in this round, as the comparisons below do not
        // say which query they belong to.
        SCOPED_TRACE(texts->name);
        auto* q = screen.findChild<host::TADOIBQuery*>(QString::fromLatin1(texts->name));
        ASSERT_TRUE(q);
        // The lists are compared line by line, so a statement broken at another place fails even
        // if its SQL means the same.
        EXPECT_EQ(q->SQL, texts->sql);
        EXPECT_EQ(q->SQL_ORACLE, texts->sqlOracle);
        EXPECT_EQ(q->SQL_MSSQL, texts->sqlMssql);
        EXPECT_EQ(q->SQL_IB, texts->sqlIb);
        // SQL Server has no "||" operator.
        EXPECT_FALSE(q->SQL_MSSQL.join(u'\n').contains(QStringLiteral("||")));
    }
}

TEST_F(ScreenFixture, CatalogueEntriesAreWholeAndExact)
{
    TfrmEntradSai screen;
    const auto msg = [&](const char* key) { return screen.msgPadrao->Msg(QString::fromLatin1(key)); };
    // The total catches an entry that was dropped or split in two, which the few samples below
    // could miss.
    EXPECT_EQ(screen.msgPadrao->Strings().size(), 22);
    // The " | " belongs to the message: the lookup by key must return the text on both sides of
    // it.
    EXPECT_EQ(msg("Filial"), QStringLiteral("Filial | Não há filial cadastrada para a empresa informada."));
    EXPECT_EQ(msg("Class"), QStringLiteral("Classificação Financeira."));
    EXPECT_EQ(msg("Empresa_ni"), QStringLiteral("Empresa deve ser informada"));
    EXPECT_EQ(msg("TpBaixa_nCad"), QStringLiteral("Não há tipo de baixa cadastrado."));
    EXPECT_EQ(msg("DataInicial_mai"), QStringLiteral("A Data Final do Período não pode ser menor que a Data Inicial do Período."));
    EXPECT_TRUE(screen.msgMensagens->Strings().isEmpty());
}

// Uses open() because the "all" options are off in the bare definition and on after the opening,
// which the checks on the untouched boxes need.
TEST_F(ScreenFixture, RadioButtonsAreExclusiveWithinTheirBoxOnly)
{
    TfrmEntradSai& s = open();
    s.rgdLTpBaixa->setEnabled(true);
    // Qt's radio buttons exclude one another among children of the same parent, so this may clear
    // the other two of grbSaldoIni but not rdgTodos in grbEmpresa.
    s.rbtTotCCor->setChecked(true);
    EXPECT_FALSE(s.rbtZero->isChecked());
    EXPECT_FALSE(s.rbtTotCCorLimit->isChecked());
    EXPECT_TRUE(s.rdgTodos->isChecked());
    s.rdgLista->setChecked(true);
    EXPECT_FALSE(s.rdgTodos->isChecked());
    for (QRadioButton* other : {s.rdgTodasFilial, s.rdgTClassFinanc, s.rdgTTpBaixa})
        EXPECT_TRUE(other->isChecked()) << other->objectName().toStdString();
    // The choice made first must outlive the later one in another box.
    EXPECT_TRUE(s.rbtTotCCor->isChecked());
}

// In Qt setChecked() emits toggled but not clicked, so the handler has to follow the change of
// state for code and mouse to have the same effect. The lookup button's enabled state shows
// whether it ran.
TEST_F(ScreenFixture, TurningAnOptionOnFromCodeRunsItsClickHandler)
{
    TfrmEntradSai& s = open();
    s.rdgLista->setChecked(true);
    EXPECT_TRUE(s.sbtLista->isEnabled());
    s.rdgTodos->setChecked(true); // as a click by the user would
    EXPECT_FALSE(s.sbtLista->isEnabled());
    // Puts the button in a state that contradicts the option, as a marker: had the handler run
    // again, it would have disabled the button.
    s.sbtLista->setEnabled(true);
    s.rdgTodos->setChecked(true); // already on: nothing runs
    EXPECT_TRUE(s.sbtLista->isEnabled());
}

// Sends Tab from the report list until the focus is back there, and notes the group box of each
// stop. The result is the order of the boxes, not of the single controls.
TEST_F(ScreenFixture, TabWalksTheBoxesInTheirOrderAndSkipsWeekdayBoxes)
{
    TfrmEntradSai& s = open();
    // Both report-governed boxes enabled, as no single report does, to walk all nine.
    for (QWidget* w : std::initializer_list<QWidget*>{s.grbTpBaixa, s.rdgTTpBaixa, s.rgdLTpBaixa, s.grbDataBaixa,
                                                       s.depDataBaixaIni, s.depDataBaixaFin})
        w->setEnabled(true);
    s.activateWindow();
    s.cbbReportNames->setFocus();
    settle();
    QStringList boxes;
    // The stop that ends the walk. It is read after settle(), so that the focus change has taken
    // effect.
    QWidget* start = QApplication::focusWidget();
    ASSERT_TRUE(start);
    // The bound keeps a tab chain that never returns to its start from looping for ever; the
    // comparison after the loop then judges what was collected.
    for (int i = 0; i < 40; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_TRUE(f);
        EXPECT_NE(f, s.edtDtIni);
        EXPECT_NE(f, s.edtDtFin);
        // Climbs from the focused widget, which may be an editor's inner line edit, to the nearest
        // group box. grbDadosRel is passed over because it encloses the others.
        for (QWidget* w = f; w; w = w->parentWidget())
            if (auto* g = qobject_cast<QGroupBox*>(w); g && g != s.grbDadosRel) {
                // Stops in a row within one box count once: depDataIni and depDataFin give a
                // single "Período". A box left and entered again is listed twice and fails the
                // test.
                if (boxes.isEmpty() || boxes.last() != g->title())
                    boxes << g->title();
                break;
            }
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // Delivered directly, without the event queue, so the focus can be read on the next line.
        QCoreApplication::sendEvent(f, &tab);
        if (QApplication::focusWidget() == start)
            break;
    }
    // The order is not that of the positions: Status stands in the top row beside Filial but comes
    // seventh, and Tipo de Baixa comes after Saldo Inicial, which lies below it.
    const QStringList expected = {"Empresa", "Filial", "Classificação Financeira", "Período", "Tipo de Fluxo",
                                  "Saldo Inicial", "Status", "Tipo de Baixa", "Data da Baixa"};
    EXPECT_EQ(boxes, expected) << boxes.join(QStringLiteral(" > ")).toStdString();
}

TEST_F(ScreenFixture, StatusListTakesNoTypedTextAndWeekdayBoxesNoFocus)
{
    TfrmEntradSai& s = open();
    s.cbbStatus->setFocus();
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // A combo box without an editor takes a letter as a search among its items, so the selection
    // must be checked as well as the missing line edit.
    QCoreApplication::sendEvent(s.cbbStatus, &x);
    EXPECT_EQ(s.cbbStatus->currentText(), QStringLiteral("Todas"));
    EXPECT_EQ(s.cbbStatus->lineEdit(), nullptr);
    // Qt ignores setFocus() on a disabled widget, which is what keeps the weekday box out of
    // reach.
    s.edtDtIni->setFocus();
    EXPECT_FALSE(s.edtDtIni->hasFocus());
    EXPECT_FALSE(s.edtDtIni->isEnabled());
}

// The report list: the closed box keeps what tells the titles apart, the company at their end,
// while its text stays the whole title; the box and each item tell the whole title; the open
// list is as wide as the longest.
TEST_F(ScreenFixture, TheReportListShowsWhatTellsTheTitlesApart)
{
    TfrmEntradSai& s = open();
    // The member is reached through the derived class because shownText() is needed below.
    auto* box = qobject_cast<host::ReportNamesBox*>(s.cbbReportNames);
    ASSERT_TRUE(box);
    ASSERT_GE(box->count(), 3);
    int shortened = 0, widest = 0;
    for (int i = 0; i < box->count(); ++i) {
        const QString title = box->itemText(i);
        SCOPED_TRACE(title.toStdString());
        // A real change of selection, so the screen's own handling of a report change runs for
        // each title too.
        box->setCurrentIndex(i);
        EXPECT_EQ(box->currentText(), title);
        EXPECT_EQ(box->itemData(i, Qt::ToolTipRole).toString(), title);
        const QString shown = box->shownText();
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), box->width());
        // section() with -1 takes what follows the last "- ": of "Fluxo - Geral - Matriz" it is
        // "Matriz", and the shortened text must still end with that.
        if (title.contains(QStringLiteral("- "))) {
            EXPECT_TRUE(shown.endsWith(title.section(QStringLiteral("- "), -1))) << shown.toStdString();
        }
        // Adds 1 for each title that the box had to shorten.
        shortened += shown != title;
        const QPoint at = box->rect().center();
        // A tooltip request made by hand, since no mouse rests on the box. QToolTip::text() is
        // empty unless a tip is showing, so the check also proves that one appeared.
        QHelpEvent tip(QEvent::ToolTip, at, box->mapToGlobal(at));
        QCoreApplication::sendEvent(box, &tip);
        EXPECT_EQ(QToolTip::text(), title);
        // Measured with the list view's font, which may differ from that of the closed box.
        widest = std::max(widest, box->view()->fontMetrics().horizontalAdvance(title));
    }
    QToolTip::hideText();
    // If each title fitted, the checks on the shortened text above would pass without testing
    // anything.
    EXPECT_GT(shortened, 0) << "no title is too long for the box";
    box->showPopup();
    settle();
    // The viewport leaves out the frame and any scroll bar, so this is the width the titles really
    // have.
    EXPECT_GE(box->view()->viewport()->width(), widest);
    box->hidePopup();
}

// A style that offers one same picture for everything, as an icon theme with a floppy for both
// "save" and "disk" does for the two of them.
class OneIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // The pixmap is made anew on each call but with equal pixels, so two buttons that both took
    // their picture from the style would compare as equal.
    QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override
    {
        QPixmap floppy(16, 16);
        floppy.fill(Qt::darkBlue);
        return QIcon(floppy);
    }
};

// Print, preview, edit and save-as each have a picture of their own, whatever the style offers,
// and none is the lookups'.
TEST_F(ScreenFixture, EachReportActionHasItsOwnGlyph)
{
    // The name is kept because setStyle() deletes the style it replaces; a pointer to the old one
    // could not be put back.
    const QString styleName = QApplication::style()->name();
    // Installed before the screen is built, so that pictures fetched during construction come from
    // this style. The application owns the proxy, and the proxy owns its base style.
    QApplication::setStyle(new OneIconStyle(QStyleFactory::create(styleName)));
    // Declared before the screen and so run after its destruction: no widget of this screen sees
    // the style change back, and the next tests get the usual one.
    const auto restore = qScopeGuard([&] { QApplication::setStyle(styleName); });
    TfrmEntradSai screen;
    const std::pair<const char*, host::TButtonFlat*> buttons[] = {
        {"sbtPrint", screen.sbtPrint}, {"sbtPreview", screen.sbtPreview},
        {"sbtReportEdit", screen.sbtReportEdit}, {"sbtSalvarComo", screen.sbtSalvarComo},
        {"sbtLista", screen.sbtLista}};
    std::vector<QImage> images;
    for (const auto& [name, button] : buttons) {
        // Brought to one format, because images are compared pixel by pixel and a difference in
        // format alone must not make two of them look distinct.
        const QImage image = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(image.isNull()) << name;
        // A picture can have a size and still be wholly transparent, which isNull() does not
        // notice.
        QImage blank(image.size(), image.format());
        blank.fill(Qt::transparent);
        EXPECT_NE(image, blank) << name << " shows nothing";
        // Compares with the earlier buttons, ten pairs for five buttons. Each round adds one
        // image, so an index here also names the right button.
        for (std::size_t other = 0; other < images.size(); ++other)
            EXPECT_NE(image, images[other]) << name << " looks like " << buttons[other].first;
        images.push_back(image);
    }
}

// With the design font's substitute installed, no caption is cut.
TEST_F(ScreenFixture, EveryCaptionIsShownWhole)
{
    TfrmEntradSai screen;
    // Takes in the inner widgets of composite controls too, whatever their depth.
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        const QFontMetrics fm(w->font());
        int needed = 0;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            QStyleOptionButton opt;
            opt.initFrom(b);
            // Radio buttons and check boxes have their own metrics for the mark and the gap before
            // the text; both take room from the caption.
            const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
            const int indicator = b->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &opt, b);
            const int spacing = b->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &opt, b);
            needed = indicator + spacing + fm.horizontalAdvance(text);
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            text = l->text();
            // remove() changes text itself, so a mnemonic's "&" is neither measured nor shown in
            // the failure message.
            needed = fm.horizontalAdvance(text.remove(QLatin1Char('&')));
        } else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
            text = g->title();
            // The 8 pixels are an allowance for the title's margins: grbFilial, 100 wide, leaves
            // its title 92.
            needed = fm.horizontalAdvance(text) + 8;
        } else {
            // Without a caption there is nothing to cut; buttons, labels and boxes with an empty
            // text end here too.
            continue;
        }
        EXPECT_LE(needed, w->width()) << w->objectName().toStdString() << ": \"" << text.toStdString() << "\"";
    }
    // QFontInfo tells the font really in use and not the one asked for. With another family the
    // widths measured above would say nothing about the intended look.
    EXPECT_EQ(QFontInfo(screen.grbEmpresa->font()).family(), QStringLiteral("Liberation Sans"));
}
