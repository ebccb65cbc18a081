/*
 * Keeps the operators' accounts in one of two forms, chosen by isServer(): on a file the password
 * is an Argon2id string in OPERADOR.DSSENHA, on a server it belongs to the engine's own user and
 * DSSENHA is written as null. A change normalizes the operator's code, checks the input, makes the
 * hash if one is needed, and then runs its statements in inTransaction(), where a throw undoes
 * them together. Reads and writes of rows bind their values through run(); statements on users,
 * roles and views are finished text for ddl(). createServerLayout() has to come before
 * createServerUser(), which grants the role made there.
 */
#include "host/app/demo/operators.h"

#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace host::demo {

namespace {

void ensureSodium()
{
    // sodium_init() gives 0 the first time, 1 when the library was already started and -1 on
    // failure, hence ">= 0". The static keeps the outcome, so a failed start is not tried again
    // and later calls throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Exception(QStringLiteral("A biblioteca de criptografia (libsodium) não pôde ser iniciada."));
}

// The bytes of a password, wiped when they go.
struct Secret {
    // Must stay unshared: data() detaches a QByteArray that another one shares, and the destructor
    // would then wipe a fresh copy and leave the password in the old one.
    QByteArray bytes;
    explicit Secret(const QString& text) : bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes.data(), std::size_t(bytes.size())); }
};

// Drivers may leave databaseText() empty; Qt's own text then stands in, so that a message does not
// end after its colon.
QString engineWords(const QSqlError& error)
{
    QString words = error.databaseText().trimmed();
    return words.isEmpty() ? error.text().trimmed() : words;
}

// A statement with positional values; the engine's words on failure, never a password (the
// statements that carry one are run through ddl()).
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    // The query is returned still open and before its first row: the caller calls next() before
    // value(), or asks numRowsAffected() after a write.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(databaseErrorText(query));
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    if (!query.exec())
        throw EDatabaseError(databaseErrorText(query));
    return query;
}

// A failing statement throws out of run(), so false means "no such row" and not "could not ask".
bool exists(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(db, sql, values);
    return query.next();
}

// A statement that takes no parameters (DDL); what fails is said without the statement, and
// the engine's words without the secret the statement carries.
void ddl(QSqlDatabase& db, const QString& statement, const QString& what, const QString& secret = {})
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return;
    QString words = engineWords(query.lastError());
    // The test is needed: QString::replace() with an empty search text would insert "(omitido)"
    // between all the letters of the message.
    if (!secret.isEmpty())
        words.replace(secret, QStringLiteral("(omitido)"));
    throw EDatabaseError(QStringLiteral("%1: %2").arg(what, words));
}

// Doubles the quotes inside, since user statements take no bound values: ab'c becomes 'ab''c', and
// the text cannot end early at the inner quote.
QString literal(const QString& text) { return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + u'\''; }
// Within double quotes Firebird keeps the case as written. The name must therefore come in the
// form CURRENT_USER will have, in capitals for an operator; normalized() sees to that.
QString quotedName(const QString& code) { return QLatin1Char('"') + code + u'"'; }

// One change, whole or not at all.
template <class Change>
void inTransaction(QSqlDatabase& db, Change change)
{
    // Does not nest. Code called from inside a change, such as createServerUser() from
    // createOperator(), opens no transaction of its own.
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("Não foi possível iniciar a alteração: %1").arg(engineWords(db.lastError())));
    try {
        change();
        // The commit is inside the try as well, so a refused commit is rolled back and the
        // connection is free for the next change.
        if (!db.commit())
            throw EDatabaseError(QStringLiteral("Não foi possível gravar a alteração: %1").arg(engineWords(db.lastError())));
    } catch (...) {
        // The result of the rollback is ignored on purpose of the rethrow: the caller gets the
        // first failure, which says what went wrong.
        db.rollback();
        throw;
    }
}

// The one form in which codes are stored and looked up: " maria " becomes "MARIA". A lookup that
// skipped this would miss the row.
QString normalized(const QString& code) { return code.trimmed().toUpper(); }

// Expects a normalized code. Without this check an UPDATE or DELETE for an unknown operator would
// touch no row and still pass as done.
void requireOperator(QSqlDatabase& db, const QString& code)
{
    if (!exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE CDOPERADOR = ?").arg(storedTable(db, QStringLiteral("OPERADOR"))),
                {code}))
        throw Exception(QStringLiteral("O operador %1 não está cadastrado.").arg(code));
}

// The companies, each once and known to the database.
QStringList checkedCompanies(QSqlDatabase& db, const QStringList& companies)
{
    // Keeps the order of first appearance: " 01", "", "01", "02" gives "01", "02". Codes are
    // trimmed but, unlike operators' codes, not put in capitals.
    QStringList out;
    for (const QString& raw : companies) {
        const QString code = raw.trimmed();
        if (code.isEmpty() || out.contains(code))
            continue;
        if (!exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE CDEMPRESA = ?").arg(storedTable(db, QStringLiteral("EMPRESA"))),
                    {code}))
            throw Exception(QStringLiteral("A empresa %1 não está cadastrada.").arg(code));
        out << code;
    }
    // Reached by an empty list and by one of blanks alone. On a server, an operator without a
    // company would find the views of companies, branches, accounts and entries empty.
    if (out.isEmpty())
        throw Exception(QStringLiteral("Informe ao menos uma empresa do operador."));
    return out;
}

void writeCompanies(QSqlDatabase& db, const QString& code, const QStringList& companies)
{
    // Replaces the whole list: deletes the operator's rows, then inserts the new ones. It must run
    // inside the caller's transaction, or a failing insert would leave the operator with part of
    // its companies. The codes come from checkedCompanies(), trimmed and without repeats.
    const QString table = storedTable(db, QStringLiteral("OPERADOREMPRESA"));
    run(db, QStringLiteral("DELETE FROM %1 WHERE CDOPERADOR = ?").arg(table), {code});
    for (const QString& company : companies)
        run(db, QStringLiteral("INSERT INTO %1 (CDOPERADOR, CDEMPRESA) VALUES (?, ?)").arg(table), {code, company});
}

// SEC$USERS shows other users only to a login with administrator's rights; to an ordinary login a
// user that exists would look absent here.
bool serverUserExists(QSqlDatabase& db, const QString& code)
{
    return exists(db, QStringLiteral("SELECT 1 FROM SEC$USERS WHERE SEC$USER_NAME = ?"), {code});
}

// A hash of no password of anyone's, made once, for the unknown operator's check.
const QByteArray& decoyHash()
{
    // Made by hashPassword() with the same limits as real ones, so checking against it costs as
    // much work. The control character at its start is one newPasswordProblem() refuses in a
    // chosen password.
    static const QByteArray hash = hashPassword(QStringLiteral("\x01 nenhum operador"));
    return hash;
}

} // namespace

// The result carries the algorithm, the limits and a random salt, so passwordMatches() needs
// nothing else stored. Two calls with the same password give different strings: compare through
// passwordMatches(), not with ==.
QByteArray hashPassword(const QString& password)
{
    ensureSodium();
    const Secret secret(password);
    char out[crypto_pwhash_STRBYTES];
    // Fails when the memory that kPasswordMemLimit asks for cannot be had, hence the wording of
    // the message.
    if (crypto_pwhash_str_alg(out, secret.bytes.constData(), std::size_t(secret.bytes.size()), kPasswordOpsLimit,
                              kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Exception(QStringLiteral("Não há memória para calcular o resumo da senha."));
    // Takes the text up to its terminating zero, not the whole buffer; the padding would otherwise
    // end up in DSSENHA.
    return QByteArray(out);
}

bool passwordMatches(const QByteArray& hash, const QString& password)
{
    ensureSodium();
    const Secret secret(password);
    // An empty hash, from an unknown operator or a null DSSENHA, fails the prefix test. The size
    // test leaves room for the terminating zero within crypto_pwhash_STRBYTES.
    const bool ours = hash.startsWith("$argon2id$") && hash.size() < crypto_pwhash_STRBYTES;
    const QByteArray& checked = ours ? hash : decoyHash();
    // Runs in both cases, on the real hash or on the decoy, so an unknown code is not answered
    // sooner than a wrong password.
    const bool match = crypto_pwhash_str_verify(checked.constData(), secret.bytes.constData(),
                                                std::size_t(secret.bytes.size()))
                       == 0;
    // "ours" has to be part of the answer: a match with the decoy is no login.
    return ours && match;
}

QByteArray demoPasswordHash()
{
    // The demo's password is no secret: its hash has a fixed salt, so that the same options and
    // seed always give the same database. It is made as crypto_pwhash_str makes its strings.
    static std::once_flag once;
    // Filled once and then only read. If the lambda throws, call_once leaves the flag unset, and
    // the next call tries again.
    static QByteArray hash;
    std::call_once(once, [] {
        ensureSodium();
        unsigned char salt[crypto_pwhash_SALTBYTES];
        // Hashing a fixed text gives a salt of exactly the needed size; 11 is the length of that
        // text without its terminating zero.
        crypto_generichash(salt, sizeof salt, reinterpret_cast<const unsigned char*>("caixa: demo"), 11, nullptr, 0);
        unsigned char raw[32];
        // The "- 1" leaves out the terminating zero: passwordMatches() hashes the typed bytes
        // without one, and the two must agree.
        if (crypto_pwhash(raw, sizeof raw, kDemoPassword, sizeof kDemoPassword - 1, salt, kPasswordOpsLimit,
                          kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13)
            != 0)
            throw Exception(QStringLiteral("Não há memória para calcular o resumo da senha."));
        // The encoded length counts a terminating zero, which truncate() then drops: 16 bytes of
        // salt need 23 places and give 22 characters, 32 bytes of hash give 43. The variant
        // without padding is the one this string format uses.
        const auto base64 = [](const unsigned char* bytes, std::size_t size) {
            QByteArray out(qsizetype(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)), '\0');
            sodium_bin2base64(out.data(), std::size_t(out.size()), bytes, size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
            out.truncate(qsizetype(std::strlen(out.constData())));
            return out;
        };
        // The field m is in KiB while the limit is in bytes: a limit of 67108864 would be written
        // m=65536. The limits written must be those used above, because verifying reads them from
        // the string.
        hash = QByteArray("$argon2id$v=19$m=") + QByteArray::number(qulonglong(kPasswordMemLimit / 1024)) + ",t="
               + QByteArray::number(kPasswordOpsLimit) + ",p=1$" + base64(salt, sizeof salt) + '$' + base64(raw, sizeof raw);
    });
    return hash;
}

// The host name tells a server from embedded Firebird, which has the same driver type but opens a
// file; the latter counts as a file, with hashes in OPERADOR.
bool isServer(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::Interbase && !db.hostName().isEmpty();
}

// On a server the plain name belongs to the view operators read, so OPERADOR becomes
// BASE_OPERADOR; elsewhere the name comes back unchanged. Administration writes to the stored
// table.
QString storedTable(const QSqlDatabase& db, const QString& table)
{
    return isServer(db) ? QStringLiteral("BASE_") + table : table;
}

QString operatorCodeProblem(const QString& code)
{
    // A server user's name too: a plain identifier, which the server keeps in capitals.
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_]{0,9}$"));
    // Judges the normalized form, so "maria_1" is accepted; the caller must normalize before
    // storing it. One letter plus up to nine more characters makes the 1 to 10 of the message.
    if (!valid.match(normalized(code)).hasMatch())
        return QStringLiteral("O código do operador tem de 1 a 10 letras, algarismos ou '_', começando por uma letra.");
    return {};
}

// An empty result means the password will do. Applied when a password is set, not when one is
// checked at login.
QString newPasswordProblem(const QString& password)
{
    if (password.size() < 8)
        return QStringLiteral("A senha deve ter ao menos 8 caracteres.");
    // The minimum counts characters, this limit UTF-8 bytes: 101 times "ã" is 101 characters but
    // 202 bytes, and is refused.
    if (password.toUtf8().size() > 200)
        return QStringLiteral("A senha deve ter no máximo 200 bytes.");
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A senha não pode ter caracteres de controle.");
    return {};
}

// True only when this call made the grant. The role of the open connection stays what it was; a
// later login has to ask for the new one.
bool grantOwnerAdminRole(QSqlDatabase& db)
{
    if (!isServer(db))
        return false;
    // RDB$DATABASE has exactly one row, which makes it the table to select plain expressions from.
    QSqlQuery who = run(db, QStringLiteral("SELECT CURRENT_ROLE, CURRENT_USER, (SELECT MON$OWNER FROM MON$DATABASE) "
                                           "FROM RDB$DATABASE"));
    if (!who.next())
        return false;
    const QString role = who.value(0).toString().trimmed(), user = who.value(1).toString().trimmed(),
                  owner = who.value(2).toString().trimmed();
    // The three values are copied before this, as finish() drops the row; it closes the read
    // before inTransaction() starts.
    who.finish();
    // Nothing to do when the role is already in use, and nobody but the owner is given it.
    if (role == QLatin1String(kAdminRole) || user != owner)
        return false;
    inTransaction(db, [&] {
        ddl(db, QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(kAdminRole), quotedName(user)),
            QStringLiteral("Não foi possível dar ao dono %1 o papel %2").arg(user, QLatin1String(kAdminRole)));
    });
    return true;
}

// Three steps, each committed before the next relies on it: the role, the views, then the rights
// that name both. The BASE_ tables, PARAM, INSTR and NVLSTR must be there already. After a failure
// it can be run again: what exists is skipped, and repeating a grant does no harm.
void createServerLayout(QSqlDatabase& db)
{
    // Whether the operator may see a row of company X.CDEMPRESA and branch X.CDFILIAL.
    const QString mayRead = QStringLiteral(
        "EXISTS (SELECT 1 FROM BASE_OPERADOREMPRESA O JOIN BASE_OPERADOR P ON P.CDOPERADOR = O.CDOPERADOR "
        "WHERE O.CDOPERADOR = CURRENT_USER AND O.CDEMPRESA = X.CDEMPRESA%1)");
    // IS DISTINCT FROM treats a null flag as "not 'S'", so that operator sees every branch of its
    // companies; with <> the comparison would be null and could hide the rows.
    const QString branchToo = QStringLiteral(" AND (P.FLMODUFILI IS DISTINCT FROM 'S' OR P.CDFILIAL = X.CDFILIAL)");
    // The conditions call the row X, as the CREATE VIEW below does. EMPRESA still needs arg() with
    // an empty text, or the %1 would stay in its SQL. An empty condition shows the whole table.
    const struct {
        const char* view;
        QString where;
    } views[] = {
        {"EMPRESA", mayRead.arg(QString())},
        {"FILIAL", mayRead.arg(branchToo)},
        {"CONTACORRENTE", mayRead.arg(branchToo)},
        {"FLUXOCAIXA", mayRead.arg(branchToo)},
        {"OPERADOR", QStringLiteral("X.CDOPERADOR = CURRENT_USER")},
        {"OPERADOREMPRESA", QStringLiteral("X.CDOPERADOR = CURRENT_USER")},
        {"CLASSFINANC", {}},
        {"TIPOBAIXAREC", {}},
        {"TIPOBAIXAPAG", {}},
    };
    inTransaction(db, [&] {
        if (!exists(db, QStringLiteral("SELECT 1 FROM RDB$ROLES WHERE RDB$ROLE_NAME = ?"), {QString::fromLatin1(kReadRole)}))
            ddl(db, QStringLiteral("CREATE ROLE %1").arg(QLatin1String(kReadRole)),
                QStringLiteral("Não foi possível criar o papel %1").arg(QLatin1String(kReadRole)));
    });
    for (const auto& v : views) {
        const QString view = QString::fromLatin1(v.view);
        inTransaction(db, [&] {
            // Leaves the lambda, not the function: the transaction commits with nothing in it and
            // the loop goes on. A view that exists keeps its old definition, even if its condition
            // here has changed.
            if (exists(db, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {view}))
                return;
            // The hash column stays in the table: not even its own operator reads it.
            const QString columns = view == QLatin1String("OPERADOR")
                                        ? QStringLiteral("X.CDOPERADOR, X.NMOPERADOR, X.FLMODUFILI, X.CDFILIAL, X.FLADMIN")
                                        : QStringLiteral("X.*");
            // %1 serves twice, as in CREATE VIEW FILIAL AS SELECT X.* FROM BASE_FILIAL X. Firebird
            // fixes the columns of X.* at this moment; one added to the table later does not
            // appear in the view.
            ddl(db,
                QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM BASE_%1 X%3")
                    .arg(view, columns, v.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + v.where),
                QStringLiteral("Não foi possível criar a visão %1").arg(view));
        });
    }
    inTransaction(db, [&] {
        const QString role = QString::fromLatin1(kReadRole);
        for (const auto& v : views)
            ddl(db, QStringLiteral("GRANT SELECT ON %1 TO ROLE %2").arg(QLatin1String(v.view), role),
                QStringLiteral("Não foi possível dar ao papel %1 a leitura de %2").arg(role, QLatin1String(v.view)));
        // What the InterBase texts call; they only compute.
        ddl(db, QStringLiteral("GRANT EXECUTE ON PROCEDURE PARAM TO ROLE %1").arg(role),
            QStringLiteral("Não foi possível dar ao papel %1 o procedimento PARAM").arg(role));
        for (const char* function : {"INSTR", "NVLSTR"})
            ddl(db, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO ROLE %2").arg(QLatin1String(function), role),
                QStringLiteral("Não foi possível dar ao papel %1 a função %2").arg(role, QLatin1String(function)));
    });
}

// With replacePassword false, an existing user keeps its password and just gets the role. Runs in
// the caller's transaction.
void createServerUser(QSqlDatabase& db, const QString& rawCode, const QString& password, bool replacePassword)
{
    const QString code = normalized(rawCode);
    if (!serverUserExists(db, code))
        ddl(db, QStringLiteral("CREATE USER %1 PASSWORD %2").arg(quotedName(code), literal(password)),
            QStringLiteral("O servidor não criou o usuário %1").arg(code), password);
    else if (replacePassword)
        ddl(db, QStringLiteral("ALTER USER %1 PASSWORD %2").arg(quotedName(code), literal(password)),
            QStringLiteral("O servidor não trocou a senha do usuário %1").arg(code), password);
    // Outside the branches above, so a user that was already on the server receives the role as
    // well.
    ddl(db, QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(kReadRole), quotedName(code)),
        QStringLiteral("O servidor não deu ao usuário %1 o papel %2").arg(code, QLatin1String(kReadRole)));
}

// The checks that need no database come first, so bad input costs neither a hash nor a
// transaction.
void createOperator(QSqlDatabase& db, const OperatorRecord& record, const QString& password)
{
    const QString code = normalized(record.code);
    if (const QString problem = operatorCodeProblem(code); !problem.isEmpty())
        throw Exception(problem);
    if (const QString problem = newPasswordProblem(password); !problem.isEmpty())
        throw Exception(problem);
    if (record.name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Informe o nome do operador."));
    const bool server = isServer(db);
    // The hash is made before the transaction: it takes a moment, and holds nothing meanwhile.
    const QByteArray hash = server ? QByteArray() : hashPassword(password);
    inTransaction(db, [&] {
        const QString table = storedTable(db, QStringLiteral("OPERADOR"));
        if (exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE CDOPERADOR = ?").arg(table), {code}))
            throw Exception(QStringLiteral("O operador %1 já está cadastrado.").arg(code));
        const QStringList companies = checkedCompanies(db, record.companies);
        const QString branch = record.branch.trimmed();
        if (!branch.isEmpty()) {
            QSqlQuery owner = run(db, QStringLiteral("SELECT CDEMPRESA FROM %1 WHERE CDFILIAL = ?")
                                          .arg(storedTable(db, QStringLiteral("FILIAL"))),
                                  {branch});
            if (!owner.next())
                throw Exception(QStringLiteral("A filial %1 não está cadastrada.").arg(branch));
            // The branch must lie in one of the companies: the server's views ask for both at
            // once, and a branch elsewhere would match no row. The value is trimmed to compare
            // with the trimmed codes.
            if (!companies.contains(owner.value(0).toString().trimmed()))
                throw Exception(QStringLiteral("A filial %1 não é de nenhuma das empresas do operador.").arg(branch));
        }
        // A null that still has the type text, for binding to a text column. It stands for "no
        // branch", and on a server for "no hash here".
        const QVariant noText(QMetaType::fromType<QString>());
        run(db,
            QStringLiteral("INSERT INTO %1 (CDOPERADOR, NMOPERADOR, FLMODUFILI, CDFILIAL, FLADMIN, DSSENHA) "
                           "VALUES (?, ?, ?, ?, ?, ?)")
                .arg(table),
            {code, record.name.trimmed(), branch.isEmpty() ? QStringLiteral("N") : QStringLiteral("S"),
             branch.isEmpty() ? noText : QVariant(branch), record.administrator ? QStringLiteral("S") : QStringLiteral("N"),
             server ? noText : QVariant(QString::fromLatin1(hash))});
        // The operator's row goes in first and the company rows that name it follow;
        // removeOperator() deletes in the opposite order.
        writeCompanies(db, code, companies);
        // Server users are shared by the server's databases, so one with this code may exist
        // already; "true" makes the password given here the valid one.
        if (server)
            createServerUser(db, code, password, true);
    });
}

void setOperatorCompanies(QSqlDatabase& db, const QString& rawCode, const QStringList& companies)
{
    const QString code = normalized(rawCode);
    inTransaction(db, [&] {
        requireOperator(db, code);
        const QStringList checked = checkedCompanies(db, companies);
        // A per-branch operator keeps a branch of its companies.
        QSqlQuery branch = run(db,
                               QStringLiteral("SELECT F.CDEMPRESA FROM %1 O JOIN %2 F ON F.CDFILIAL = O.CDFILIAL "
                                              "WHERE O.CDOPERADOR = ? AND O.FLMODUFILI = 'S'")
                                   .arg(storedTable(db, QStringLiteral("OPERADOR")), storedTable(db, QStringLiteral("FILIAL"))),
                               {code});
        // No row means the operator is not tied to a branch, and any list will do. One tied to a
        // branch of company 02 is refused the list 01, 03.
        if (branch.next() && !checked.contains(branch.value(0).toString().trimmed()))
            throw Exception(QStringLiteral("O operador %1 trabalha numa filial da empresa %2, que deve continuar entre as suas.")
                                .arg(code, branch.value(0).toString().trimmed()));
        writeCompanies(db, code, checked);
    });
}

void resetOperatorPassword(QSqlDatabase& db, const QString& rawCode, const QString& password)
{
    const QString code = normalized(rawCode);
    if (const QString problem = newPasswordProblem(password); !problem.isEmpty())
        throw Exception(problem);
    const bool server = isServer(db);
    // Made before the transaction, as in createOperator(), so that the slow hashing holds no lock.
    const QByteArray hash = server ? QByteArray() : hashPassword(password);
    inTransaction(db, [&] {
        requireOperator(db, code);
        // Also creates the server user when the operator has a row but no user.
        if (server)
            createServerUser(db, code, password, true);
        else
            run(db, QStringLiteral("UPDATE OPERADOR SET DSSENHA = ? WHERE CDOPERADOR = ?"), {QString::fromLatin1(hash), code});
    });
}

void removeOperator(QSqlDatabase& db, const QString& rawCode)
{
    const QString code = normalized(rawCode);
    inTransaction(db, [&] {
        requireOperator(db, code);
        run(db, QStringLiteral("DELETE FROM %1 WHERE CDOPERADOR = ?").arg(storedTable(db, QStringLiteral("OPERADOREMPRESA"))),
            {code});
        run(db, QStringLiteral("DELETE FROM %1 WHERE CDOPERADOR = ?").arg(storedTable(db, QStringLiteral("OPERADOR"))), {code});
        // The user may be gone already, and DROP USER would then fail and undo the deletions
        // above.
        if (isServer(db) && serverUserExists(db, code)) {
            // Revoked before the drop: Firebird keeps grants by name, and a later user of the same
            // name would inherit the role.
            ddl(db, QStringLiteral("REVOKE %1 FROM %2").arg(QLatin1String(kReadRole), quotedName(code)),
                QStringLiteral("O servidor não retirou do usuário %1 o papel %2").arg(code, QLatin1String(kReadRole)));
            ddl(db, QStringLiteral("DROP USER %1").arg(quotedName(code)),
                QStringLiteral("O servidor não removeu o usuário %1").arg(code));
        }
    });
}

bool checkOperatorPassword(QSqlDatabase& db, const QString& rawCode, const QString& password)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Prepared here and not through run(), because a failure at this point is taken to mean that
    // DSSENHA is missing and gets a message of its own. For files only: on a server OPERADOR is
    // the view, which leaves that column out.
    if (!query.prepare(QStringLiteral("SELECT DSSENHA FROM OPERADOR WHERE CDOPERADOR = ?")))
        throw Exception(QStringLiteral("O banco de dados não guarda as senhas dos operadores: foi criado por uma versão "
                                       "anterior do sistema. Crie-o de novo (--create-demo num arquivo novo).\n"
                                       "Mensagem do banco de dados: %1")
                            .arg(engineWords(query.lastError())));
    query.addBindValue(normalized(rawCode));
    if (!query.exec())
        throw EDatabaseError(databaseErrorText(query));
    // No row and a null both become an empty hash, which passwordMatches() turns down after the
    // same work as for a real one.
    const QByteArray hash = query.next() ? query.value(0).toString().trimmed().toLatin1() : QByteArray();
    return passwordMatches(hash, password);
}

// False for an unknown operator too. The plain name is the table on a file and the view on a
// server, where it shows an operator no row but its own.
bool isAdministrator(QSqlDatabase& db, const QString& code)
{
    QSqlQuery query = run(db, QStringLiteral("SELECT FLADMIN FROM OPERADOR WHERE CDOPERADOR = ?"), {normalized(code)});
    return query.next() && query.value(0).toString().trimmed() == QLatin1String("S");
}

void changeOwnPassword(QSqlDatabase& db, const QString& rawCode, const QString& newPassword)
{
    if (const QString problem = newPasswordProblem(newPassword); !problem.isEmpty())
        throw Exception(problem);
    // On a server the login changes its own password, which takes no administrator's rights;
    // rawCode plays no part there.
    if (isServer(db)) {
        ddl(db, QStringLiteral("ALTER CURRENT USER SET PASSWORD %1").arg(literal(newPassword)),
            QStringLiteral("O servidor não trocou a senha"), newPassword);
        return;
    }
    const QByteArray hash = hashPassword(newPassword);
    inTransaction(db, [&] {
        QSqlQuery query = run(db, QStringLiteral("UPDATE OPERADOR SET DSSENHA = ? WHERE CDOPERADOR = ?"),
                              {QString::fromLatin1(hash), normalized(rawCode)});
        // An UPDATE that finds no operator succeeds with 0 rows, so the count is what tells.
        // Throwing inside the lambda rolls the change back.
        if (query.numRowsAffected() != 1)
            throw Exception(QStringLiteral("O operador %1 não está cadastrado.").arg(normalized(rawCode)));
    });
}

} // namespace host::demo
