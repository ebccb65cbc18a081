/*
 * Edits the layout of a report definition: its columns in a grid, and its group, totals and header
 * and footer texts in the fields below. load() turns lists into text and store() parses that text
 * back, with splitList() for names parted by commas and linesOf() for texts of one line each. An
 * empty group field stands for a report without a group. store() throws when a column's width is
 * not a number, so its caller has to expect a failure halfway.
 */
#include "host/report/windows/designer_layout_page.h"

#include "host/report/windows/designer_value_grid.h"
#include "host/widgets/event_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

const designer::Choices& alignChoices()
{
    // Static because the grid is given the address of this list. store() compares the chosen name
    // with "right" and "center" as literals, so those must stay equal to what columnAlignName()
    // gives.
    static const designer::Choices c{{columnAlignName(ColumnAlign::Left), QStringLiteral("Esquerda")},
                                     {columnAlignName(ColumnAlign::Center), QStringLiteral("Centro")},
                                     {columnAlignName(ColumnAlign::Right), QStringLiteral("Direita")}};
    return c;
}
const designer::Choices& formatChoices()
{
    static const designer::Choices c{{columnFormatName(ColumnFormat::Text), QStringLiteral("Texto")},
                                     {columnFormatName(ColumnFormat::Date), QStringLiteral("Data")},
                                     {columnFormatName(ColumnFormat::Money), QStringLiteral("Monetário")},
                                     {columnFormatName(ColumnFormat::Number), QStringLiteral("Número")}};
    return c;
}

QStringList splitList(const QString& text)
{
    // SkipEmptyParts drops only parts with nothing in them; the trimmed test drops those made of
    // blanks. "A, ,B," gives A and B, and a blank text gives an empty list.
    QStringList out;
    for (const QString& s : text.split(u',', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QStringList linesOf(const QPlainTextEdit* edit)
{
    // Splitting an empty text still gives one empty line, so the loop is also what makes an empty
    // box an empty list. Only blank lines at the end go: "A", blank, "B", blank keeps the first
    // three, because a blank line between texts is part of the layout.
    QStringList lines = edit->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// A box of text lines whose frame stays whole at a fractional scale (125%). There the box stands
// between device pixels: its first row or column fell outside what is shown of it, and its
// viewport, rounded outwards, covered the last. The box draws its frame a pixel inside itself,
// and its viewport stands a pixel inside the frame, on the box's own base colour.
class TextLinesBox final : public QPlainTextEdit {
public:
    explicit TextLinesBox(QWidget* parent) : QPlainTextEdit(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Three pixels a side: one left outside the frame, one for the frame's line and one
        // between it and the viewport. The first two go with the adjusted rectangle and the line
        // width in event(), so the numbers must change together.
        setViewportMargins(3, 3, 3, 3);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
        // Tab moves on to the next field instead of typing a tab into the text.
        setTabChangesFocus(true);
    }

protected:
    bool event(QEvent* event) override
    {
        // In a scroll area paintEvent() serves the viewport, so the box's own painting is reached
        // through event(). The base class goes first, and the frame is then drawn over what it
        // painted.
        const bool handled = QPlainTextEdit::event(event);
        if (event->type() == QEvent::Paint) {
            QPainter painter(this);
            QStyleOptionFrame frame;
            frame.initFrom(this);
            frame.rect = rect().adjusted(1, 1, -1, -1);
            frame.frameShape = QFrame::StyledPanel;
            frame.lineWidth = 1;
            frame.state |= QStyle::State_Sunken;
            style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
        }
        return handled;
    }
};

std::array<QString, 3> ownCells(const ReportColumn& c)
{
    // In the order of the OwnCell list in the constructor, which store() reads back as cells 0, 1
    // and 2. The width is written with a decimal point, whatever the system's language.
    return {c.caption, QString::number(c.width), columnAlignName(c.align)};
}

} // namespace

// The columns grid takes what the fields below leave, which sit in two columns.
DesignerLayoutPage::DesignerLayoutPage(DesignerContext& designer) : DesignerPage(designer)
{
    auto* lLayout = new QVBoxLayout(this);
    columns_ = new DesignerValueGrid({DesignerValueGrid::OwnCell{QStringLiteral("Título")},
                                      DesignerValueGrid::OwnCell{QStringLiteral("Largura")},
                                      DesignerValueGrid::OwnCell{QStringLiteral("Alinhamento"), &alignChoices()}},
                                     formatChoices(), QStringLiteral("da coluna %1"),
                                     DesignerValueGrid::ChoiceTabs::Skipped, this);
    columns_->setObjectName(QStringLiteral("grdColunas"));
    lLayout->addWidget(new QLabel(QStringLiteral("Colunas (uma coluna de saldo acumulado deixa o campo vazio e informa "
                                                 "\"Saldo acumulado de\"):"),
                                  this));
    // The only item with a stretch, so extra height goes to the columns; the two text boxes are
    // held to 80 pixels below.
    lLayout->addWidget(columns_, 1);
    const designer::RowButtons buttons =
        designer::rowButtons(QStringLiteral("Nova col&una"), QStringLiteral("Remover coluna"), this);
    lLayout->addLayout(buttons.row);
    // The fields below in two columns, but for the group's header and footer: templates that
    // take the whole width, so that they show whole.
    auto* fields = new QGridLayout;
    groupField_ = new QLineEdit(this);
    groupHeader_ = new QLineEdit(this);
    groupFooter_ = new QLineEdit(this);
    groupTotals_ = new QLineEdit(this);
    totalsCaption_ = new QLineEdit(this);
    totals_ = new QLineEdit(this);
    groupHeader_->setObjectName(QStringLiteral("edtCabecalhoGrupo"));
    groupFooter_->setObjectName(QStringLiteral("edtRodapeGrupo"));
    header_ = new TextLinesBox(this);
    footer_ = new TextLinesBox(this);
    for (QPlainTextEdit* e : {header_, footer_})
        e->setMaximumHeight(80);
    // Each logical column takes two grid columns: column 1 puts its label in grid column 2 and its
    // field in 3. A span of 3 from column 0 covers grid columns 1 to 3, the whole width beside the
    // label. Labels of text boxes are aligned to the top, level with the first line.
    const auto row = [&](int at, int column, const char* label, QWidget* field, int span = 1) {
        const bool box = qobject_cast<QPlainTextEdit*>(field);
        fields->addWidget(new QLabel(QString::fromUtf8(label), this), at, column * 2,
                          Qt::AlignLeft | (box ? Qt::AlignTop : Qt::AlignVCenter));
        fields->addWidget(field, at, column * 2 + 1, 1, span);
    };
    row(0, 0, "Agrupar pelo campo:", groupField_);
    row(0, 1, "Totais do grupo (campos, vírgula):", groupTotals_);
    row(1, 0, "Cabeçalho do grupo:", groupHeader_, 3);
    row(2, 0, "Rodapé do grupo:", groupFooter_, 3);
    row(3, 0, "Título dos totais gerais:", totalsCaption_);
    row(3, 1, "Totais gerais (campos, vírgula):", totals_);
    row(4, 0, "Textos do cabeçalho (um por linha):", header_);
    row(4, 1, "Textos do rodapé (um por linha):", footer_);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    fields->setColumnMinimumWidth(2, 0);
    lLayout->addLayout(fields);
    auto* hint = new QLabel(QStringLiteral("Nos textos, {CAMPO} ou {CAMPO:formato} mostra um campo (consulta.CAMPO de "
                                           "uma consulta de valores, total.CAMPO, balance); formatos: text, date, "
                                           "money, number."),
                            this);
    hint->setWordWrap(true);
    lLayout->addWidget(hint);

    guardedConnect(buttons.add, &QPushButton::clicked, this, [this] {
        // Placeholder texts for the operator to overwrite; the width and alignment shown are the
        // defaults of ReportColumn.
        ReportColumn c;
        c.field = QStringLiteral("CAMPO");
        c.caption = QStringLiteral("Título");
        columns_->addValue(c, ownCells(c));
    });
    guardedConnect(buttons.remove, &QPushButton::clicked, this, [this] { columns_->removeCurrent(); });
    guardedConnect(buttons.up, &QPushButton::clicked, this, [this] { designer::moveRow(columns_, -1); });
    guardedConnect(buttons.down, &QPushButton::clicked, this, [this] { designer::moveRow(columns_, 1); });
}

DesignerLayoutPage::~DesignerLayoutPage() = default;

void DesignerLayoutPage::load(const ReportDefinition& definition)
{
    const ReportLayout& l = definition.layout;
    columns_->setRowCount(0);
    for (const ReportColumn& c : l.columns)
        columns_->appendValue(c, ownCells(c));
    columns_->resizeColumnsToContents();
    // Without a group all four fields are emptied, so that nothing of a definition loaded earlier
    // remains to be stored with this one.
    groupField_->setText(l.group ? l.group->field : QString());
    groupHeader_->setText(l.group ? l.group->header : QString());
    groupFooter_->setText(l.group ? l.group->footer : QString());
    groupTotals_->setText(l.group ? l.group->totals.join(QStringLiteral(", ")) : QString());
    totalsCaption_->setText(l.totalsCaption);
    totals_->setText(l.totals.join(QStringLiteral(", ")));
    header_->setPlainText(l.header.join(u'\n'));
    footer_->setPlainText(l.footer.join(u'\n'));
}

void DesignerLayoutPage::store(ReportDefinition& definition)
{
    ReportLayout& l = definition.layout;
    // The columns are rebuilt from the grid row by row. If a width is refused, the definition is
    // left with the columns before that row and with its former group, totals and texts, so it is
    // not to be used after the exception.
    l.columns.clear();
    for (int row = 0; row < columns_->rowCount(); ++row) {
        ReportColumn c;
        // Fills only the ReportValue part of the column; caption, width and alignment are the
        // page's own cells.
        static_cast<ReportValue&>(c) = columns_->value(row);
        c.caption = columns_->own(row, 0);
        bool ok = false;
        // Either decimal sign is accepted: "12,5" becomes "12.5" and gives 12.5. A thousands
        // separator is not, as "1.234,5" becomes "1.234.5" and fails, and so does an empty cell.
        // The message counts columns from 1, hence row + 1.
        c.width = columns_->own(row, 1).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("A largura da coluna %1 deve ser um número.").arg(row + 1));
        const QString align = columns_->own(row, 2);
        // Any name other than these two means left.
        c.align = align == u"right" ? ColumnAlign::Right : align == u"center" ? ColumnAlign::Center : ColumnAlign::Left;
        l.columns << c;
    }
    // The field alone decides whether there is a group. When it is blank, the header, footer and
    // totals typed beside it are not stored.
    if (groupField_->text().trimmed().isEmpty()) {
        l.group.reset();
    } else {
        ReportGroup g;
        g.field = groupField_->text().trimmed();
        g.header = groupHeader_->text();
        g.footer = groupFooter_->text();
        g.totals = splitList(groupTotals_->text());
        l.group = g;
    }
    l.totalsCaption = totalsCaption_->text();
    l.totals = splitList(totals_->text());
    // The texts keep their inner and leading blanks, unlike the lists of totals, whose names are
    // trimmed.
    l.header = linesOf(header_);
    l.footer = linesOf(footer_);
}

} // namespace host
