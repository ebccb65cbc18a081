#include "host/report/windows/designer_layout_page.h"

#include "host/report/windows/designer_value_grid.h"
#include "host/widgets/event_guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

const designer::Choices& alignChoices()
{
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
    QStringList out;
    for (const QString& s : text.split(u',', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QStringList linesOf(const QPlainTextEdit* edit)
{
    QStringList lines = edit->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

std::array<QString, 3> ownCells(const ReportColumn& c)
{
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
    lLayout->addWidget(columns_, 1);
    const designer::RowButtons buttons =
        designer::rowButtons(QStringLiteral("Nova col&una"), QStringLiteral("Remover coluna"), this);
    lLayout->addLayout(buttons.row);
    auto* fields = new QHBoxLayout;
    auto* groupForm = new QFormLayout;
    auto* textsForm = new QFormLayout;
    groupField_ = new QLineEdit(this);
    groupHeader_ = new QLineEdit(this);
    groupFooter_ = new QLineEdit(this);
    groupTotals_ = new QLineEdit(this);
    totalsCaption_ = new QLineEdit(this);
    totals_ = new QLineEdit(this);
    groupForm->addRow(QStringLiteral("Agrupar pelo campo:"), groupField_);
    groupForm->addRow(QStringLiteral("Cabeçalho do grupo:"), groupHeader_);
    groupForm->addRow(QStringLiteral("Rodapé do grupo:"), groupFooter_);
    groupForm->addRow(QStringLiteral("Totais do grupo (campos, vírgula):"), groupTotals_);
    groupForm->addRow(QStringLiteral("Título dos totais gerais:"), totalsCaption_);
    groupForm->addRow(QStringLiteral("Totais gerais (campos, vírgula):"), totals_);
    header_ = new QPlainTextEdit(this);
    footer_ = new QPlainTextEdit(this);
    for (QPlainTextEdit* e : {header_, footer_}) {
        e->setTabChangesFocus(true);
        e->setMaximumHeight(80);
    }
    textsForm->addRow(QStringLiteral("Textos do cabeçalho (um por linha):"), header_);
    textsForm->addRow(QStringLiteral("Textos do rodapé (um por linha):"), footer_);
    fields->addLayout(groupForm, 1);
    fields->addSpacing(12);
    fields->addLayout(textsForm, 1);
    lLayout->addLayout(fields);
    auto* hint = new QLabel(QStringLiteral("Nos textos, {CAMPO} ou {CAMPO:formato} mostra um campo (consulta.CAMPO de "
                                           "uma consulta de valores, total.CAMPO, balance); formatos: text, date, "
                                           "money, number."),
                            this);
    hint->setWordWrap(true);
    lLayout->addWidget(hint);

    guardedConnect(buttons.add, &QPushButton::clicked, this, [this] {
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
    l.columns.clear();
    for (int row = 0; row < columns_->rowCount(); ++row) {
        ReportColumn c;
        static_cast<ReportValue&>(c) = columns_->value(row);
        c.caption = columns_->own(row, 0);
        bool ok = false;
        c.width = columns_->own(row, 1).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("A largura da coluna %1 deve ser um número.").arg(row + 1));
        const QString align = columns_->own(row, 2);
        c.align = align == u"right" ? ColumnAlign::Right : align == u"center" ? ColumnAlign::Center : ColumnAlign::Left;
        l.columns << c;
    }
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
    l.header = linesOf(header_);
    l.footer = linesOf(footer_);
}

} // namespace host
