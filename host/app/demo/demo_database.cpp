#include "host/app/demo/demo_database.h"

#include "host/app/demo/database_file.h"
#include "host/app/demo/filter_tables.h"
#include "host/app/demo/operators.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace host::demo {

namespace {

// Plain types and names only, so that the same statements run on SQLite and Firebird 3.
const std::array<const char*, 9> kTables = {
    "EMPRESA", "FILIAL", "CLASSFINANC", "TIPOBAIXAREC", "TIPOBAIXAPAG",
    "OPERADOR", "OPERADOREMPRESA", "CONTACORRENTE", "FLUXOCAIXA",
};

const std::array<const char*, 9> kCreate = {
    "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY, NMEMPRESA VARCHAR(40))",
    "CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(30), "
    "CDEMPRESA VARCHAR(2), DTPROC DATE)",
    "CREATE TABLE CLASSFINANC (CDCLASSFINA VARCHAR(6) NOT NULL PRIMARY KEY, DSCLASSFINA VARCHAR(30))",
    "CREATE TABLE TIPOBAIXAREC (CDTPBAIXAREC VARCHAR(2) NOT NULL PRIMARY KEY, NMTPBAIXAREC VARCHAR(50))",
    "CREATE TABLE TIPOBAIXAPAG (CDTPBAIXAPAG VARCHAR(2) NOT NULL PRIMARY KEY, NMTPBAIXAPAG VARCHAR(50))",
    "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(10) NOT NULL PRIMARY KEY, NMOPERADOR VARCHAR(40), "
    "FLMODUFILI CHAR(1), CDFILIAL VARCHAR(4), FLADMIN CHAR(1), DSSENHA VARCHAR(128))",
    "CREATE TABLE OPERADOREMPRESA (CDOPERADOR VARCHAR(10) NOT NULL, CDEMPRESA VARCHAR(2) NOT NULL, "
    "PRIMARY KEY (CDOPERADOR, CDEMPRESA))",
    "CREATE TABLE CONTACORRENTE (CDCONTA VARCHAR(6) NOT NULL PRIMARY KEY, CDEMPRESA VARCHAR(2), "
    "CDFILIAL VARCHAR(4), NMCONTA VARCHAR(40), VLSALDO NUMERIC(15,2), VLLIMITE NUMERIC(15,2))",
    "CREATE TABLE FLUXOCAIXA (NRLANCAMENTO INTEGER NOT NULL PRIMARY KEY, CDEMPRESA VARCHAR(2), "
    "CDFILIAL VARCHAR(4), CDCLASSFINA VARCHAR(6), TPMOVIMENTO CHAR(1), TPFLUXO CHAR(1), STSITUACAO CHAR(1), "
    "DTVENCIMENTO DATE, DTBAIXA DATE, CDTPBAIXA VARCHAR(2), VLLANCAMENTO NUMERIC(15,2), DSLANCAMENTO VARCHAR(60))",
};

struct Named {
    const char* code;
    const char* name;
};

const std::array<const char*, 4> kCompanyNames = {
    "Zelquora Comércio Ltda.", "Mirvantel Indústria S.A.", "Brastúlio Distribuidora Ltda.",
    "Quenápolis Serviços Financeiros S.A.",
};

const std::array<const char*, 24> kCities = {
    "São Paulo", "Campinas", "Santos", "Curitiba", "Londrina", "Maringá", "Belo Horizonte", "Uberlândia",
    "Juiz de Fora", "Porto Alegre", "Caxias do Sul", "Pelotas", "Recife", "Olinda", "Caruaru", "Salvador",
    "Feira de Santana", "Goiânia", "Anápolis", "Fortaleza", "Sobral", "Florianópolis", "Joinville", "Natal",
};

// Codes starting with 1 are receipts, with 2 payments.
const std::array<Named, 40> kClasses = {{
    {"101001", "Vendas à vista"},           {"101002", "Vendas a prazo"},
    {"101003", "Vendas com cartão"},        {"101004", "Prestação de serviços"},
    {"101005", "Contratos de manutenção"},  {"102001", "Receitas financeiras"},
    {"102002", "Rendimento de aplicações"}, {"102003", "Juros recebidos"},
    {"102004", "Descontos obtidos"},        {"103001", "Aluguéis recebidos"},
    {"103002", "Venda de imobilizado"},     {"103003", "Reembolso de despesas"},
    {"103004", "Empréstimos recebidos"},    {"103005", "Aporte de capital"},
    {"103006", "Outras receitas"},          {"201001", "Fornecedores"},
    {"201002", "Matéria-prima"},            {"201003", "Mercadorias para revenda"},
    {"201004", "Fretes e carretos"},        {"202001", "Folha de pagamento"},
    {"202002", "Encargos sociais"},         {"202003", "Vale-transporte"},
    {"202004", "Vale-refeição"},            {"202005", "Férias e 13º salário"},
    {"203001", "Impostos federais"},        {"203002", "Impostos estaduais"},
    {"203003", "Impostos municipais"},      {"203004", "Taxas e contribuições"},
    {"204001", "Aluguel"},                  {"204002", "Energia elétrica"},
    {"204003", "Água e esgoto"},            {"204004", "Telefonia e internet"},
    {"204005", "Material de escritório"},   {"204006", "Manutenção predial"},
    {"205001", "Tarifas bancárias"},        {"205002", "Juros pagos"},
    {"205003", "Amortização de empréstimos"}, {"206001", "Publicidade"},
    {"206002", "Serviços de terceiros"},    {"206003", "Seguros"},
}};

const std::array<Named, 8> kReceiptTypes = {{
    {"01", "Dinheiro"}, {"02", "Boleto bancário"}, {"03", "Cartão de crédito"}, {"04", "PIX"},
    {"05", "Cheque"}, {"06", "TED/DOC"}, {"07", "Cartão de débito"}, {"08", "Depósito em conta"},
}};

const std::array<Named, 8> kPaymentTypes = {{
    {"01", "Dinheiro"}, {"02", "Boleto bancário"}, {"03", "Cartão de crédito corporativo"}, {"04", "PIX"},
    {"05", "Cheque"}, {"06", "TED/DOC"}, {"09", "Débito automático"}, {"10", "Compensação de créditos"},
}};

const std::array<const char*, 5> kBanks = {"Banco Aurora", "Banco Serra Azul", "Caixa Pinhal", "Banco Tapajós",
                                            "Banco Cerrado"};

// Ranges from the generator's own output: std distributions differ between libraries.
class Random {
public:
    explicit Random(quint32 seed) : engine_(seed) {}
    // 0 <= r < n
    quint32 below(quint32 n) { return n == 0 ? 0 : static_cast<quint32>(engine_() % n); }
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<quint32>(high - low + 1))); }
    bool percent(int p) { return below(100) < static_cast<quint32>(p); }

private:
    std::mt19937 engine_;
};

QString describe(const QSqlDatabase& db)
{
    QString engine = QStringLiteral("SQLite");
    if (db.driver() && db.driver()->dbmsType() == QSqlDriver::Interbase)
        engine = QStringLiteral("Firebird");
    return engine + QLatin1Char(' ') + db.databaseName();
}

// A failed statement of a build; the engine's words stay at hand for the file builder, which
// names the file the user asked for rather than its temporary.
class BuildFailure : public EDatabaseError {
public:
    BuildFailure(const QString& message, QString words)
        : EDatabaseError(message), words(std::move(words))
    {
    }
    QString words;
};

[[noreturn]] void fail(const QSqlDatabase& db, const QSqlError& error)
{
    QString words = error.databaseText().trimmed();
    if (words.isEmpty())
        words = error.text().trimmed();
    throw BuildFailure(QStringLiteral("Erro no banco de dados (%1): %2").arg(describe(db), words), words);
}

// One prepared insert, executed once per row with positional values.
class Insert {
public:
    Insert(QSqlDatabase& db, const QString& table, const QStringList& columns) : db_(db), query_(db)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!query_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(storedTable(db, table), columns.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")))))
            fail(db_, query_.lastError());
    }
    void row(const QVariantList& values)
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            query_.bindValue(static_cast<int>(i), values[i]);
        if (!query_.exec())
            fail(db_, query_.lastError());
    }

private:
    QSqlDatabase& db_;
    QSqlQuery query_;
};

const QVariant kNullText = QVariant(QMetaType::fromType<QString>());

// The demo's operators, every one with the demo password: its hash on a file; on a server the
// server checks it, and the operators become the server's users once the tables are filled.
class DemoOperators {
public:
    explicit DemoOperators(QSqlDatabase& db)
        : server_(isServer(db)),
          insert_(db, QStringLiteral("OPERADOR"),
                  {QStringLiteral("CDOPERADOR"), QStringLiteral("NMOPERADOR"), QStringLiteral("FLMODUFILI"),
                   QStringLiteral("CDFILIAL"), QStringLiteral("FLADMIN"), QStringLiteral("DSSENHA")})
    {
    }
    void row(const QString& code, const QString& name, const QString& perBranch, const QVariant& branch,
             bool administrator = false)
    {
        insert_.row({code, name, perBranch, branch, administrator ? QStringLiteral("S") : QStringLiteral("N"),
                     server_ ? kNullText : QVariant(QString::fromLatin1(demoPasswordHash()))});
    }

private:
    bool server_;
    Insert insert_;
};
const QVariant kNullDate = QVariant(QMetaType::fromType<QDate>());

QString money(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A value with two decimals. Bound as text: the engines read it exactly, a double may not be.
QVariant amount(qint64 cents) { return QVariant(money(cents)); }

QDate workingDayOnOrBefore(QDate day)
{
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

void exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        fail(db, query.lastError());
}

bool isFirebird(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::Interbase;
}

// On SQLite the reports read the due date as its day, DATE(DTVENCIMENTO), whatever it holds (a
// time of day, a Julian day number): the entries' index is in that order, so a period is a range
// of it with no sort, and it holds every column the demo reports read, so that a report walks the
// index alone, page after page, instead of reading the table's page of each entry in turn (one
// read a row once the table outgrows the page cache). Firebird reads the records whatever an
// index holds: there it keeps the order's two columns.
constexpr const char* kSqliteEntriesIndexName = "IX_FLUXOCAIXA_DIA_COMPLETO";
constexpr const char* kSqliteEntriesIndex =
    "CREATE INDEX IF NOT EXISTS IX_FLUXOCAIXA_DIA_COMPLETO ON FLUXOCAIXA (DATE(DTVENCIMENTO), NRLANCAMENTO, "
    "DTVENCIMENTO, CDEMPRESA, CDFILIAL, CDCLASSFINA, TPMOVIMENTO, TPFLUXO, STSITUACAO, VLLANCAMENTO, DSLANCAMENTO, "
    "DTBAIXA, CDTPBAIXA)";
// What earlier versions left in its place.
constexpr const char* kEarlierEntriesIndexes[] = {"IX_FLUXOCAIXA_VENCIMENTO", "IX_FLUXOCAIXA_VENCIMENTO_COMPLETO",
                                                  "IX_FLUXOCAIXA_DIA"};

// Whether the table holds a row; reads at most one.
bool hasRows(QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT 1 FROM ") + storedTable(db, table)))
        fail(db, query.lastError());
    return query.next();
}

// Firebird keeps the pages of a new table apart from its transaction. An embedded engine killed
// while it committed new tables leaves pages of tables that do not exist, and as the same table
// numbers come again, every later CREATE TABLE with a key fails ("cannot create index").
bool hasOrphanTablePages(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    return query.exec(QStringLiteral("SELECT FIRST 1 1 FROM RDB$PAGES P WHERE NOT EXISTS "
                                     "(SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID)"))
           && query.next();
}

// Runs fill inside a transaction with the tables. Tables of the demo that are there already but
// empty, as a start that died between creating and filling them leaves them on Firebird, are
// filled as they are; a table holding a row stops the build. On any failure nothing that this
// call made stays behind.
template <typename Fill>
void build(QSqlDatabase& db, Fill fill)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const QStringList existing = db.tables();
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < kTables.size(); ++i) {
        const QString table = QString::fromLatin1(kTables[i]);
        if (!existing.contains(storedTable(db, table), Qt::CaseInsensitive))
            missing.push_back(i);
        else if (hasRows(db, table))
            throw EDatabaseError(
                QStringLiteral("O banco de dados (%1) já contém a tabela %2.").arg(describe(db), table));
    }

    // Firebird makes new tables usable only once their transaction commits; there the tables
    // are committed first and dropped again if filling them fails. Only tables whose creation
    // this call committed are dropped: the same names may be another start's.
    const bool separateDdl = isFirebird(db);
    std::vector<QString> created;
    auto dropCreated = [&] {
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            QSqlQuery drop(db);
            drop.exec(QStringLiteral("DROP TABLE ") + *it);
        }
    };

    if (!db.transaction())
        fail(db, db.lastError());
    bool ddlCommitted = false;
    try {
        std::vector<QString> creating;
        for (std::size_t i : missing) {
            const QString table = QString::fromLatin1(kTables[i]);
            // On a server the table is stored under another name: its name is the operators' view.
            exec(db, QString::fromLatin1(kCreate[i]).replace(QStringLiteral("CREATE TABLE ") + table + u' ',
                                                             QStringLiteral("CREATE TABLE ") + storedTable(db, table) + u' '));
            creating.emplace_back(storedTable(db, table));
            // The reports read the entries in due-date order: through this index a server
            // hands them over as it reads them, without sorting a year of entries first.
            if (table == QLatin1String("FLUXOCAIXA"))
                exec(db, separateDdl ? QStringLiteral("CREATE INDEX IX_FLUXOCAIXA_VENCIMENTO ON %1 (DTVENCIMENTO, NRLANCAMENTO)")
                                           .arg(storedTable(db, table))
                                     : QString::fromLatin1(kSqliteEntriesIndex));
        }
        if (separateDdl) {
            if (!db.commit())
                fail(db, db.lastError());
            ddlCommitted = true;
            created = std::move(creating);
            if (!db.transaction())
                fail(db, db.lastError());
        }
        fill();
        if (!db.commit())
            fail(db, db.lastError());
    } catch (const BuildFailure& failure) {
        db.rollback();
        if (ddlCommitted)
            dropCreated();
        else if (separateDdl && hasOrphanTablePages(db))
            throw EDatabaseError(
                QStringLiteral("O banco de dados (%1) guarda restos de uma criação de tabelas que foi interrompida, "
                               "e o Firebird não cria mais tabelas nele. Crie o banco de demonstração num banco "
                               "novo, ou recupere este com uma cópia de segurança e restauração (gbak).\n"
                               "Mensagem do Firebird: %2")
                    .arg(describe(db), failure.words));
        throw;
    } catch (...) {
        db.rollback();
        if (ddlCommitted)
            dropCreated();
        throw;
    }
}

void fillSettlementTypes(QSqlDatabase& db)
{
    Insert rec(db, QStringLiteral("TIPOBAIXAREC"), {QStringLiteral("CDTPBAIXAREC"), QStringLiteral("NMTPBAIXAREC")});
    for (const Named& t : kReceiptTypes)
        rec.row({QString::fromLatin1(t.code), QString::fromUtf8(t.name)});
    Insert pag(db, QStringLiteral("TIPOBAIXAPAG"), {QStringLiteral("CDTPBAIXAPAG"), QStringLiteral("NMTPBAIXAPAG")});
    for (const Named& t : kPaymentTypes)
        pag.row({QString::fromLatin1(t.code), QString::fromUtf8(t.name)});
}

void fillClasses(QSqlDatabase& db)
{
    Insert ins(db, QStringLiteral("CLASSFINANC"), {QStringLiteral("CDCLASSFINA"), QStringLiteral("DSCLASSFINA")});
    for (const Named& c : kClasses)
        ins.row({QString::fromLatin1(c.code), QString::fromUtf8(c.name)});
}

struct Branch {
    QString code, company;
};

// Cash-flow entries over the branches, due between firstDay and firstDay + days - 1.
void fillEntries(QSqlDatabase& db, Random& random, const std::vector<Branch>& branches, int entries, QDate firstDay,
                 int days)
{
    Insert ins(db, QStringLiteral("FLUXOCAIXA"),
               {QStringLiteral("NRLANCAMENTO"), QStringLiteral("CDEMPRESA"), QStringLiteral("CDFILIAL"),
                QStringLiteral("CDCLASSFINA"), QStringLiteral("TPMOVIMENTO"), QStringLiteral("TPFLUXO"),
                QStringLiteral("STSITUACAO"), QStringLiteral("DTVENCIMENTO"), QStringLiteral("DTBAIXA"),
                QStringLiteral("CDTPBAIXA"), QStringLiteral("VLLANCAMENTO"), QStringLiteral("DSLANCAMENTO")});
    std::vector<const Named*> receipts, payments;
    for (const Named& c : kClasses)
        (c.code[0] == '1' ? receipts : payments).push_back(&c);
    const QDate lastDay = firstDay.addDays(days - 1);

    for (int n = 1; n <= entries; ++n) {
        const Branch& branch = branches[random.below(static_cast<quint32>(branches.size()))];
        const bool receipt = random.percent(45);
        const auto& classes = receipt ? receipts : payments;
        const Named& cls = *classes[random.below(static_cast<quint32>(classes.size()))];
        const int flowRoll = random.between(0, 99);
        const char flow = flowRoll < 20 ? 'E' : (flowRoll < 50 ? 'P' : 'R');
        const int statusRoll = random.between(0, 99);
        const char status = statusRoll < 55 ? 'B' : (statusRoll < 85 ? 'A' : 'P');
        const QDate due = firstDay.addDays(random.below(static_cast<quint32>(days)));

        QVariant settled = kNullDate;
        QVariant settlementType = kNullText;
        if (status == 'B') {
            QDate day = due.addDays(random.between(-5, 10));
            day = std::clamp(day, firstDay, lastDay);
            settled = day;
            const auto& types = receipt ? kReceiptTypes : kPaymentTypes;
            settlementType = QString::fromLatin1(types[random.below(types.size())].code);
        }
        // Mostly small amounts, now and then a large one.
        const qint64 cents = 1000 + static_cast<qint64>(random.below(90000)) * (1 + random.below(50));
        const QString text = QStringLiteral("%1 - doc. %2").arg(QString::fromUtf8(cls.name)).arg(100000 + n);

        ins.row({n, branch.company, branch.code, QString::fromLatin1(cls.code),
                 QString(QLatin1Char(receipt ? 'R' : 'P')), QString(QLatin1Char(flow)), QString(QLatin1Char(status)),
                 due, settled, settlementType, amount(cents), text});
    }
}

// On a server, once the tables are filled: the operators' views and role, and the demo's operators
// as server users with the demo password (users that exist keep theirs).
void secureOnServer(QSqlDatabase& db, const QStringList& operators)
{
    if (!isServer(db))
        return;
    createServerLayout(db);
    if (!db.transaction())
        fail(db, db.lastError());
    try {
        for (const QString& code : operators)
            createServerUser(db, code, QString::fromLatin1(kDemoPassword), false);
        if (!db.commit())
            fail(db, db.lastError());
    } catch (...) {
        db.rollback();
        throw;
    }
}

void checkOptions(const DemoOptions& o)
{
    QString problem;
    if (o.companies < 1 || o.companies > 99)
        problem = QStringLiteral("o número de empresas deve ir de 1 a 99");
    else if (o.branchesPerCompany < 1 || o.branchesPerCompany > 99)
        problem = QStringLiteral("o número de filiais por empresa deve ir de 1 a 99");
    else if (o.entries < 0)
        problem = QStringLiteral("o número de lançamentos não pode ser negativo");
    else if (!o.firstDay.isValid() || o.days < 1)
        problem = QStringLiteral("o período dos lançamentos é inválido");
    if (!problem.isEmpty())
        throw EDatabaseError(QStringLiteral("Opções do banco de demonstração inválidas: %1.").arg(problem));
}

} // namespace

QString volumeCode(int index)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return QString(QLatin1Char(digits[(index / 36) % 36])) + QLatin1Char(digits[index % 36]);
}

void createDemoDatabase(QSqlDatabase& db, const DemoOptions& options)
{
    checkOptions(options);
    build(db, [&] {
        Random random(options.seed);
        const QDate lastDay = options.firstDay.addDays(options.days - 1);

        Insert company(db, QStringLiteral("EMPRESA"), {QStringLiteral("CDEMPRESA"), QStringLiteral("NMEMPRESA")});
        Insert branch(db, QStringLiteral("FILIAL"), {QStringLiteral("CDFILIAL"), QStringLiteral("NMFILIAL"),
                                                     QStringLiteral("CDEMPRESA"), QStringLiteral("DTPROC")});
        Insert account(db, QStringLiteral("CONTACORRENTE"),
                       {QStringLiteral("CDCONTA"), QStringLiteral("CDEMPRESA"), QStringLiteral("CDFILIAL"),
                        QStringLiteral("NMCONTA"), QStringLiteral("VLSALDO"), QStringLiteral("VLLIMITE")});
        std::vector<Branch> branches;
        std::size_t city = 0;
        for (int c = 1; c <= options.companies; ++c) {
            const QString code = QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
            const QString name = c <= static_cast<int>(kCompanyNames.size())
                                     ? QString::fromUtf8(kCompanyNames[static_cast<std::size_t>(c - 1)])
                                     : QStringLiteral("Empresa %1 Ltda.").arg(code);
            company.row({code, name});
            for (int b = 1; b <= options.branchesPerCompany; ++b) {
                const QString branchCode = code + QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
                const QString cityName = QString::fromUtf8(kCities[city++ % kCities.size()]);
                const QString branchName = (b == 1 ? QStringLiteral("Matriz ") : QStringLiteral("Filial ")) + cityName;
                // The processing date: one of the last working days of the period.
                const QDate processing = workingDayOnOrBefore(lastDay.addDays(-random.between(0, 9)));
                branch.row({branchCode, branchName, code, processing});
                branches.push_back({branchCode, code});
                for (int a = 1; a <= 2; ++a) {
                    const QString bank = QString::fromUtf8(kBanks[random.below(kBanks.size())]);
                    const qint64 balance = 100000 + static_cast<qint64>(random.below(25000000));
                    const qint64 limit = a == 1 ? 1000000 + 500000 * static_cast<qint64>(random.below(9)) : 0;
                    account.row({branchCode + QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0')), code, branchCode,
                                 QStringLiteral("%1 - conta %2 %3").arg(bank, branchCode).arg(a), amount(balance),
                                 amount(limit)});
                }
            }
        }

        fillClasses(db);
        fillSettlementTypes(db);

        DemoOperators op(db);
        op.row(QStringLiteral("ADMIN"), QStringLiteral("Administrador do sistema"), QStringLiteral("N"), kNullText, true);
        op.row(QStringLiteral("CAIXA01"), QStringLiteral("Lucineia Bortolato"), QStringLiteral("S"), QStringLiteral("0101"));
        const QString finanBranch = options.companies >= 2 ? QStringLiteral("0201") : QStringLiteral("0101");
        op.row(QStringLiteral("FINAN"), QStringLiteral("Osvaldir Pacheco Nunes"), QStringLiteral("N"), finanBranch);

        Insert rights(db, QStringLiteral("OPERADOREMPRESA"), {QStringLiteral("CDOPERADOR"), QStringLiteral("CDEMPRESA")});
        for (int c = 1; c <= options.companies; ++c) {
            const QString code = QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
            rights.row({QStringLiteral("ADMIN"), code});
            if (c <= 2)
                rights.row({QStringLiteral("CAIXA01"), code});
            if (c >= 2 && c <= 4)
                rights.row({QStringLiteral("FINAN"), code});
        }

        // Halfway: the master tables are written, the entries not yet.
        testPoint("banco de demonstração pela metade", true);
        fillEntries(db, random, branches, options.entries, options.firstDay, options.days);
    });
    secureOnServer(db, {QStringLiteral("ADMIN"), QStringLiteral("CAIXA01"), QStringLiteral("FINAN")});
    ensureFilterTables(db);
}

void createHostDatabase(QSqlDatabase& db, const QString& adminPassword)
{
    const bool server = isServer(db);
    const QByteArray hash = server ? QByteArray() : hashPassword(adminPassword);
    build(db, [&] {
        if (server)
            return;
        Insert op(db, QStringLiteral("OPERADOR"),
                  {QStringLiteral("CDOPERADOR"), QStringLiteral("NMOPERADOR"), QStringLiteral("FLMODUFILI"),
                   QStringLiteral("CDFILIAL"), QStringLiteral("FLADMIN"), QStringLiteral("DSSENHA")});
        op.row({QStringLiteral("ADMIN"), QStringLiteral("Administrador do sistema"), QStringLiteral("N"), kNullText,
                QStringLiteral("S"), QString::fromLatin1(hash)});
    });
    secureOnServer(db, {});
    ensureFilterTables(db);
}

namespace {

// What a failed build of the file tells the user: the file they named (never its temporary)
// and the cause in their words where the engine's words say it. Qt drops SQLite's result code
// on a failed commit, where a full disk shows, so the engine's fixed texts are read instead.
QString fileFailure(const QString& shown, const BuildFailure& failure)
{
    QString cause;
    if (failure.words.contains(QLatin1String("disk I/O error"))
        || failure.words.contains(QLatin1String("database or disk is full")))
        cause = QStringLiteral("não foi possível gravar no disco, por falta de espaço ou por limite de tamanho de "
                               "arquivo");
    else if (failure.words.contains(QLatin1String("readonly database")))
        cause = QStringLiteral("o arquivo não pode ser gravado");
    if (cause.isEmpty())
        return QStringLiteral("Não foi possível criar o banco de demonstração '%1': %2").arg(shown, failure.words);
    return QStringLiteral("Não foi possível criar o banco de demonstração '%1': %2 (mensagem do banco de dados: %3).")
        .arg(shown, cause, failure.words);
}

QString newConnectionName()
{
    static int serial = 0;
    return QStringLiteral("host.demo.create.%1").arg(++serial);
}

// Runs build on a connection of its own and closes it, whatever happens; failures name `shown`.
template <typename Open, typename Build>
void onOwnConnection(const QString& temporary, const QString& shown, Open open, Build build)
{
    const QString name = newConnectionName();
    QString failure;
    {
        try {
            QSqlDatabase db = open(name);
            try {
                build(db);
            } catch (...) {
                db.close();
                throw;
            }
            db.close();
        } catch (const BuildFailure& f) {
            failure = fileFailure(shown, f);
        } catch (const Exception& e) {
            failure = QString(e.Message()).replace(temporary, shown);
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw EDatabaseError(failure);
}

void buildSqliteFile(const QString& temporary, const QString& shown, const DemoOptions& options)
{
    onOwnConnection(
        temporary, shown,
        [&](const QString& name) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(temporary);
            if (!db.open())
                throw EDatabaseError(QStringLiteral("Não foi possível criar o banco de dados '%1': %2")
                                         .arg(temporary, db.lastError().text()));
            return db;
        },
        [&](QSqlDatabase& db) {
            // Nobody opens the file before it is renamed into place, and a failed build is thrown
            // away whole: no journal on disk and no syncs; the file is flushed once, complete.
            exec(db, QStringLiteral("PRAGMA journal_mode = MEMORY"));
            exec(db, QStringLiteral("PRAGMA synchronous = OFF"));
            createDemoDatabase(db, options);
        });
}

void buildFirebirdFile(const QString& temporary, const ConnectionSettings& settings, const DemoOptions& options)
{
    ConnectionSettings own = settings;
    own.path = temporary;
    own.createIfMissing = true;
    // The engine creates the file itself and refuses one that exists: the reserved name is ours.
    QFile::remove(temporary);
    onOwnConnection(
        temporary, settings.path, [&](const QString& name) { return firebird::open(own, name); },
        [&](QSqlDatabase& db) { createDemoDatabase(db, options); });
}

} // namespace

bool ensureDemoDatabaseFile(const ConnectionSettings& settings, const DemoOptions& options)
{
    checkOptions(options);
    if (settings.engine == Engine::SQLite)
        return buildFileOnce(settings.path,
                             [&](const QString& temporary) { buildSqliteFile(temporary, settings.path, options); });
    if (settings.engine == Engine::Firebird && settings.host.isEmpty())
        return buildFileOnce(settings.path,
                             [&](const QString& temporary) { buildFirebirdFile(temporary, settings, options); });
    throw EDatabaseError(QStringLiteral("O banco de demonstração é criado num arquivo SQLite ou Firebird embarcado; "
                                        "'%1' não é um deles.")
                             .arg(settings.describe()));
}

void createDemoDatabaseFile(const QString& sqliteFile, const DemoOptions& options)
{
    ConnectionSettings settings;
    settings.engine = Engine::SQLite;
    settings.path = sqliteFile;
    if (QFileInfo::exists(sqliteFile) || !ensureDemoDatabaseFile(settings, options))
        throw EDatabaseError(QStringLiteral("O arquivo '%1' já existe; o banco de demonstração não foi criado.")
                                 .arg(sqliteFile));
}

bool upgradeDemoDatabase(QSqlDatabase& db)
{
    if (!db.isOpen() || isFirebird(db) || !db.tables().contains(QStringLiteral("FLUXOCAIXA"), Qt::CaseInsensitive))
        return false;
    {
        QSqlQuery probe(db);
        probe.setForwardOnly(true);
        if (!probe.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                            .arg(QLatin1String(kSqliteEntriesIndexName))) ||
            probe.next())
            return false;
    }
    // Best effort: a file that is read-only, or busy with another desktop's writing, stays as
    // it is, its reports as they were.
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    bool done = q.exec(QString::fromLatin1(kSqliteEntriesIndex));
    for (const char* earlier : kEarlierEntriesIndexes)
        done = done && q.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(earlier)));
    if (done && db.commit())
        return true;
    db.rollback();
    return false;
}

bool hasDemoData(QSqlDatabase& db)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const QStringList existing = db.tables();
    for (const char* table : kTables)
        if (existing.contains(storedTable(db, QLatin1String(table)), Qt::CaseInsensitive)
            && hasRows(db, QString::fromLatin1(table)))
            return true;
    return false;
}

void createVolumeDatabase(QSqlDatabase& db, int companies, int branches, int entries, quint32 seed)
{
    if (companies < 1 || companies > 36 * 36 || branches < 1 || branches > companies * 36 * 36 || entries < 0)
        throw EDatabaseError(QStringLiteral("Volume inválido: %1 empresas, %2 filiais, %3 lançamentos.")
                                 .arg(companies)
                                 .arg(branches)
                                 .arg(entries));
    build(db, [&] {
        Random random(seed);
        const QDate firstDay(2026, 1, 1);
        Insert company(db, QStringLiteral("EMPRESA"), {QStringLiteral("CDEMPRESA"), QStringLiteral("NMEMPRESA")});
        for (int c = 0; c < companies; ++c)
            company.row({volumeCode(c), QStringLiteral("Empresa %1 Ltda.").arg(volumeCode(c))});

        Insert branch(db, QStringLiteral("FILIAL"), {QStringLiteral("CDFILIAL"), QStringLiteral("NMFILIAL"),
                                                     QStringLiteral("CDEMPRESA"), QStringLiteral("DTPROC")});
        std::vector<Branch> all;
        all.reserve(static_cast<std::size_t>(branches));
        for (int b = 0; b < branches; ++b) {
            const QString companyCode = volumeCode(b % companies);
            const QString code = companyCode + volumeCode(b / companies);
            branch.row({code, QStringLiteral("Filial %1 %2").arg(code, QString::fromUtf8(kCities[b % kCities.size()])),
                        companyCode, workingDayOnOrBefore(QDate(2026, 12, 31).addDays(-random.between(0, 9)))});
            all.push_back({code, companyCode});
        }

        fillClasses(db);
        fillSettlementTypes(db);
        DemoOperators op(db);
        op.row(QStringLiteral("ADMIN"), QStringLiteral("Administrador do sistema"), QStringLiteral("N"), kNullText, true);
        Insert rights(db, QStringLiteral("OPERADOREMPRESA"), {QStringLiteral("CDOPERADOR"), QStringLiteral("CDEMPRESA")});
        for (int c = 0; c < companies; ++c)
            rights.row({QStringLiteral("ADMIN"), volumeCode(c)});

        fillEntries(db, random, all, entries, firstDay, 365);
    });
    secureOnServer(db, {QStringLiteral("ADMIN")});
}

} // namespace host::demo
