#include "host/report/report_designer_window.h"

#include "host/data/database.h"
#include "host/report/report_checks.h"
#include "host/report/report_format.h"
#include "host/report/report_run.h"
#include "host/widgets/event_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace host {

namespace {

// A stored value cell that holds no value: shown as "(nulo)", stored as null. A text parameter
// can hold an empty text, which is another thing.
constexpr int kNullRole = Qt::UserRole + 1;

// The parameter types as the designer names them.
const QList<QPair<TFieldType, QString>>& typeWords()
{
    static const QList<QPair<TFieldType, QString>> words{
        {TFieldType::ftString, QStringLiteral("Texto")},          {TFieldType::ftDate, QStringLiteral("Data")},
        {TFieldType::ftDateTime, QStringLiteral("Data e hora")}, {TFieldType::ftInteger, QStringLiteral("Inteiro")},
        {TFieldType::ftFloat, QStringLiteral("Número")},          {TFieldType::ftBoolean, QStringLiteral("Lógico")},
        {TFieldType::ftUnknown, QStringLiteral("Desconhecido")},
    };
    return words;
}
const QString kWideStringWord = QStringLiteral("Texto Unicode");

// The column choices: what the file says, and the word shown for it.
using Choices = QList<QPair<QString, QString>>;
const Choices& alignChoices()
{
    static const Choices c{{QStringLiteral("left"), QStringLiteral("Esquerda")},
                           {QStringLiteral("center"), QStringLiteral("Centro")},
                           {QStringLiteral("right"), QStringLiteral("Direita")}};
    return c;
}
const Choices& formatChoices()
{
    static const Choices c{{QStringLiteral("text"), QStringLiteral("Texto")},
                           {QStringLiteral("date"), QStringLiteral("Data")},
                           {QStringLiteral("money"), QStringLiteral("Monetário")},
                           {QStringLiteral("number"), QStringLiteral("Número")}};
    return c;
}

bool isTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftUnknown;
}

enum ColumnCell { cField, cCaption, cWidth, cAlign, cFormat, cDecimals, cBalanceOf, cBalanceStart, cCount };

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

QString displayValue(const StoredParam& p)
{
    if (p.value.isNull())
        return {};
    switch (p.type) {
    case TFieldType::ftDate: return p.value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TFieldType::ftDateTime: return p.value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case TFieldType::ftBoolean: return p.value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    case TFieldType::ftFloat: return QString::number(p.value.toDouble(), 'g', 15).replace(u'.', u',');
    default: return p.value.toString();
    }
}

// The value typed in a cell; a blank cell of a type that is not text is no value.
QVariant parseValue(const QString& name, TFieldType type, const QString& text)
{
    const QString t = text.trimmed();
    if (isTextType(type))
        return text;
    if (t.isEmpty())
        return {};
    bool ok = true;
    QVariant v;
    const char* expected = "";
    switch (type) {
    case TFieldType::ftInteger:
        v = t.toLongLong(&ok);
        expected = "um número inteiro";
        break;
    case TFieldType::ftFloat:
        v = QString(t).replace(u',', u'.').toDouble(&ok);
        expected = "um número";
        break;
    case TFieldType::ftBoolean: {
        const QString l = t.toLower();
        ok = l == u"sim" || l == u"não" || l == u"nao" || l == u"true" || l == u"false";
        v = l == u"sim" || l == u"true";
        expected = "Sim ou Não";
        break;
    }
    case TFieldType::ftDate: {
        QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
        ok = d.isValid();
        v = d;
        expected = "uma data dd/mm/aaaa";
        break;
    }
    case TFieldType::ftDateTime: {
        QDateTime d;
        for (const char* format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"})
            if (!d.isValid())
                d = QDateTime::fromString(t, QLatin1String(format));
        if (!d.isValid())
            d = QDateTime::fromString(t, Qt::ISODate);
        ok = d.isValid();
        v = d;
        expected = "uma data e hora dd/mm/aaaa hh:mm:ss";
        break;
    }
    default: break;
    }
    if (!ok)
        throw EReportError(QStringLiteral("O valor \"%1\" do parâmetro \"%2\" não é %3.")
                               .arg(text, name, QString::fromUtf8(expected)));
    return v;
}

// Shows a cell without value as "(nulo)"; whatever is typed into one, even nothing, is a value.
class StoredValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(kNullRole).toBool())
            return;
        option->text = QStringLiteral("(nulo)");
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setModelData(editor, model, index);
        model->setData(index, false, kNullRole);
    }
};

QTableWidget* makeTable(const QStringList& headers, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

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

QComboBox* choice(const Choices& items, const QString& current)
{
    auto* c = new QComboBox;
    for (const auto& [token, word] : items)
        c->addItem(word, token);
    c->setCurrentIndex(std::max(0, c->findData(current)));
    return c;
}

QComboBox* typeChoice(TFieldType current)
{
    auto* c = new QComboBox;
    for (const auto& [type, word] : typeWords())
        c->addItem(word, int(type));
    // Offered only where a file has it, so that a save keeps it.
    if (current == TFieldType::ftWideString)
        c->addItem(kWideStringWord, int(TFieldType::ftWideString));
    c->setCurrentIndex(std::max(0, c->findData(int(current))));
    return c;
}

QString chosen(const QTableWidget* table, int row, int col)
{
    const auto* c = qobject_cast<const QComboBox*>(table->cellWidget(row, col));
    return c ? c->currentData().toString() : QString();
}

// Large enough for the texts and grids of a definition, never larger than the screen.
QSize defaultSize(const QWidget* w)
{
    QSize size(1120, 860);
    if (const QScreen* screen = w->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    return size;
}

} // namespace

TFieldType conventionalParamType(const QString& name)
{
    return name.startsWith(QLatin1String("P_DT"), Qt::CaseInsensitive) ? TFieldType::ftDate : TFieldType::ftString;
}

QString parameterTypeWord(TFieldType type)
{
    if (type == TFieldType::ftWideString)
        return kWideStringWord;
    for (const auto& [t, word] : typeWords())
        if (t == type)
            return word;
    return fieldTypeName(type);
}

ReportDesignerWindow::ReportDesignerWindow(ReportDefinition definition, QString file, TReportDesignerDialog& rpdd,
                                           DesignerPreview preview, QWidget* parent)
    : QDialog(parent), definition_(std::move(definition)), file_(std::move(file)), rpdd_(rpdd), preview_(std::move(preview))
{
    setObjectName(QStringLiteral("ReportDesignerWindow"));
    // Taken right after the caller loaded the definition: a change in between is seen as a
    // change by another operator at save, which asks rather than loses anything.
    fileDigest_ = fileDigest(file_);
    buildUi();
    if (fileDigest_)
        savedBytes_ = QString::fromUtf8(serializeReportDefinition(definition_));
}

ReportDesignerWindow::~ReportDesignerWindow() = default;

void ReportDesignerWindow::buildUi()
{
    resize(defaultSize(this));
    auto* root = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    title_ = new QLineEdit(definition_.title, this);
    title_->setObjectName(QStringLiteral("edtTitulo"));
    auto* titleLabel = new QLabel(QStringLiteral("&Título:"), this);
    titleLabel->setBuddy(title_);
    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("Retrato"), QStringLiteral("Paisagem")});
    orientation_->setCurrentIndex(definition_.layout.landscape ? 1 : 0);
    auto* orientationLabel = new QLabel(QStringLiteral("&Orientação:"), this);
    orientationLabel->setBuddy(orientation_);
    head->addWidget(titleLabel);
    head->addWidget(title_, 1);
    head->addSpacing(12);
    head->addWidget(orientationLabel);
    head->addWidget(orientation_);
    root->addLayout(head);

    auto* tabs = new QTabWidget(this);
    root->addWidget(tabs, 1);

    // Queries: the list on the left; on the right the texts above, the parameters below, with a
    // splitter between them so that either can have the room.
    auto* queriesPage = new QWidget;
    auto* qLayout = new QHBoxLayout(queriesPage);
    auto* left = new QVBoxLayout;
    queries_ = new QListWidget(queriesPage);
    queries_->setObjectName(QStringLiteral("lstConsultas"));
    queries_->setMaximumWidth(220);
    left->addWidget(queries_, 1);
    auto* addQ = new QPushButton(QStringLiteral("&Nova consulta"), queriesPage);
    auto* removeQ = new QPushButton(QStringLiteral("&Remover consulta"), queriesPage);
    left->addWidget(addQ);
    left->addWidget(removeQ);
    qLayout->addLayout(left);

    auto* split = new QSplitter(Qt::Vertical, queriesPage);
    split->setChildrenCollapsible(false);
    auto* textsPane = new QWidget(split);
    auto* textsLayout = new QVBoxLayout(textsPane);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    auto* qForm = new QHBoxLayout;
    queryName_ = new QLineEdit(textsPane);
    queryRole_ = new QComboBox(textsPane);
    queryRole_->addItems({QStringLiteral("Linhas do relatório"), QStringLiteral("Valores para cabeçalho e rodapé")});
    qForm->addWidget(new QLabel(QStringLiteral("Nome:"), textsPane));
    qForm->addWidget(queryName_, 1);
    qForm->addSpacing(12);
    qForm->addWidget(new QLabel(QStringLiteral("Papel:"), textsPane));
    qForm->addWidget(queryRole_);
    textsLayout->addLayout(qForm);
    auto* dialects = new QTabWidget(textsPane);
    const QString dialectNames[4] = {QStringLiteral("SQL padrão (SQLite)"), QStringLiteral("Oracle"),
                                     QStringLiteral("SQL Server"), QStringLiteral("InterBase/Firebird")};
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    for (int i = 0; i < 4; ++i) {
        texts_[i] = new QPlainTextEdit(dialects);
        texts_[i]->setFont(mono);
        texts_[i]->setTabChangesFocus(true);
        texts_[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        dialects->addTab(texts_[i], dialectNames[i]);
    }
    textsLayout->addWidget(dialects, 1);

    auto* paramsPane = new QWidget(split);
    auto* paramsRow = new QHBoxLayout(paramsPane);
    paramsRow->setContentsMargins(0, 0, 0, 0);
    auto* storedBox = new QGroupBox(QStringLiteral("Valores armazenados dos parâmetros"), paramsPane);
    auto* storedLayout = new QVBoxLayout(storedBox);
    stored_ = makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, storedBox);
    stored_->setObjectName(QStringLiteral("grdParametros"));
    stored_->setItemDelegateForColumn(2, new StoredValueDelegate(stored_));
    stored_->horizontalHeaderItem(2)->setToolTip(
        QStringLiteral("(nulo): o parâmetro não tem valor armazenado. Delete apaga o valor da célula escolhida."));
    stored_->installEventFilter(this);
    storedLayout->addWidget(stored_, 1);
    auto* refreshParams = new QPushButton(QStringLiteral("Ler &parâmetros do SQL"), storedBox);
    storedLayout->addWidget(refreshParams);
    paramsRow->addWidget(storedBox);

    auto* filterBox = new QGroupBox(QStringLiteral("Valores que o filtro da tela dá agora"), paramsPane);
    auto* filterLayout = new QVBoxLayout(filterBox);
    filter_ = makeTable({QStringLiteral("Parâmetro"), QStringLiteral("Tipo"), QStringLiteral("Valor")}, filterBox);
    filter_->setObjectName(QStringLiteral("grdFiltro"));
    filter_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filterLayout->addWidget(filter_, 1);
    filterNote_ = new QLabel(filterBox);
    filterNote_->setWordWrap(true);
    filterLayout->addWidget(filterNote_);
    auto* refreshFilter = new QPushButton(QStringLiteral("&Atualizar valores do filtro"), filterBox);
    filterLayout->addWidget(refreshFilter);
    paramsRow->addWidget(filterBox);
    // The parameters get the larger share: the texts scroll, the grids should show their rows.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({300, 450});
    qLayout->addWidget(split, 1);
    tabs->addTab(queriesPage, QStringLiteral("&Consultas"));

    // Layout: the columns grid takes what the fields below leave, which sit in two columns.
    auto* layoutPage = new QWidget;
    auto* lLayout = new QVBoxLayout(layoutPage);
    columns_ = makeTable({QStringLiteral("Campo"), QStringLiteral("Título"), QStringLiteral("Largura"),
                          QStringLiteral("Alinhamento"), QStringLiteral("Formato"), QStringLiteral("Decimais"),
                          QStringLiteral("Saldo acumulado de"), QStringLiteral("Início do saldo")},
                         layoutPage);
    columns_->setObjectName(QStringLiteral("grdColunas"));
    lLayout->addWidget(new QLabel(QStringLiteral("Colunas (uma coluna de saldo acumulado deixa o campo vazio e informa "
                                                 "\"Saldo acumulado de\"):"),
                                  layoutPage));
    lLayout->addWidget(columns_, 1);
    auto* colButtons = new QHBoxLayout;
    auto* addC = new QPushButton(QStringLiteral("Nova col&una"), layoutPage);
    auto* removeC = new QPushButton(QStringLiteral("Remover coluna"), layoutPage);
    auto* upC = new QPushButton(QStringLiteral("Para cima"), layoutPage);
    auto* downC = new QPushButton(QStringLiteral("Para baixo"), layoutPage);
    for (auto* b : {addC, removeC, upC, downC})
        colButtons->addWidget(b);
    colButtons->addStretch();
    lLayout->addLayout(colButtons);
    auto* fields = new QHBoxLayout;
    auto* groupForm = new QFormLayout;
    auto* textsForm = new QFormLayout;
    groupField_ = new QLineEdit(layoutPage);
    groupHeader_ = new QLineEdit(layoutPage);
    groupFooter_ = new QLineEdit(layoutPage);
    groupTotals_ = new QLineEdit(layoutPage);
    totalsCaption_ = new QLineEdit(layoutPage);
    totals_ = new QLineEdit(layoutPage);
    groupForm->addRow(QStringLiteral("Agrupar pelo campo:"), groupField_);
    groupForm->addRow(QStringLiteral("Cabeçalho do grupo:"), groupHeader_);
    groupForm->addRow(QStringLiteral("Rodapé do grupo:"), groupFooter_);
    groupForm->addRow(QStringLiteral("Totais do grupo (campos, vírgula):"), groupTotals_);
    groupForm->addRow(QStringLiteral("Título dos totais gerais:"), totalsCaption_);
    groupForm->addRow(QStringLiteral("Totais gerais (campos, vírgula):"), totals_);
    header_ = new QPlainTextEdit(layoutPage);
    footer_ = new QPlainTextEdit(layoutPage);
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
                            layoutPage);
    hint->setWordWrap(true);
    lLayout->addWidget(hint);
    tabs->addTab(layoutPage, QStringLiteral("&Leiaute"));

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
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    guardedConnect(queries_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A stored value that does not fit is shown and stays as it was stored; the switch goes on.
        runGuarded([this] { storeQuery(current_); });
        loadQuery(row);
        refreshFilterValues();
    });
    guardedConnect(queryName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto* item = queries_->item(current_))
            item->setText(text);
    });
    guardedConnect(stored_, &QTableWidget::itemChanged, this, [](QTableWidgetItem* item) {
        // A value typed into a cell without one (or set by a caller) is a value.
        if (item->column() == 2 && item->data(kNullRole).toBool() && !item->text().isEmpty())
            item->setData(kNullRole, false);
    });
    guardedConnect(addQ, &QPushButton::clicked, this, &ReportDesignerWindow::addQuery);
    guardedConnect(removeQ, &QPushButton::clicked, this, &ReportDesignerWindow::removeQuery);
    guardedConnect(refreshParams, &QPushButton::clicked, this, &ReportDesignerWindow::refreshStoredParams);
    guardedConnect(refreshFilter, &QPushButton::clicked, this, [this] { refreshFilterValues(); });
    guardedConnect(addC, &QPushButton::clicked, this, &ReportDesignerWindow::addColumn);
    guardedConnect(removeC, &QPushButton::clicked, this, &ReportDesignerWindow::removeColumn);
    guardedConnect(upC, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    guardedConnect(downC, &QPushButton::clicked, this, [this] { moveColumn(1); });
    guardedConnect(previewButton, &QPushButton::clicked, this, &ReportDesignerWindow::preview);
    guardedConnect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    guardedConnect(closeButton, &QPushButton::clicked, this, &ReportDesignerWindow::reject);
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    guardedConnect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    showDefinition();
    title_->setFocus();
}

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

bool ReportDesignerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Delete on a stored value (not while it is edited: the editor has the keys then) leaves the
    // parameter without a value.
    if (watched == stored_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTableWidgetItem* item = stored_->currentItem();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && item && item->column() == 2) {
            item->setText(QString());
            item->setData(kNullRole, true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Puts definition_ into the editor, replacing whatever the controls hold.
void ReportDesignerWindow::showDefinition()
{
    setWindowTitle(QStringLiteral("Editor de relatórios — %1").arg(definition_.title));
    title_->setText(definition_.title);
    orientation_->setCurrentIndex(definition_.layout.landscape ? 1 : 0);
    current_ = -1; // the controls' query is not to be stored into the definition shown now
    queries_->clear();
    for (const ReportQuery& q : definition_.queries)
        queries_->addItem(q.name);
    loadLayout();
    if (!definition_.queries.isEmpty())
        queries_->setCurrentRow(0);
    else
        loadQuery(-1);
}

void ReportDesignerWindow::loadQuery(int index)
{
    current_ = index;
    const bool valid = index >= 0 && index < definition_.queries.size();
    const ReportQuery q = valid ? definition_.queries[index] : ReportQuery{};
    queryName_->setText(q.name);
    queryRole_->setCurrentIndex(q.role == ReportQuery::Role::Rows ? 0 : 1);
    const QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
    for (int i = 0; i < 4; ++i)
        texts_[i]->setPlainText(texts[i]->join(u'\n'));
    stored_->setRowCount(0);
    for (const StoredParam& p : q.params) {
        const int row = stored_->rowCount();
        stored_->insertRow(row);
        auto* name = new QTableWidgetItem(p.name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        stored_->setItem(row, 0, name);
        stored_->setCellWidget(row, 1, typeChoice(p.type));
        auto* value = new QTableWidgetItem(displayValue(p));
        value->setData(kNullRole, p.value.isNull());
        stored_->setItem(row, 2, value);
    }
    stored_->resizeColumnsToContents();
    filter_->setRowCount(0);
    filterNote_->clear();
}

void ReportDesignerWindow::storeQuery(int index)
{
    if (index < 0 || index >= definition_.queries.size())
        return;
    ReportQuery& q = definition_.queries[index];
    q.name = queryName_->text().trimmed();
    q.role = queryRole_->currentIndex() == 0 ? ReportQuery::Role::Rows : ReportQuery::Role::Values;
    QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
    for (int i = 0; i < 4; ++i) {
        const QString t = texts_[i]->toPlainText();
        *texts[i] = t.trimmed().isEmpty() ? QStringList{} : t.split(u'\n');
    }
    QList<StoredParam> params;
    for (int row = 0; row < stored_->rowCount(); ++row) {
        StoredParam p;
        p.name = stored_->item(row, 0)->text();
        const auto* type = qobject_cast<QComboBox*>(stored_->cellWidget(row, 1));
        p.type = type ? TFieldType(type->currentData().toInt()) : TFieldType::ftString;
        const QTableWidgetItem* value = stored_->item(row, 2);
        if (value && !value->data(kNullRole).toBool())
            p.value = parseValue(p.name, p.type, value->text());
        params << p;
    }
    q.params = params;
}

void ReportDesignerWindow::refreshStoredParams()
{
    storeQuery(current_);
    if (current_ < 0)
        return;
    ReportQuery& q = definition_.queries[current_];
    // The names any of the four texts declares, in order; values already stored are kept.
    QStringList names;
    for (const QStringList* text : {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb})
        for (const QString& n : declaredParamNames(text->join(u'\n')))
            if (!names.contains(n, Qt::CaseInsensitive))
                names << n;
    QList<StoredParam> params;
    for (const QString& n : std::as_const(names)) {
        const StoredParam* old = q.storedParam(n);
        params << (old ? *old : StoredParam{n, conventionalParamType(n), QVariant()});
    }
    q.params = params;
    loadQuery(current_);
    refreshFilterValues();
}

QString ReportDesignerWindow::refreshFilterValues()
{
    filter_->setRowCount(0);
    filterNote_->clear();
    // What the filter cannot give (a query that declares a branch without its companion, a
    // stored value that does not fit) is the answer shown in the note, not a failure of the window.
    try {
        storeQuery(current_);
        if (current_ < 0)
            return {};
        const ReportQuery& q = definition_.queries[current_];
        TParams params = freshQueryParams(q, activeQueryText(q));
        rpdd_.DoBeforeGetQueryParams(params);
        for (int i = 0; i < params.Count(); ++i) {
            const TParam& p = params[i];
            const int row = filter_->rowCount();
            filter_->insertRow(row);
            filter_->setItem(row, 0, new QTableWidgetItem(p.Name()));
            filter_->setItem(row, 1, new QTableWidgetItem(parameterTypeWord(p.DataType())));
            filter_->setItem(row, 2, new QTableWidgetItem(p.IsNull() ? QStringLiteral("(nulo)") : p.AsString()));
        }
        filter_->resizeColumnsToContents();
        if (params.Count() == 0)
            filterNote_->setText(QStringLiteral("A consulta não declara parâmetros."));
        return {};
    } catch (const Exception& e) {
        filterNote_->setText(e.Message());
        return e.Message();
    }
}

void ReportDesignerWindow::loadLayout()
{
    const ReportLayout& l = definition_.layout;
    columns_->setRowCount(0);
    for (const ReportColumn& c : l.columns)
        appendColumn(c);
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

ReportDefinition ReportDesignerWindow::editedDefinition()
{
    storeQuery(current_);
    ReportDefinition d = definition_;
    d.title = title_->text().trimmed();
    ReportLayout& l = d.layout;
    l.landscape = orientation_->currentIndex() == 1;
    l.columns.clear();
    const auto text = [this](int row, int col) {
        const QTableWidgetItem* item = columns_->item(row, col);
        return item ? item->text().trimmed() : QString();
    };
    const auto combo = [this](int row, int col) { return chosen(columns_, row, col); };
    for (int row = 0; row < columns_->rowCount(); ++row) {
        ReportColumn c;
        c.field = text(row, cField);
        c.caption = text(row, cCaption);
        bool ok = false;
        c.width = text(row, cWidth).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("A largura da coluna %1 deve ser um número.").arg(row + 1));
        const QString align = combo(row, cAlign);
        c.align = align == u"right" ? ColumnAlign::Right : align == u"center" ? ColumnAlign::Center : ColumnAlign::Left;
        c.format = columnFormatFromName(combo(row, cFormat)).value_or(ColumnFormat::Text);
        c.decimals = text(row, cDecimals).isEmpty() ? 0 : text(row, cDecimals).toInt(&ok);
        if (!ok)
            throw EReportError(QStringLiteral("As casas decimais da coluna %1 devem ser um número inteiro.").arg(row + 1));
        c.balanceOf = text(row, cBalanceOf);
        c.balanceStart = text(row, cBalanceStart);
        if (c.isBalance())
            c.field.clear();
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
    const ReportDefinition d = editedDefinition();
    checkBeforeSave(d);
    const std::optional<QByteArray> now = fileDigest(file_);
    if (now != fileDigest_) {
        switch (askOnConflict(!now)) {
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
    return true;
}

void ReportDesignerWindow::checkBeforeSave(const ReportDefinition& d) const
{
    // What a run would refuse is refused here, before anything is written or asked.
    try {
        checkTitleIsFree(d, file_);
        checkDefinitionRuns(d, rpdd_, file_);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EReportError(QStringLiteral("O relatório não foi salvo. %1").arg(e.Message()));
    }
}

ReportDesignerWindow::Conflict ReportDesignerWindow::askOnConflict(bool removed)
{
    const QString name = QDir::toNativeSeparators(file_);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Editor de relatórios"), QString(), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("conflitoDefinicao"));
    QPushButton* overwrite = box.addButton(QStringLiteral("&Sobrescrever"), QMessageBox::AcceptRole);
    QPushButton* reload = nullptr;
    if (removed) {
        box.setText(QStringLiteral("O arquivo da definição de relatório \"%1\" foi removido depois que este editor o abriu.")
                        .arg(name));
        box.setInformativeText(QStringLiteral("Sobrescrever grava o arquivo de novo com as suas alterações. "
                                              "Cancelar volta ao editor sem gravar."));
    } else {
        box.setText(fileDigest_ ? QStringLiteral("O arquivo da definição de relatório \"%1\" foi alterado por outro "
                                                 "operador depois que este editor o abriu.")
                                      .arg(name)
                                : QStringLiteral("Outro operador gravou uma definição de relatório em \"%1\" depois que "
                                                 "este editor foi aberto.")
                                      .arg(name));
        box.setInformativeText(QStringLiteral("Sobrescrever grava as suas alterações no lugar das dele. Recarregar "
                                              "descarta as suas alterações e carrega a versão gravada. Cancelar volta "
                                              "ao editor sem gravar."));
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
            const auto answer = QMessageBox::question(this, QStringLiteral("Editor de relatórios"),
                                                      QStringLiteral("Salvar as alterações do relatório antes de fechar?"),
                                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                                      QMessageBox::Save);
            if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
                return;
        }
        QDialog::reject();
    });
}

void ReportDesignerWindow::addQuery()
{
    storeQuery(current_);
    ReportQuery q;
    q.name = QStringLiteral("consulta%1").arg(definition_.queries.size() + 1);
    q.role = ReportQuery::Role::Values;
    definition_.queries << q;
    current_ = -1; // already stored
    queries_->addItem(q.name);
    queries_->setCurrentRow(queries_->count() - 1);
    queryName_->setFocus();
}

void ReportDesignerWindow::removeQuery()
{
    const int row = current_;
    if (row < 0 || row >= definition_.queries.size())
        return;
    current_ = -1;
    definition_.queries.removeAt(row);
    delete queries_->takeItem(row);
    if (queries_->count() == 0)
        loadQuery(-1);
}

void ReportDesignerWindow::appendColumn(const ReportColumn& c)
{
    const int row = columns_->rowCount();
    columns_->insertRow(row);
    columns_->setItem(row, cField, new QTableWidgetItem(c.field));
    columns_->setItem(row, cCaption, new QTableWidgetItem(c.caption));
    columns_->setItem(row, cWidth, new QTableWidgetItem(QString::number(c.width)));
    columns_->setCellWidget(row, cAlign, choice(alignChoices(), columnAlignName(c.align)));
    columns_->setCellWidget(row, cFormat, choice(formatChoices(), columnFormatName(c.format)));
    columns_->setItem(row, cDecimals, new QTableWidgetItem(QString::number(c.decimals)));
    columns_->setItem(row, cBalanceOf, new QTableWidgetItem(c.balanceOf));
    columns_->setItem(row, cBalanceStart, new QTableWidgetItem(c.balanceStart));
}

void ReportDesignerWindow::addColumn()
{
    ReportColumn c;
    c.field = QStringLiteral("CAMPO");
    c.caption = QStringLiteral("Título");
    appendColumn(c);
    const int row = columns_->rowCount() - 1;
    columns_->setCurrentCell(row, cField);
    columns_->editItem(columns_->item(row, cField));
}

void ReportDesignerWindow::removeColumn()
{
    const int row = columns_->currentRow();
    if (row >= 0)
        columns_->removeRow(row);
}

void ReportDesignerWindow::moveColumn(int delta)
{
    const int row = columns_->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= columns_->rowCount())
        return;
    for (int col = 0; col < cCount; ++col) {
        if (auto* a = qobject_cast<QComboBox*>(columns_->cellWidget(row, col))) {
            auto* b = qobject_cast<QComboBox*>(columns_->cellWidget(to, col));
            const int ia = a->currentIndex();
            a->setCurrentIndex(b->currentIndex());
            b->setCurrentIndex(ia);
            continue;
        }
        QTableWidgetItem* a = columns_->takeItem(row, col);
        QTableWidgetItem* b = columns_->takeItem(to, col);
        columns_->setItem(row, col, b);
        columns_->setItem(to, col, a);
    }
    columns_->setCurrentCell(to, columns_->currentColumn());
}

} // namespace host
