// Construction of the screen from its definition, and the binding of its events.
#include "Cli_fxm47500/fxm47500.h"
#include "Cli_fxm47500/screen_definition.h"

#include "host/core/services.h"
#include "host/data/database.h"
#include "host/report/report_designer_dialog.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/colors.h"
#include "host/widgets/date_edit_plus.h"

#include <QCoreApplication>
#include <QHash>
#include <map>

namespace Cli_fxm47500 {

namespace {

using namespace fxm47500;

// Captions come through the language resources when a resource module is loaded.
QString translated(const char* text) { return QCoreApplication::translate("TfrmEntradSai", text); }

QFont groupFont(bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

template <class T>
T* component(QObject* root, const char* name)
{
    T* c = root->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT_X(c, "TfrmEntradSai", name);
    return c;
}

// Chains the tab order: within each container by tab position, entering containers depth-first.
void chainTabOrder(QWidget*& previous, QWidget* container, const std::multimap<int, QWidget*>& byPosition,
                   const QHash<QWidget*, std::multimap<int, QWidget*>>& children)
{
    for (const auto& [position, w] : byPosition) {
        Q_UNUSED(position);
        const auto inner = children.constFind(w);
        if (inner != children.constEnd()) {
            chainTabOrder(previous, w, *inner, children);
            continue;
        }
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    Q_UNUSED(container);
}

} // namespace

TfrmEntradSai::TfrmEntradSai()
{
    const WindowDef& win = windowDefinition();
    setObjectName(QStringLiteral("frmEntradSai"));
    setWindowTitle(translated(win.caption));
    setFixedSize(win.clientWidth, win.clientHeight);
    HelpContext = win.helpContext;

    // What this screen sets on the frame's own components.
    lblCodTela->setText(QStringLiteral("FXM47500"));
    lblCodTela->setGeometry(302, 36, 52, 13);
    grbDadosRel->resize(390, 377);
    bvlSeparator->resize(386, bvlSeparator->height());
    panRelat->resize(386, panRelat->height());
    lblRelat->setFixedWidth(53);
    cbbReportNames->setGeometry(61, cbbReportNames->y(), 324, cbbReportNames->height());
    panMenu->resize(390, panMenu->height());
    lblCodRel->setText(QStringLiteral("FXM475"));
    lblCodRel->resize(40, lblCodRel->height());
    {
        QStringList lines;
        for (const QString& line : catalogueDefinition()) {
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            lines << line.left(bar + 1) + translated(line.mid(bar + 1).toUtf8().constData());
        }
        msgPadrao->setStrings(lines);
    }

    // Components, as constructed.
    QHash<QString, QWidget*> widgets;
    widgets.insert(QStringLiteral("grbDadosRel"), grbDadosRel);
    QHash<QWidget*, std::multimap<int, QWidget*>> tabPositions;
    for (const ComponentDef& c : componentDefinitions()) {
        QWidget* parent = widgets.value(QString::fromLatin1(c.parent));
        Q_ASSERT_X(parent, "TfrmEntradSai", c.parent);
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::GroupBox: w = new QGroupBox(translated(c.caption), parent); break;
        case Kind::RadioButton: w = new QRadioButton(translated(c.caption), parent); break;
        case Kind::CheckBox: {
            auto* box = new QCheckBox(translated(c.caption), parent);
            box->setChecked(c.checked);
            w = box;
            break;
        }
        case Kind::StatusList: {
            auto* list = new QComboBox(parent);
            list->setEditable(false);
            for (const QString& item : statusItems())
                list->addItem(translated(item.toUtf8().constData()));
            list->setCurrentIndex(-1);
            w = list;
            break;
        }
        case Kind::DateEdit: {
            auto* e = new host::TDateEditPlus(parent);
            e->setValidDateColor(host::clBlue);
            e->NomeSemana = host::NomesSemana();
            e->SaveTime = false;
            w = e;
            break;
        }
        case Kind::EditBox: w = new QLineEdit(parent); break;
        case Kind::Label: w = new QLabel(translated(c.caption), parent); break;
        case Kind::LookupButton: {
            auto* b = new host::TButtonFlat(parent);
            b->setGlyph(host::TButtonFlat::lookupGlyph());
            b->setToolTip(translated("Pesquisar"));
            w = b;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(c.name));
        w->setGeometry(c.left, c.top, c.width, c.height);
        if (c.font == FontKind::GroupBold)
            w->setFont(groupFont(true));
        else if (c.font == FontKind::Plain)
            w->setFont(groupFont(false));
        if (c.color) {
            if (auto* e = qobject_cast<host::TDateEditPlus*>(w))
                e->setColor(c.color);
            else
                host::setControlColor(w, c.color);
        }
        w->setEnabled(c.enabled);
        if (c.tabPosition < 0 && c.kind != Kind::Label)
            w->setFocusPolicy(Qt::NoFocus);
        if (c.tabPosition >= 0)
            tabPositions[parent].emplace(c.tabPosition, w);
        widgets.insert(QString::fromLatin1(c.name), w);
    }
    // The report list comes first in the container, before the filter boxes.
    tabPositions[grbDadosRel].emplace(0, panRelat);
    tabPositions[panRelat].emplace(0, cbbReportNames);
    QWidget* previous = nullptr;
    chainTabOrder(previous, grbDadosRel, tabPositions.value(grbDadosRel), tabPositions);

    grbEmpresa = component<QGroupBox>(this, "grbEmpresa");
    grbFilial = component<QGroupBox>(this, "grbFilial");
    rdgTodos = component<QRadioButton>(this, "rdgTodos");
    rdgLista = component<QRadioButton>(this, "rdgLista");
    sbtLista = component<host::TButtonFlat>(this, "sbtLista");
    rdgTodasFilial = component<QRadioButton>(this, "rdgTodasFilial");
    rdgListaFilial = component<QRadioButton>(this, "rdgListaFilial");
    sbtListaFilial = component<host::TButtonFlat>(this, "sbtListaFilial");
    grbData = component<QGroupBox>(this, "grbData");
    lblPeriDe = component<QLabel>(this, "lblPeriDe");
    depDataIni = component<host::TDateEditPlus>(this, "depDataIni");
    lblPeriAte = component<QLabel>(this, "lblPeriAte");
    depDataFin = component<host::TDateEditPlus>(this, "depDataFin");
    grbClassFinanc = component<QGroupBox>(this, "grbClassFinanc");
    rdgLClassFinanc = component<QRadioButton>(this, "rdgLClassFinanc");
    rdgTClassFinanc = component<QRadioButton>(this, "rdgTClassFinanc");
    sbtListaClass = component<host::TButtonFlat>(this, "sbtListaClass");
    grbConta = component<QGroupBox>(this, "grbConta");
    chbEmpenho = component<QCheckBox>(this, "chbEmpenho");
    chbPrevisto = component<QCheckBox>(this, "chbPrevisto");
    chbReal = component<QCheckBox>(this, "chbReal");
    edtDtIni = component<QLineEdit>(this, "edtDtIni");
    edtDtFin = component<QLineEdit>(this, "edtDtFin");
    grbSaldoIni = component<QGroupBox>(this, "grbSaldoIni");
    rbtZero = component<QRadioButton>(this, "rbtZero");
    rbtTotCCor = component<QRadioButton>(this, "rbtTotCCor");
    rbtTotCCorLimit = component<QRadioButton>(this, "rbtTotCCorLimit");
    Status = component<QGroupBox>(this, "Status");
    cbbStatus = component<QComboBox>(this, "cbbStatus");
    grbTpBaixa = component<QGroupBox>(this, "grbTpBaixa");
    rdgTTpBaixa = component<QRadioButton>(this, "rdgTTpBaixa");
    rgdLTpBaixa = component<QRadioButton>(this, "rgdLTpBaixa");
    sbtListaTpBaixa = component<host::TButtonFlat>(this, "sbtListaTpBaixa");
    grbDataBaixa = component<QGroupBox>(this, "grbDataBaixa");
    lblDataBaixaDe = component<QLabel>(this, "lblDataBaixaDe");
    lblDataBaixaAte = component<QLabel>(this, "lblDataBaixaAte");
    depDataBaixaIni = component<host::TDateEditPlus>(this, "depDataBaixaIni");
    depDataBaixaFin = component<host::TDateEditPlus>(this, "depDataBaixaFin");
    edtDtIni->setReadOnly(true);
    edtDtFin->setReadOnly(true);

    // Lookup queries with their fields and data sources, closed.
    host::TdtmDBGeral& db = host::dtmDBGeral();
    std::map<QString, host::TADOIBStringField*> fields;
    std::map<QString, host::TADOIBQuery*> queries;
    std::map<QString, host::TDataSource*> sources;
    for (const QueryDef& def : queryDefinitions()) {
        auto* q = new host::TADOIBQuery(this);
        q->setObjectName(QString::fromLatin1(def.name));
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
        for (const QString& p : def.params)
            q->Params().CreateParam(host::TFieldType::ftString, p);
        for (const FieldDef& f : def.fields) {
            auto* field = new host::TADOIBStringField(this);
            field->setObjectName(QString::fromLatin1(f.name));
            field->FieldName = QString::fromLatin1(f.column);
            field->DisplayLabel = f.displayLabel ? translated(f.displayLabel) : QString();
            field->Size = f.width;
            field->Required = f.required;
            field->Visible = f.visible;
            field->setDataSet(q);
            fields[QString::fromLatin1(f.name)] = field;
        }
        auto* source = new host::TDataSource(this);
        source->setObjectName(QString::fromLatin1(def.dataSource));
        source->DataSet = q;
        if (def.namesOwnDataSource)
            q->DataSource = source;
        queries[QString::fromLatin1(def.name)] = q;
        sources[QString::fromLatin1(def.dataSource)] = source;
    }
    qryEmpresa = queries.at(QStringLiteral("qryEmpresa"));
    qryFilial = queries.at(QStringLiteral("qryFilial"));
    qryClassFinanc = queries.at(QStringLiteral("qryClassFinanc"));
    qryTpBaixa = queries.at(QStringLiteral("qryTpBaixa"));
    dtsEmpresa__ = sources.at(QStringLiteral("dtsEmpresa__"));
    dtsFilial__ = sources.at(QStringLiteral("dtsFilial__"));
    dtsClassFinanc__ = sources.at(QStringLiteral("dtsClassFinanc__"));
    dtsTpBaixa__ = sources.at(QStringLiteral("dtsTpBaixa__"));
    qryEmpresaCDEMPRESA = fields.at(QStringLiteral("qryEmpresaCDEMPRESA"));
    qryEmpresaNMEMPRESA = fields.at(QStringLiteral("qryEmpresaNMEMPRESA"));
    qryFilialCDFILIAL = fields.at(QStringLiteral("qryFilialCDFILIAL"));
    qryFilialNMFILIAL = fields.at(QStringLiteral("qryFilialNMFILIAL"));
    qryClassFinancCDCLASSFINA = fields.at(QStringLiteral("qryClassFinancCDCLASSFINA"));
    qryClassFinancDSCLASSFINA = fields.at(QStringLiteral("qryClassFinancDSCLASSFINA"));
    qryTpBaixaCHAVE = fields.at(QStringLiteral("qryTpBaixaCHAVE"));
    qryTpBaixaCODIGO = fields.at(QStringLiteral("qryTpBaixaCODIGO"));
    qryTpBaixaNOME = fields.at(QStringLiteral("qryTpBaixaNOME"));
    qryTpBaixaIDTIPO = fields.at(QStringLiteral("qryTpBaixaIDTIPO"));

    // Events.
    using host::bindClick;
    using host::bindExit;
    using host::bindKeyDown;
    bindClick(rdgTodos, [this](QObject* s) { rdgTodosClick(s); });
    bindClick(rdgLista, [this](QObject* s) { rdgListaClick(s); });
    bindClick(rdgTodasFilial, [this](QObject* s) { rdgTodasFilialClick(s); });
    bindClick(rdgListaFilial, [this](QObject* s) { rdgListaFilialClick(s); });
    bindClick(rdgTClassFinanc, [this](QObject* s) { rdgTClassFinancClick(s); });
    bindClick(rdgLClassFinanc, [this](QObject* s) { rdgLClassFinancClick(s); });
    bindClick(rdgTTpBaixa, [this](QObject* s) { rdgTTpBaixaClick(s); });
    bindClick(rgdLTpBaixa, [this](QObject* s) { rgdLTpBaixaClick(s); });
    bindKeyDown(rdgLista, [this](QObject* s, quint16& k, host::TShiftState sh) { rdgListaKeyDown(s, k, sh); });
    bindKeyDown(rdgListaFilial, [this](QObject* s, quint16& k, host::TShiftState sh) { rdgListaFilialKeyDown(s, k, sh); });
    bindKeyDown(rdgLClassFinanc, [this](QObject* s, quint16& k, host::TShiftState sh) { rdgLClassFinancKeyDown(s, k, sh); });
    bindKeyDown(rgdLTpBaixa, [this](QObject* s, quint16& k, host::TShiftState sh) { rgdLTpBaixaKeyDown(s, k, sh); });
    bindClick(sbtLista, [this](QObject* s) { sbtListaClick(s); });
    bindClick(sbtListaFilial, [this](QObject* s) { sbtListaFilialClick(s); });
    bindClick(sbtListaClass, [this](QObject* s) { sbtListaClassClick(s); });
    bindClick(sbtListaTpBaixa, [this](QObject* s) { sbtListaTpBaixaClick(s); });
    connect(depDataIni, &host::TDateEditPlus::dateChanged, this,
            [this] { host::runGuarded([this] { depDataIniDateChange(depDataIni); }); });
    connect(depDataFin, &host::TDateEditPlus::dateChanged, this,
            [this] { host::runGuarded([this] { depDataFinDateChange(depDataFin); }); });
    bindExit(depDataIni, [this](QObject* s) { depDataIniExit(s); });
    bindExit(depDataFin, [this](QObject* s) { depDataFinExit(s); });
    bindExit(depDataBaixaIni, [this](QObject* s) { depDataBaixaIniExit(s); });
    bindExit(depDataBaixaFin, [this](QObject* s) { depDataBaixaFinExit(s); });
    // The frame fills the list with signals blocked, so only a choice of report is a change.
    connect(cbbReportNames, &QComboBox::currentIndexChanged, this,
            [this](int) { host::runGuarded([this] { cbbReportNamesChange(cbbReportNames); }); });
    rpddPadrao->BeforeGetQueryParams = [this](host::TParams& p, bool& handled) { rpddPadraoBeforeGetQueryParams(p, handled); };
}

TfrmEntradSai::~TfrmEntradSai() = default;

} // namespace Cli_fxm47500
