// The figures of the demo reports against the demo data read with SQL of the test's own: for a
// table of filters, the rows each report lists, its totals per week, class or section, its final
// balance, and the names its heading and filter lines give.

#include "report_fixture.h"

#include "host/report/definition/report_format.h"
#include "host/report/layout/report_lines.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <array>
#include <cmath>
#include <functional>
#include <map>

using namespace host;
using namespace report_tests;

namespace {

// The demo database is the one test_report_runs.cpp sets up for the whole program.

QStringList keysOf(const QString& selection) { return selection.split(u'_', Qt::SkipEmptyParts); }

// One entry of the demo data as the test reads it: amounts in cents.
struct Entry {
    // Filled column by column from FLUXOCAIXA in entries(). The checks compare the raw codes: a
    // movement of "R" is a receipt and every other value counts as a payment, and a status of "B"
    // means settled.
    int number = 0;
    // When DTBAIXA is null the text read is empty, fromString() fails to parse it and settled
    // stays an invalid QDate.
    QDate due, settled;
    // settlementType is the bare code, such as "04". The filter's keys carry a letter before it
    // ("R04", "B04"), so the two can't be compared directly.
    QString company, branch, cls, kind, status, settlementType, movement;
    // Whole cents keep the sums exact, so totals can be compared as text without a tolerance.
    qint64 cents = 0;
};

// Each check takes the rows of entries(), works out the lines a report should have, exports that
// report to CSV with the same filter and compares the two as text. Filter, database and
// environment come from the fixture, so the filter must be set before entries() is called and left
// alone until the checks are done.
class Figures : public ReportFixture {
protected:
    // Every entry of the period with the companies, branches, classes, kinds and status chosen,
    // by due date and number; the scopes read as plain key lists, the lists as IN (...).
    std::vector<Entry> entries() const
    {
        // The conditions and their values grow side by side. The placeholders are positional, so
        // each condition must append its values in the order of its question marks, starting with
        // the two dates here.
        QStringList where{QStringLiteral("DTVENCIMENTO BETWEEN ? AND ?")};
        QVariantList values{toQDate(filter.dataIni).toString(Qt::ISODate), toQDate(filter.dataFin).toString(Qt::ISODate)};
        // Adds one condition with a question mark per key. An empty key list becomes IN (NULL),
        // which matches no row, so a list with nothing chosen selects nothing rather than
        // everything.
        const auto in = [&](const char* column, const QStringList& keys) {
            QStringList marks;
            for (const QString& k : keys) {
                marks << QStringLiteral("?");
                values << k;
            }
            where << QStringLiteral("%1 IN (%2)").arg(QLatin1String(column), marks.isEmpty() ? QStringLiteral("NULL") : marks.join(u','));
        };
        // The company condition is there in both cases: "all" means the keys in fake.empresasOper,
        // not every company in the table. Branches and classes differ, as "all" there adds no
        // condition.
        in("CDEMPRESA", keysOf(filter.empresa == params::Scope::All ? fake.empresasOper : filter.textEmpresas));
        if (filter.filial == params::Scope::List)
            in("CDFILIAL", keysOf(filter.textFiliais));
        if (filter.classFinanc == params::Scope::List)
            in("CDCLASSFINA", keysOf(filter.textClassFinanc));
        // The three flags add up: E and P together select both kinds. With none of them set the
        // list is empty and no entry is selected.
        QStringList kinds;
        if (filter.empenho)
            kinds << QStringLiteral("E");
        if (filter.previsto)
            kinds << QStringLiteral("P");
        if (filter.real)
            kinds << QStringLiteral("R");
        in("TPFLUXO", kinds);
        // The filter's status is an index into this table: 0 selects "B", 1 "A" and 2 "P". A value
        // outside 0 to 2, such as -1 for no item chosen, leaves the status unrestricted.
        static const char* const statuses[] = {"B", "A", "P"};
        if (filter.status >= 0 && filter.status <= 2)
            in("STSITUACAO", {QString::fromLatin1(statuses[filter.status])});

        QSqlQuery q(dtmDBGeral().database());
        // ROUND must come before the CAST, which drops the fraction: 0.29 * 100 is
        // 28.999999999999996 in floating point and would become 28 cents. The order by due date
        // matters as well, because the callers start a new week whenever the Sunday changes and
        // carry a running balance from row to row.
        q.prepare(QStringLiteral("SELECT NRLANCAMENTO, DTVENCIMENTO, DTBAIXA, CDEMPRESA, CDFILIAL, CDCLASSFINA, TPFLUXO, "
                                 "STSITUACAO, CDTPBAIXA, TPMOVIMENTO, CAST(ROUND(VLLANCAMENTO * 100) AS INTEGER) "
                                 "FROM FLUXOCAIXA WHERE %1 ORDER BY DTVENCIMENTO, NRLANCAMENTO")
                      .arg(where.join(QStringLiteral(" AND "))));
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
        // A failed query is reported here but doesn't stop the test; next() then yields nothing
        // and the result is an empty list.
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        std::vector<Entry> out;
        while (q.next()) {
            Entry e;
            e.number = q.value(0).toInt();
            e.due = QDate::fromString(q.value(1).toString(), Qt::ISODate);
            e.settled = QDate::fromString(q.value(2).toString(), Qt::ISODate);
            e.company = q.value(3).toString();
            e.branch = q.value(4).toString();
            e.cls = q.value(5).toString();
            e.kind = q.value(6).toString();
            e.status = q.value(7).toString();
            e.settlementType = q.value(8).toString();
            e.movement = q.value(9).toString();
            e.cents = q.value(10).toLongLong();
            out.push_back(e);
        }
        return out;
    }

    // The balance the period starts from, in cents, summed over the current accounts of the chosen
    // companies and branches. Period, class, kind and status play no part in it.
    qint64 openingBalance() const
    {
        // A filter that starts from zero needs no query, whatever companies it names.
        if (filter.saldoIni == params::SaldoIni::Zero)
            return 0;
        QStringList where;
        QVariantList values;
        const auto in = [&](const char* column, const QStringList& keys) {
            QStringList marks;
            for (const QString& k : keys) {
                marks << QStringLiteral("?");
                values << k;
            }
            where << QStringLiteral("%1 IN (%2)").arg(QLatin1String(column), marks.isEmpty() ? QStringLiteral("NULL") : marks.join(u','));
        };
        in("CDEMPRESA", keysOf(filter.empresa == params::Scope::All ? fake.empresasOper : filter.textEmpresas));
        if (filter.filial == params::Scope::List)
            in("CDFILIAL", keysOf(filter.textFiliais));
        // TotCCor sums the balances alone; the remaining choice adds each account's credit limit.
        const QString amount = filter.saldoIni == params::SaldoIni::TotCCor ? QStringLiteral("VLSALDO")
                                                                             : QStringLiteral("VLSALDO + VLLIMITE");
        QSqlQuery q(dtmDBGeral().database());
        // Each account is rounded to cents before the sum. SUM over no accounts is null, which
        // COALESCE turns into 0, so a filter that matches no account opens at zero.
        q.prepare(QStringLiteral("SELECT COALESCE(SUM(CAST(ROUND((%1) * 100) AS INTEGER)), 0) FROM CONTACORRENTE WHERE %2")
                      .arg(amount, where.join(QStringLiteral(" AND "))));
        for (qsizetype i = 0; i < values.size(); ++i)
            q.bindValue(int(i), values[i]);
        // Both steps belong in the check: value() can be read only once next() has moved to the
        // single row of the sum.
        EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toLongLong();
    }

    // "01 - Nome" of each key chosen (the key less its prefix), by code.
    static QStringList named(const char* table, const char* code, const char* name, const QStringList& keys,
                             const QString& prefix = {})
    {
        // Reads the whole table and keeps the rows whose code is among the keys. The result
        // therefore follows the order of the codes and not that of the selection, and a key
        // without a row drops out. With the prefix "R", code "01" is looked up as "R01".
        QSqlQuery q(dtmDBGeral().database());
        q.exec(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(QLatin1String(code), QLatin1String(name), QLatin1String(table)));
        QStringList found;
        while (q.next())
            if (keys.contains(prefix + q.value(0).toString()))
                found << q.value(0).toString() + QStringLiteral(" - ") + q.value(1).toString();
        return found;
    }
    // The first five, then "e mais n".
    static QString listed(const QStringList& found, const char* none)
    {
        // The text for an empty list depends on the grammar of the line it goes into ("nenhuma",
        // "nenhum"), so the caller passes it.
        if (found.isEmpty())
            return QString::fromUtf8(none);
        // Seven names give the first five and " e mais 2"; with exactly five, more is 0 and
        // nothing is added.
        const qsizetype more = found.size() - 5;
        return QStringList(found.mid(0, 5)).join(QStringLiteral(", ")) +
               (more > 0 ? QStringLiteral(" e mais %1").arg(more) : QString());
    }
    static QString names(const char* table, const char* code, const char* name, const QStringList& keys, const char* none,
                         const QString& prefix = {})
    {
        return listed(named(table, code, name, keys, prefix), none);
    }

    QString expectedHeading() const
    {
        // The same choice of keys as in entries(), so the heading names the companies whose rows
        // are counted.
        const QStringList keys = keysOf(filter.empresa == params::Scope::All ? fake.empresasOper : filter.textEmpresas);
        const QStringList found = named("EMPRESA", "CDEMPRESA", "NMEMPRESA", keys);
        if (found.isEmpty())
            return QStringLiteral("Nenhuma empresa");
        // Singular or plural follows the names found in the table, not the number of keys in the
        // filter. The empty case has returned above, so the second argument of listed() is not
        // used here.
        return (found.size() > 1 ? QStringLiteral("Empresas: ") : QStringLiteral("Empresa: ")) + listed(found, "");
    }

    QString expectedScopes() const
    {
        // Unlike companies, a scope of all branches or classes is printed as one word and not as a
        // list of names.
        const QString branches = filter.filial == params::Scope::All
                                     ? QStringLiteral("todas")
                                     : names("FILIAL", "CDFILIAL", "NMFILIAL", keysOf(filter.textFiliais), "nenhuma");
        const QString classes = filter.classFinanc == params::Scope::All
                                    ? QStringLiteral("todas")
                                    : names("CLASSFINANC", "CDCLASSFINA", "DSCLASSFINA", keysOf(filter.textClassFinanc), "nenhuma");
        return QStringLiteral("Filiais: %1; Classificações: %2").arg(branches, classes);
    }

    // Exports the report with the current filter and returns its lines. The byte order mark is
    // removed so that it doesn't stick to the first line, and empty lines at the end are dropped.
    // Empty lines in between stay, because the checks find the heading and filter lines by
    // position.
    QStringList csv(const char* report)
    {
        const QString file = outFile(QStringLiteral("figuras.csv"));
        exportReport(entry(report), rpdd, env, ExportFormat::Csv, file);
        QString text = QString::fromUtf8(readAll(file));
        text.remove(QChar(0xFEFF));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The lines after the column captions, and those before them.
    static QStringList body(const QStringList& lines, const QString& captionsStart)
    {
        // The captions are found by the start of their line, so the number of lines above them may
        // differ from report to report.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(captionsStart))
                return lines.mid(i + 1);
        // ADD_FAILURE() records the failure and goes on. The empty list returned then fails the
        // caller's comparison too, as the expected lines end with at least a total.
        ADD_FAILURE() << "sem os títulos das colunas";
        return {};
    }
    // The line of branches and classes contains a semicolon, which is also the separator of the
    // cells, so it arrives in quotes. This takes off the outer pair and turns doubled quotes back
    // into single ones.
    static QString unquoted(QString line)
    {
        if (line.startsWith(u'"') && line.endsWith(u'"'))
            line = line.mid(1, line.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return line;
    }

    static QString cents(qint64 c) { return formatScaled(c, 2, false); }
    static QString date(QDate d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

    // Rebuilds the report line by line from the rows. It relies on their order by due date, since
    // a week is closed as soon as an entry of another week turns up.
    void checkMain(const std::vector<Entry>& rows, const QString& what)
    {
        const QStringList lines = csv(kMain);
        // lines[1] below needs this guard. A failed ASSERT leaves this function but not the test,
        // so the checks of the other reports still run.
        ASSERT_GE(lines.size(), 3) << what.toStdString();
        EXPECT_EQ(lines[1], expectedHeading()) << what.toStdString();
        EXPECT_EQ(unquoted(lines.value(3)), expectedScopes()) << what.toStdString();

        // The report: every row of the period, grouped by week (Sunday to Saturday).
        const QDate ini = toQDate(filter.dataIni), fin = toQDate(filter.dataFin);
        const qint64 opening = openingBalance();
        QStringList expected;
        // balance runs on through the whole report, in and out add up over the period, and weekIn
        // and weekOut start again with each week.
        qint64 balance = opening, in = 0, out = 0, weekIn = 0, weekOut = 0;
        QDate week;
        // Captures by reference, so it must run before week and the weekly sums are reset. The
        // balance it prints is the one after the week's last entry. Seven empty cells stand
        // between the label and the four amounts, which makes 12 cells in all.
        const auto closeWeek = [&] {
            expected << QStringLiteral("Total da semana de %1;;;;;;;;%2;%3;%4;%5")
                            .arg(date(week), cents(weekIn), cents(weekOut), cents(weekIn - weekOut), cents(balance));
        };
        for (const Entry& e : rows) {
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday, and the remainder by 7 turns
            // Sunday into 0. Monday 02/03/2026 goes back one day to 01/03, while a Sunday stays
            // where it is.
            const QDate sunday = e.due.addDays(-(e.due.dayOfWeek() % 7));
            // week is invalid before the first entry, so the first one opens a week without
            // closing another. Weeks without entries get neither heading nor total.
            if (sunday != week) {
                if (week.isValid())
                    closeWeek();
                week = sunday;
                weekIn = weekOut = 0;
                const QDate saturday = sunday.addDays(6);
                QString heading = QStringLiteral("Semana de %1 a %2").arg(date(sunday), date(saturday));
                // A week that sticks out of the period also names the part inside it. For the
                // single day 02/03/2026 the heading is "Semana de 01/03/2026 a 07/03/2026 (no
                // período: 02/03 a 02/03)".
                if (sunday < ini || saturday > fin)
                    heading += QStringLiteral(" (no período: %1 a %2)")
                                   .arg(std::max(sunday, ini).toString(QStringLiteral("dd/MM")),
                                        std::min(saturday, fin).toString(QStringLiteral("dd/MM")));
                expected << heading;
            }
            const bool receipt = e.movement == u"R";
            (receipt ? weekIn : weekOut) += e.cents;
            (receipt ? in : out) += e.cents;
            balance += receipt ? e.cents : -e.cents;
            expected << QStringLiteral("%1;%2;%3;%4").arg(date(e.due)).arg(e.number).arg(e.company, e.branch);
        }
        // The last week has no following entry to close it. With no rows at all, week is still
        // invalid and the text for an empty report takes the place of the weeks.
        if (week.isValid())
            closeWeek();
        else
            expected << noRowsText();
        // The period's total comes even without rows, with zero flows and the opening balance
        // unchanged. The balance equals opening + in - out.
        expected << QStringLiteral("Total do período;;;;;;;;%1;%2;%3;%4").arg(cents(in), cents(out), cents(in - out), cents(balance));
        expected << QStringLiteral("Saldo final: %1").arg(formatMoney(balance));

        QStringList got;
        // Entry rows and totals both have 12 cells, so the first cell tells them apart. Rows are
        // cut to the four cells the expected lines hold; headings, totals and the final balance
        // are compared in full.
        for (const QString& l : body(lines, QStringLiteral("Vencimento;"))) {
            const QStringList cells = l.split(u';');
            // A row by its date, number, company and branch; a total whole.
            got << (cells.size() == 12 && !cells[0].startsWith(QStringLiteral("Total")) ? cells.mid(0, 4).join(u';') : l);
        }
        // Joined into one string, so that a failure shows the differing lines together and a
        // missing or extra line counts as well.
        EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << what.toStdString();
        // The opening balance is looked for among all the lines, as its position is not part of
        // what is checked here.
        EXPECT_TRUE(lines.contains(QStringLiteral("Saldo inicial (%1): %2")
                                       .arg(filter.saldoIni == params::SaldoIni::Zero      ? QStringLiteral("zero")
                                            : filter.saldoIni == params::SaldoIni::TotCCor ? QStringLiteral("saldo atual das contas correntes")
                                                                                           : QStringLiteral("saldo atual das contas correntes + limite de crédito"),
                                            formatMoney(opening))))
            << what.toStdString();
    }

    // Groups the rows by class and compares the count, receipts, payments and difference of each
    // class, then the grand total, the heading and the filter lines.
    void checkZelquora(const std::vector<Entry>& rows, const QString& what)
    {
        // A settlement-type list keeps the receipts and payments settled with a type picked.
        const QStringList types = keysOf(filter.textTpBaixa);
        // The map keeps its keys sorted, so the classes come out by code, the order expected of
        // the report.
        std::map<QString, std::array<qint64, 3>> byClass; // count, receipts, payments
        for (const Entry& e : rows) {
            const bool receipt = e.movement == u"R";
            // The letter comes from the entry's movement: a receipt settled with type 04 is looked
            // up as "R04", a payment with type 02 as "B02". An entry without a settlement type is
            // left out as soon as a list is in force, even when its status is among those chosen.
            if (filter.tpBaixa == params::Scope::List &&
                (e.settlementType.isEmpty() || !types.contains((receipt ? u'R' : u'B') + e.settlementType)))
                continue;
            auto& c = byClass[e.cls];
            c[0] += 1;
            c[receipt ? 1 : 2] += e.cents;
        }
        QStringList expected;
        std::array<qint64, 3> total{};
        QSqlQuery q(dtmDBGeral().database());
        for (const auto& [cls, c] : byClass) {
            q.exec(QStringLiteral("SELECT DSCLASSFINA FROM CLASSFINANC WHERE CDCLASSFINA = '%1'").arg(cls));
            q.next();
            expected << QStringLiteral("%1;%2;%3;%4;%5;%6")
                            .arg(cls, q.value(0).toString())
                            .arg(c[0])
                            .arg(cents(c[1]), cents(c[2]), cents(c[1] - c[2]));
            for (int i = 0; i < 3; ++i)
                total[std::size_t(i)] += c[std::size_t(i)];
        }
        // The empty text is followed by a grand total of zeros, so both lines are expected.
        if (byClass.empty())
            expected << noRowsText();
        expected << QStringLiteral("Total geral;;%1;%2;%3;%4").arg(total[0]).arg(cents(total[1]), cents(total[2]), cents(total[1] - total[2]));
        const QStringList lines = csv(kZelquora);
        EXPECT_EQ(body(lines, QStringLiteral("Código;")).join(u'\n').toStdString(), expected.join(u'\n').toStdString())
            << what.toStdString();
        EXPECT_EQ(lines.value(1), expectedHeading()) << what.toStdString();
        EXPECT_EQ(unquoted(lines.value(3)), expectedScopes()) << what.toStdString();
        // One key list serves both halves of the line, told apart by the prefix. A list of receipt
        // types alone leaves the payments at "nenhum".
        const QString typesLine =
            filter.tpBaixa == params::Scope::All
                ? QStringLiteral("Tipos de baixa: todos")
                : QStringLiteral("Tipos de baixa: recebimentos %1; pagamentos %2")
                      .arg(names("TIPOBAIXAREC", "CDTPBAIXAREC", "NMTPBAIXAREC", types, "nenhum", QStringLiteral("R")),
                           names("TIPOBAIXAPAG", "CDTPBAIXAPAG", "NMTPBAIXAPAG", types, "nenhum", QStringLiteral("B")));
        EXPECT_EQ(unquoted(lines.value(4)), typesLine) << what.toStdString();
        // The note of what a list leaves out stands beside the list, and only there.
        EXPECT_EQ(lines.value(5).startsWith(QStringLiteral("Com tipos de baixa escolhidos")), filter.tpBaixa == params::Scope::List)
            << what.toStdString();
    }

    // Groups the rows by section, company and branch, with a total per section and three closing
    // lines. The settlement dates narrow the settled entries further; entries() itself doesn't
    // look at them.
    void checkMirvantel(const std::vector<Entry>& rows, const QString& what)
    {
        // A date of 0 means that no bound was given. It becomes an invalid QDate, and each bound
        // is then tested on its own, so a range may be open at either end.
        const QDate from = filter.dataBaixaIni > 0 ? toQDate(filter.dataBaixaIni) : QDate();
        const QDate to = filter.dataBaixaFin > 0 ? toQDate(filter.dataBaixaFin) : QDate();
        // Index 0 stands for no section yet; the other four are in the order in which the report
        // lists them.
        static const char* const sections[] = {"", "A pagar", "Pagos", "A receber", "Recebidos"};
        // The tuple sorts by section, then company, then branch, which is the order of the lines.
        // The two numbers are the count and the cents.
        std::map<std::tuple<int, QString, QString>, std::array<qint64, 2>> groups;
        qint64 receipts = 0, payments = 0;
        for (const Entry& e : rows) {
            const bool settled = e.status == u"B";
            // Settled entries count only when settled within the settlement dates given.
            if (settled && ((from.isValid() && e.settled < from) || (to.isValid() && e.settled > to)))
                continue;
            const bool receipt = e.movement == u"R";
            // Movement and status together pick the section: an open payment goes to 1, a settled
            // one to 2, an open receipt to 3 and a settled one to 4.
            const int section = receipt ? (settled ? 4 : 3) : (settled ? 2 : 1);
            auto& g = groups[{section, e.company, e.branch}];
            g[0] += 1;
            g[1] += e.cents;
            (receipt ? receipts : payments) += e.cents;
        }
        QStringList expected;
        int section = 0;
        std::array<qint64, 2> sectionTotal{};
        // Does nothing while section is 0, so no total precedes the first heading. It must run
        // before section and sectionTotal change, as it reads both.
        const auto close = [&] {
            if (section)
                expected << QStringLiteral("Total %1;;;;%2;%3").arg(QLatin1String(sections[section])).arg(sectionTotal[0]).arg(cents(sectionTotal[1]));
        };
        QSqlQuery q(dtmDBGeral().database());
        for (const auto& [key, g] : groups) {
            const auto& [s, company, branch] = key;
            if (s != section) {
                close();
                section = s;
                sectionTotal = {};
                expected << QString::fromUtf8(sections[s]);
            }
            // The two tables aren't joined to each other. Each is narrowed to one code, which
            // leaves a single row holding both names.
            q.exec(QStringLiteral("SELECT E.NMEMPRESA, F.NMFILIAL FROM EMPRESA E, FILIAL F WHERE E.CDEMPRESA = '%1' AND "
                                  "F.CDFILIAL = '%2'")
                       .arg(company, branch));
            q.next();
            expected << QStringLiteral("%1;%2;%3;%4;%5;%6")
                            .arg(company, q.value(0).toString(), branch, q.value(1).toString())
                            .arg(g[0])
                            .arg(cents(g[1]));
            sectionTotal[0] += g[0];
            sectionTotal[1] += g[1];
        }
        // Closes the last section, which no later group closes. Without groups it adds nothing.
        close();
        if (groups.empty())
            expected << noRowsText();
        expected << QStringLiteral("A receber e recebidos: %1").arg(formatMoney(receipts))
                 << QStringLiteral("A pagar e pagos: %1").arg(formatMoney(payments))
                 << QStringLiteral("Diferença (receber - pagar): %1").arg(formatMoney(receipts - payments));
        const QStringList lines = csv(kMirvantel);
        EXPECT_EQ(body(lines, QStringLiteral("Emp.;")).join(u'\n').toStdString(), expected.join(u'\n').toStdString())
            << what.toStdString();
        EXPECT_EQ(lines.value(1), expectedHeading()) << what.toStdString();
        EXPECT_EQ(unquoted(lines.value(3)), expectedScopes()) << what.toStdString();
        // Both bounds, the first alone, the last alone or neither: each case has its own wording,
        // and the order of the tests matters because the first one needs both dates.
        const QString range = from.isValid() && to.isValid() ? QStringLiteral("Baixa: %1 a %2").arg(date(from), date(to))
                              : from.isValid()               ? QStringLiteral("Baixa: a partir de %1").arg(date(from))
                              : to.isValid()                 ? QStringLiteral("Baixa: até %1").arg(date(to))
                                                             : QStringLiteral("Baixa: qualquer data");
        EXPECT_EQ(lines.value(4), range) << what.toStdString();
        // The note about settled entries left out is expected as soon as one bound is given, and
        // must be missing when there is none.
        EXPECT_EQ(lines.value(5).contains(QStringLiteral("baixados com a baixa fora dessas datas ficam fora")),
                  from.isValid() || to.isValid())
            << what.toStdString();
    }
};

// A row of the table: the text shown when a check fails, and a function that changes the filter. A
// plain function pointer is enough because the lambdas capture nothing.
struct Combination {
    const char* what;
    void (*set)(params::FilterState&);
};

// GoogleTest finds this by its name and prints the description of a parameter instead of its raw
// bytes.
void PrintTo(const Combination& c, std::ostream* os) { *os << c.what; }

TDateTime day(int y, int m, int d) { return fromQDate(QDate(y, m, d)); }

// Each entry sets just the fields that matter to it; the others keep the value the fixture gave
// them. Key lists are written with underscores around the keys, so "_02_04_" gives "02" and "04".
const Combination kCombinations[] = {
    {"um dia, o filtro inicial", [](params::FilterState& f) { f.dataIni = f.dataFin = day(2026, 3, 2); }},
    {"dezembro inteiro, semanas cortadas nas duas pontas",
     [](params::FilterState& f) {
         // 01/12/2026 is a Tuesday and 31/12 a Thursday, so the first week reaches back to 29/11
         // and the last one on to 02/01/2027. Both headings need the part within the period.
         f.dataIni = day(2026, 12, 1);
         f.dataFin = day(2026, 12, 31);
         f.previsto = f.real = true;
     }},
    {"dezembro, só o real baixado",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 12, 1);
         f.dataFin = day(2026, 12, 31);
         f.empenho = false;
         f.real = true;
         f.status = 0;
     }},
    {"de quarta a sexta de uma semana",
     [](params::FilterState& f) {
         // Wednesday to Friday: the one week, 07/06 to 13/06, is cut on both sides at once.
         f.dataIni = day(2026, 6, 10);
         f.dataFin = day(2026, 6, 12);
         f.previsto = true;
     }},
    {"semanas inteiras, de domingo a sábado",
     [](params::FilterState& f) {
         // Starts on a Sunday and ends on a Saturday, so no heading may carry the note of a cut
         // week.
         f.dataIni = day(2026, 3, 1);
         f.dataFin = day(2026, 3, 14);
         f.real = true;
     }},
    {"de um sábado a um domingo",
     [](params::FilterState& f) {
         // Nine days that touch three weeks: the first has just its Saturday in the period and the
         // last just its Sunday.
         f.dataIni = day(2026, 4, 4);
         f.dataFin = day(2026, 4, 12);
         f.previsto = f.real = true;
     }},
    {"empresas 02 e 04",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 12, 1);
         f.dataFin = day(2026, 12, 31);
         f.empresa = params::Scope::List;
         f.textEmpresas = QStringLiteral("_02_04_");
         f.empenho = false;
         f.previsto = f.real = true;
     }},
    {"uma empresa, em aberto, saldo das contas",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 5, 1);
         f.dataFin = day(2026, 5, 31);
         f.empresa = params::Scope::List;
         f.textEmpresas = QStringLiteral("_03_");
         f.status = 1;
         f.real = true;
         f.saldoIni = params::SaldoIni::TotCCor;
     }},
    {"duas filiais, saldo com limite",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 2, 1);
         f.dataFin = day(2026, 2, 28);
         f.filial = params::Scope::List;
         f.textFiliais = QStringLiteral("_0101_0302_");
         f.previsto = f.real = true;
         f.saldoIni = params::SaldoIni::TotCCorLimit;
     }},
    {"sete classificações",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 7, 1);
         f.dataFin = day(2026, 8, 31);
         f.classFinanc = params::Scope::List;
         // Seven keys go past the limit of five names, so the filter line ends in " e mais 2" if
         // the table has them all.
         f.textClassFinanc = QStringLiteral("_101001_101002_201001_202001_203001_204001_205001_");
         f.previsto = f.real = true;
     }},
    {"uma classificação de uma empresa",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 1, 1);
         f.dataFin = day(2026, 6, 30);
         f.empresa = params::Scope::List;
         f.textEmpresas = QStringLiteral("_01_");
         f.classFinanc = params::Scope::List;
         f.textClassFinanc = QStringLiteral("_201001_");
         f.real = true;
     }},
    {"planejadas, todos os fluxos",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 9, 1);
         f.dataFin = day(2026, 9, 30);
         f.previsto = f.real = true;
         f.status = 2;
     }},
    {"situação sem item escolhido",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 10, 5);
         f.dataFin = day(2026, 10, 20);
         // No status condition is added, so entries of every status are read.
         f.status = -1;
     }},
    {"só o previsto",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 11, 1);
         f.dataFin = day(2026, 11, 30);
         f.empenho = false;
         f.previsto = true;
     }},
    {"datas de baixa de 05 a 20/12",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 12, 1);
         f.dataFin = day(2026, 12, 31);
         // The settlement dates change the groups of checkMirvantel() alone; the other two checks
         // keep the settled entries outside them.
         f.dataBaixaIni = day(2026, 12, 5);
         f.dataBaixaFin = day(2026, 12, 20);
         f.previsto = f.real = true;
     }},
    {"baixa a partir de uma data",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 4, 1);
         f.dataFin = day(2026, 4, 30);
         f.dataBaixaIni = day(2026, 4, 15);
         f.real = true;
     }},
    {"baixa até uma data",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 4, 1);
         f.dataFin = day(2026, 4, 30);
         f.dataBaixaFin = day(2026, 4, 10);
         f.previsto = true;
     }},
    {"três tipos de baixa",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 1, 1);
         f.dataFin = day(2026, 3, 31);
         f.tpBaixa = params::Scope::List;
         f.textTpBaixa = QStringLiteral("_R04_B02_R01_");
         f.real = true;
     }},
    {"tipos de baixa só de recebimento",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 8, 1);
         f.dataFin = day(2026, 8, 31);
         f.tpBaixa = params::Scope::List;
         f.textTpBaixa = QStringLiteral("_R01_R03_R05_R06_R07_R08_");
         f.previsto = f.real = true;
     }},
    {"tipos de baixa com lançamentos em aberto",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 3, 1);
         f.dataFin = day(2026, 3, 31);
         f.tpBaixa = params::Scope::List;
         // The types are payment types and the status asks for "A", so entries without a
         // settlement type, which the list leaves out, meet the list here.
         f.textTpBaixa = QStringLiteral("_B01_B09_");
         f.status = 1;
         f.real = true;
     }},
    {"o ano inteiro com limite de crédito",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 1, 1);
         f.dataFin = day(2026, 12, 31);
         f.previsto = f.real = true;
         f.saldoIni = params::SaldoIni::TotCCorLimit;
     }},
    {"na virada do ano",
     [](params::FilterState& f) {
         // A single week across two years, 27/12/2026 to 02/01/2027. The period starts on the
         // Monday, so the heading ends in "(no período: 28/12 a 02/01)".
         f.dataIni = day(2026, 12, 28);
         f.dataFin = day(2027, 1, 2);
         f.real = true;
     }},
    {"filial de outra empresa",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 6, 1);
         f.dataFin = day(2026, 6, 30);
         f.empresa = params::Scope::List;
         f.textEmpresas = QStringLiteral("_01_");
         f.filial = params::Scope::List;
         // Company and branch conditions apply together: an entry must be of company 01 and of
         // branch 0201. When none is, the reports show their empty text, and the opening balance
         // of no accounts is 0.
         f.textFiliais = QStringLiteral("_0201_");
         f.saldoIni = params::SaldoIni::TotCCor;
     }},
    {"todas as listas juntas",
     [](params::FilterState& f) {
         f.dataIni = day(2026, 11, 11);
         f.dataFin = day(2026, 12, 9);
         f.empresa = params::Scope::List;
         f.textEmpresas = QStringLiteral("_01_02_");
         f.filial = params::Scope::List;
         f.textFiliais = QStringLiteral("_0101_0102_0201_");
         f.classFinanc = params::Scope::List;
         f.textClassFinanc = QStringLiteral("_101001_101003_201001_202001_204002_205001_");
         f.tpBaixa = params::Scope::List;
         f.textTpBaixa = QStringLiteral("_R01_R04_B02_B04_");
         f.dataBaixaIni = day(2026, 11, 20);
         f.dataBaixaFin = day(2026, 12, 5);
         f.status = 0;
         f.previsto = f.real = true;
         f.saldoIni = params::SaldoIni::TotCCor;
     }},
};

// Joins the helpers and checks of Figures with one row of the table as parameter; GoogleTest
// builds a new fixture for each row, so no filter carries over to the next.
class FilterCombinations : public Figures, public ::testing::WithParamInterface<Combination> {};

TEST_P(FilterCombinations, GiveTheFiguresThatTheDataHold)
{
    // Must come first, since entries(), the expected texts and the exports all read the same
    // filter.
    GetParam().set(filter);
    // Read once for the three reports. The checks on settlement types and dates leave rows out on
    // their own and don't change this list.
    const std::vector<Entry> rows = entries();
    const QString what = QString::fromUtf8(GetParam().what);
    checkMain(rows, what);
    checkZelquora(rows, what);
    checkMirvantel(rows, what);
}

// GoogleTest allows letters, digits and underscores in these names, which rules out the
// descriptions with their spaces and accents. The position counted from 1 is used instead.
INSTANTIATE_TEST_SUITE_P(Table, FilterCombinations, ::testing::ValuesIn(kCombinations),
                         [](const auto& info) { return std::to_string(info.index + 1); });

} // namespace

namespace {

// ---------------------------------------------------------------- the workbook's chart

// A series of a workbook's chart as its part has it: the group it is drawn in ("barChart",
// "lineChart"), the cells it reads, the axes of its group.
struct SheetSeries {
    // group is the name of the element around the series; name, cat and val are cell references
    // such as 'Gráfico'!$B$1, not the values in those cells.
    QString group, name, cat, val;
    QStringList axes;
};
struct SheetChart {
    std::vector<SheetSeries> series;
    std::map<QString, QString> valueAxisAt; // id of a value axis: "l" or "r"
};

// Walks the XML once and keeps the names of the open elements in path, so that an element's
// meaning can be told from those around it. Series are appended as they come, and later elements
// complete the last one.
SheetChart readChart(const QByteArray& xml)
{
    SheetChart chart;
    QXmlStreamReader r(xml);
    QStringList path;
    // Index of the first series of the group being read. The axis ids follow the series within a
    // group, so each id is added to the series from here on and not to those of an earlier group.
    std::size_t groupStart = 0;
    // Id of the value axis being read; it comes before the axis position, which is stored under
    // it.
    QString axis;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement())
            path.removeLast();
        if (!r.isStartElement())
            continue;
        // Taken before the element's own name is pushed. For the root, value() with index -1 gives
        // an empty string instead of failing.
        const QString name = r.name().toString(), parent = path.value(path.size() - 1);
        const QString val = r.attributes().value(QStringLiteral("val")).toString();
        path << name;
        if (name == u"barChart" || name == u"lineChart")
            groupStart = chart.series.size();
        else if (name == u"ser")
            chart.series.push_back({parent, {}, {}, {}, {}});
        else if (name == u"axId" && (parent == u"barChart" || parent == u"lineChart"))
            for (std::size_t k = groupStart; k < chart.series.size(); ++k)
                chart.series[k].axes << val;
        else if (name == u"axId" && parent == u"valAx")
            axis = val;
        else if (name == u"axPos" && parent == u"valAx")
            chart.valueAxisAt[axis] = val;
        else if (name == u"f" && !chart.series.empty()) {
            // For ser > tx > strRef > f, the third name from the end is "tx"; under cat or val it
            // is that name. This tells which of the three references the formula is.
            const QString source = path.value(path.size() - 3);
            const QString f = r.readElementText();
            // readElementText() has already read past the end of the element, so the loop won't
            // see that end and the name must be taken off here. Otherwise path would stay one
            // level too deep.
            path.removeLast();
            SheetSeries& s = chart.series.back();
            (source == u"tx" ? s.name : source == u"cat" ? s.cat : s.val) = f;
        }
    }
    // atEnd() is also true after a parse error, so a broken part ends the loop and is reported
    // here.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return chart;
}

QString chartRange(const char* column, int rows)
{
    // Row 1 holds the captions and the data start at row 2, so 5 rows in column A end at row 6:
    // $A$2:$A$6.
    return QStringLiteral("'Gráfico'!$%1$2:$%1$%2").arg(QLatin1String(column)).arg(rows + 1);
}

// A cell's number as cents, or a date's serial day as is.
qint64 cellCents(const std::map<QString, QString>& cells, const QString& ref)
{
    const auto it = cells.find(ref);
    // A missing cell gives a number that no expected amount should reach, so it shows up as a
    // difference and isn't taken for a zero.
    return it == cells.end() ? -999999999 : qint64(std::llround(it->second.toDouble() * 100));
}
// Spreadsheets count days from 30/12/1899, which makes 01/03/2026 the number 46082.
qint64 serial(QDate d) { return QDate(1899, 12, 30).daysTo(d); }

// Adds the export to a workbook to the helpers of Figures, so the charts are checked against the
// same entries() and openingBalance() as the CSV reports.
class WorkbookCharts : public Figures {
protected:
    QByteArray workbook(const char* report)
    {
        const QString file = outFile(QStringLiteral("grafico.xlsx"));
        exportReport(entry(report), rpdd, env, ExportFormat::Xlsx, file);
        return readAll(file);
    }
};

// The chart of the rows: inflows and outflows per week as bars on the left axis, the balance at
// the end of each week as a line on an axis of its own on the right, read from the cells of the
// chart's sheet, which hold what the data hold.
TEST_F(WorkbookCharts, TheRowsChartHoldsEachWeeksFlowsAndTheBalance)
{
    // Each pass starts again from this copy; otherwise the fields set by the first filter would
    // leak into the second.
    const params::FilterState initial = filter;
    const std::function<void(params::FilterState&)> filters[] = {
        [](params::FilterState& f) { goldenFilter(kMain, f); },
        [](params::FilterState& f) {
            f.dataIni = day(2026, 1, 1);
            f.dataFin = day(2026, 12, 31);
            f.previsto = f.real = true;
            f.saldoIni = params::SaldoIni::TotCCorLimit;
        }};
    for (const auto& set : filters) {
        filter = initial;
        set(filter);
        // balance is the running balance after the week's last entry, not the week's own
        // difference.
        struct Week {
            QDate sunday;
            qint64 in = 0, out = 0, balance = 0;
        };
        std::vector<Week> weeks;
        qint64 balance = openingBalance();
        for (const Entry& e : entries()) {
            const QDate sunday = e.due.addDays(-(e.due.dayOfWeek() % 7));
            // Comparing with the last week is enough because the entries come by due date. A week
            // without entries gets no item, and so no row is expected for it in the sheet.
            if (weeks.empty() || weeks.back().sunday != sunday)
                weeks.push_back({sunday});
            const bool receipt = e.movement == u"R";
            (receipt ? weeks.back().in : weeks.back().out) += e.cents;
            balance += receipt ? e.cents : -e.cents;
            weeks.back().balance = balance;
        }
        const int n = int(weeks.size());
        const std::string what = date(toQDate(filter.dataIni)).toStdString();
        // The last expected balance is not enough to check a line; at least two weeks are needed
        // for the chart to show a course over time.
        ASSERT_GE(n, 2) << what;

        const QByteArray zip = workbook(kMain);
        const QString book = QString::fromUtf8(zipPart(zip, "xl/workbook.xml"));
        EXPECT_LT(book.indexOf(QStringLiteral("<sheet name=\"Relatório\"")), book.indexOf(QStringLiteral("<sheet name=\"Gráfico\"")));
        EXPECT_TRUE(zipPart(zip, "xl/worksheets/_rels/sheet2.xml.rels").contains("drawing1.xml")) << what;

        const QByteArray chartPart = zipPart(zip, "xl/charts/chart1.xml");
        const SheetChart chart = readChart(chartPart);
        ASSERT_EQ(chart.series.size(), 3u) << what;
        // Each week's label stays on one line under the axis: level for a few weeks, slanted
        // for the year's, which level would not fit.
        const QString rotation = QRegularExpression(QStringLiteral("<c:catAx>(?:(?!</c:catAx>).)*<a:bodyPr rot=\"(-?\\d+)\""))
                                     .match(QString::fromUtf8(chartPart))
                                     .captured(1);
        // DrawingML gives angles in 60000ths of a degree, so -2700000 is a slant of 45 degrees.
        // The limit is on the number of weeks with entries: 20 are still level, 21 are slanted.
        EXPECT_EQ(rotation, n > 20 ? "-2700000" : "0") << what;
        const char* const columns[] = {"B", "C", "D"};
        // The three series share the weeks in column A. Each has its own column of values and
        // takes its name from the caption in row 1 of that column.
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(chart.series[j].cat, chartRange("A", n)) << what;
            EXPECT_EQ(chart.series[j].val, chartRange(columns[j], n)) << what;
            EXPECT_EQ(chart.series[j].name, QStringLiteral("'Gráfico'!$%1$1").arg(QLatin1String(columns[j]))) << what;
        }
        EXPECT_EQ(chart.series[0].group, "barChart");
        EXPECT_EQ(chart.series[1].group, "barChart");
        EXPECT_EQ(chart.series[2].group, "lineChart");
        ASSERT_EQ(chart.series[0].axes.size(), 2);
        ASSERT_EQ(chart.series[2].axes.size(), 2);
        // The bars and the line must not share their pair of axes, or the balance would be drawn
        // to the scale of the weekly flows.
        EXPECT_NE(chart.series[2].axes, chart.series[0].axes);
        // A group lists its category axis first and its value axis second, so index 1 is the one
        // with a side to check.
        EXPECT_EQ(chart.valueAxisAt.at(chart.series[0].axes[1]), "l");
        EXPECT_EQ(chart.valueAxisAt.at(chart.series[2].axes[1]), "r");

        const auto cells = sheetCells(zip, "xl/worksheets/sheet2.xml");
        EXPECT_EQ(cells.at(QStringLiteral("A1")), "Semana");
        EXPECT_EQ(cells.at(QStringLiteral("B1")), "Entradas");
        EXPECT_EQ(cells.at(QStringLiteral("C1")), "Saídas");
        EXPECT_EQ(cells.at(QStringLiteral("D1")), "Saldo");
        QStringList expected, got;
        for (int i = 0; i < n; ++i) {
            const Week& w = weeks[std::size_t(i)];
            // The week is its Sunday's serial day and the amounts are cents, the units the cells
            // are converted to below.
            expected << QStringLiteral("%1 %2 %3 %4").arg(serial(w.sunday)).arg(w.in).arg(w.out).arg(w.balance);
            const QString row = QString::number(i + 2);
            // Tests for the cell first because at() throws on a missing key; an empty text then
            // shows up in the comparison.
            got << QStringLiteral("%1 %2 %3 %4")
                       .arg(cells.count(u'A' + row) ? cells.at(u'A' + row) : QString())
                       .arg(cellCents(cells, u'B' + row))
                       .arg(cellCents(cells, u'C' + row))
                       .arg(cellCents(cells, u'D' + row));
        }
        EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << what;
        // The n weeks fill rows 2 to n + 1, so row n + 2 must be empty. This catches an extra week
        // that the loop above doesn't read.
        EXPECT_EQ(cells.count(QStringLiteral("A%1").arg(n + 2)), 0u) << what;
    }
}

// The consolidated report's chart reads a query of its own: receipts per week, to receive and
// received (those settled within the settlement dates).
TEST_F(WorkbookCharts, AChartOfItsOwnQueryHoldsWhatTheQueryReturns)
{
    goldenFilter(kMirvantel, filter);
    // Both dates are used below without a test for 0, so this filter has to give both ends of the
    // range.
    const QDate from = toQDate(filter.dataBaixaIni), to = toQDate(filter.dataBaixaFin);
    // Sorted by the week's Sunday. Index 0 adds up what is still to receive, index 1 what was
    // received.
    std::map<QDate, std::array<qint64, 2>> weeks;
    for (const Entry& e : entries()) {
        const bool settled = e.status == u"B";
        // Payments are left out altogether, and the date range applies to settled receipts alone;
        // an open receipt counts whatever the range.
        if (e.movement != u"R" || (settled && (e.settled < from || e.settled > to)))
            continue;
        weeks[e.due.addDays(-(e.due.dayOfWeek() % 7))][settled ? 1 : 0] += e.cents;
    }
    ASSERT_GE(weeks.size(), 2u);
    QStringList expected;
    for (const auto& [sunday, v] : weeks)
        expected << QStringLiteral("%1 %2 %3").arg(serial(sunday)).arg(v[0]).arg(v[1]);

    const QByteArray zip = workbook(kMirvantel);
    const SheetChart chart = readChart(zipPart(zip, "xl/charts/chart1.xml"));
    EXPECT_EQ(chart.series.size(), 2u);
    const auto cells = sheetCells(zip, "xl/worksheets/sheet2.xml");
    QStringList got;
    // Reads on until column A has no cell, not up to the number of weeks expected, so a row too
    // many fails the comparison as well.
    for (int row = 2; cells.count(QStringLiteral("A%1").arg(row)); ++row)
        got << QStringLiteral("%1 %2 %3")
                   .arg(cells.at(QStringLiteral("A%1").arg(row)))
                   .arg(cellCents(cells, QStringLiteral("B%1").arg(row)))
                   .arg(cellCents(cells, QStringLiteral("C%1").arg(row)));
    EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Text categories are text cells, in the order they first came, rows of one category summed
// even apart, an empty one named; the column is headed by the caption of the report's column
// that shows the field; a chart all on the right axis keeps one pair of axes, its values on the right.
TEST_F(WorkbookCharts, TextCategoriesAreTextCellsInTheOrderTheyCame)
{
    // B comes first and again after A, and one category is empty. The sums to expect are B 2 + 5 =
    // 7, A 3 and the empty one 1; sorting the categories or merging just neighbouring rows would
    // give something else.
    ReportDefinition d = oneQuery(QStringLiteral("SELECT 'B' AS CDEMPRESA, 2 AS QT UNION ALL SELECT 'A', 3 UNION ALL "
                                                 "SELECT 'B', 5 UNION ALL SELECT '', 1"));
    ReportChart c;
    c.kind = ReportChart::Kind::Line;
    c.query = QStringLiteral("dados");
    c.category = QStringLiteral("CDEMPRESA");
    ChartValue v;
    v.field = QStringLiteral("QT");
    v.label = QStringLiteral("Lançamentos");
    v.shape = ChartValue::Shape::Line;
    v.axis = ChartValue::Axis::Right;
    v.format = ColumnFormat::Number;
    c.values << v;
    d.layout.chart = c;
    const QString file = outFile(QStringLiteral("texto.xlsx"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Xlsx, file);
    const QByteArray zip = readAll(file);

    const auto cells = sheetCells(zip, "xl/worksheets/sheet2.xml");
    // "Empresa" in A1 is the caption of the report's column for CDEMPRESA, as the chart itself
    // sets no caption for its category. B1 is the label given to the value above.
    const std::map<QString, QString> expected{
        {QStringLiteral("A1"), QStringLiteral("Empresa")}, {QStringLiteral("B1"), QStringLiteral("Lançamentos")},
        {QStringLiteral("A2"), QStringLiteral("B")},       {QStringLiteral("B2"), QStringLiteral("7")},
        {QStringLiteral("A3"), QStringLiteral("A")},       {QStringLiteral("B3"), QStringLiteral("3")},
        {QStringLiteral("A4"), QStringLiteral("(vazio)")}, {QStringLiteral("B4"), QStringLiteral("1")}};
    EXPECT_EQ(cells, expected);
    const QByteArray xml = zipPart(zip, "xl/charts/chart1.xml");
    const SheetChart chart = readChart(xml);
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0].group, "lineChart");
    // Four rows of the query make three categories, so the range is A2 to A4.
    EXPECT_EQ(chart.series[0].cat, chartRange("A", 3));
    // A string reference marks the categories as text; a numeric one would not fit cells such as
    // "B" or "(vazio)".
    EXPECT_TRUE(xml.contains("<c:cat><c:strRef>")) << xml.left(3000).toStdString();
    // The whole map is compared, so a second value axis on the left would fail here as well as a
    // wrong side.
    EXPECT_EQ(chart.valueAxisAt, (std::map<QString, QString>{{chart.series[0].axes.value(1), QStringLiteral("r")}}));
}

} // namespace
