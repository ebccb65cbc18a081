#pragma once
// A demo database built once per test program, the demo report definitions, and a report
// designer dialog whose handler fills the parameters from a fixed filter through the binding.

#include "tests/support/fake_host.h"

#include "host/app/demo/demo_database.h"
#include "host/core/params.h"
#include "host/data/database.h"
#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_job.h"
#include "params/binding.h"
#include "params/filter_state.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace report_tests {

inline QString demoReport(const char* name) { return QDir(QStringLiteral(HOST_REPORTS_DIR)).filePath(QLatin1String(name)); }
inline const char* const kMain = "FXM475_01_entradas_saidas.json";
inline const char* const kZelquora = "FXM475_02_classificacao_zelquora.json";
inline const char* const kMirvantel = "FXM475_03_consolidado_mirvantel.json";

inline QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Clicks the button of that caption (with its "&") in w, as the operator would.
inline void press(QWidget& w, const QString& caption)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == caption)
            return b->click();
    ADD_FAILURE() << "no button " << caption.toStdString();
}

// The failure message of fn, "" when it does not fail.
inline QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const host::Exception& e) {
        return e.Message();
    }
    return {};
}

// Runs fn where a folder without write permission really refuses writes: as root (which ignores
// permissions) in a child process that has given up its privileges. fn returns "" on success or
// what went wrong.
inline QString asUnprivileged(const std::function<QString()>& fn)
{
    if (geteuid() != 0)
        return fn();
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return QStringLiteral("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFd[0]);
        QString result;
        if (setgid(65534) != 0 || setuid(65534) != 0)
            result = QStringLiteral("setuid");
        else
            result = fn();
        const QByteArray bytes = result.toUtf8();
        [[maybe_unused]] auto n = write(pipeFd[1], bytes.constData(), size_t(bytes.size()));
        close(pipeFd[1]);
        _exit(0);
    }
    close(pipeFd[1]);
    QByteArray out;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, qsizetype(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("o processo filho terminou de forma anormal");
    return QString::fromUtf8(out);
}

// The demo database, opened on the host's connection for the whole test program.
class DemoDatabase : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        auto s = host::ConnectionSettings::parse(dir_.filePath(QStringLiteral("demo.db")));
        s.createIfMissing = true;
        host::dtmDBGeral().open(s);
        QSqlDatabase db = host::dtmDBGeral().database();
        host::demo::createDemoDatabase(db, host::demo::DemoOptions{});
    }
    void TearDown() override
    {
        host::ReportJob::finishAll(); // the runs' workers, before the connection goes
        host::dtmDBGeral().close();
    }

private:
    QTemporaryDir dir_;
};

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        fake.empresasOper = QStringLiteral("_01_02_03_04_");
        filter = params::FilterState::initial(host::fromQDate(QDate(2026, 3, 2)), fake.empresasOper);
        filter.dataFin = host::fromQDate(QDate(2026, 3, 15));
        rpdd.BeforeGetQueryParams = [this](host::TParams& p, bool&) {
            ++raised;
            seen.push_back(p);
            params::BindReportParams(filter, p);
        };
        env.reportCode = QStringLiteral("FXM475");
        env.directory = QStringLiteral(HOST_REPORTS_DIR);
        env.operatorName = QStringLiteral("Administrador do sistema");
        env.companyName = QStringLiteral("Zelquora Comércio Ltda.");
        env.branchName = QStringLiteral("São Paulo");
    }
    void TearDown() override { host::ReportJob::finishAll(); } // no worker of a test outlives it

    host::ReportEntry entry(const char* name) const { return {demoReport(name), QString()}; }
    QString outFile(const QString& name) const { return out.filePath(name); }

    // A definition of one rows query on the demo database, for the cases that need their own SQL.
    static host::ReportDefinition oneQuery(const QString& sql)
    {
        host::ReportDefinition d;
        d.code = QStringLiteral("FXM475");
        d.title = QStringLiteral("Teste");
        host::ReportQuery q;
        q.name = QStringLiteral("dados");
        q.sql = sql.split(u'\n');
        d.queries << q;
        host::ReportColumn c;
        c.field = QStringLiteral("CDEMPRESA");
        c.caption = QStringLiteral("Empresa");
        d.layout.columns << c;
        return d;
    }

    testing_support::FakeHost fake;
    params::FilterState filter;
    host::TReportDesignerDialog rpdd;
    host::ReportEnvironment env;
    QTemporaryDir out;
    int raised = 0;
    std::vector<host::TParams> seen; // each collection as handed to the handler
};

// The fixed filters of the golden files, one per demo report; the same on every engine. The
// names are compared as texts: under the sanitizers each test file may hold its own copy of them.
inline void goldenFilter(const char* report, params::FilterState& f)
{
    const std::string_view name(report);
    if (name == kMain) { // two weeks, every company, all kinds, balance with credit limits
        f.dataIni = host::fromQDate(QDate(2026, 3, 4));
        f.dataFin = host::fromQDate(QDate(2026, 3, 12));
        f.empenho = f.previsto = f.real = true;
        f.saldoIni = params::SaldoIni::TotCCorLimit;
    } else if (name == kZelquora) { // a quarter of one company, settled, some settlement types
        f.dataIni = host::fromQDate(QDate(2026, 1, 1));
        f.dataFin = host::fromQDate(QDate(2026, 3, 31));
        f.empresa = params::Scope::List;
        f.textEmpresas = QStringLiteral("_01_");
        f.tpBaixa = params::Scope::List;
        f.textTpBaixa = QStringLiteral("_R04_B02_R01_");
        f.status = 0;
        f.empenho = f.real = true;
    } else { // a month of two branches, settled ones within ten days
        f.dataIni = host::fromQDate(QDate(2026, 2, 1));
        f.dataFin = host::fromQDate(QDate(2026, 2, 28));
        f.filial = params::Scope::List;
        f.textFiliais = QStringLiteral("_0101_0201_");
        f.dataBaixaIni = host::fromQDate(QDate(2026, 2, 10));
        f.dataBaixaFin = host::fromQDate(QDate(2026, 2, 20));
        f.empenho = f.previsto = f.real = true;
    }
}

// A part of a zip package, inflated; empty when the package has no such part.
inline QByteArray zipPart(const QByteArray& zip, const QByteArray& name)
{
    const auto u16 = [&](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    qsizetype at = qsizetype(u32(end + 16));
    for (int i = 0; i < u16(end + 10); ++i) {
        const quint16 nameLength = u16(at + 28);
        if (zip.mid(at + 46, nameLength) == name) {
            const qsizetype local = qsizetype(u32(at + 42));
            const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
            QByteArray out(qsizetype(u32(at + 24)), Qt::Uninitialized);
            if (u16(at + 10) == 0)
                return zip.mid(data, out.size());
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.constData() + data));
            z.avail_in = uInt(u32(at + 20));
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            return status == Z_STREAM_END ? out : QByteArray();
        }
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return {};
}

// The cells of a sheet of a workbook by reference ("B2"): a text as it reads (shared or written
// in the cell), a number as written.
inline std::map<QString, QString> sheetCells(const QByteArray& zip, const QByteArray& part)
{
    QStringList shared;
    QXmlStreamReader strings(zipPart(zip, "xl/sharedStrings.xml"));
    while (!strings.atEnd()) {
        strings.readNext();
        if (strings.isStartElement() && strings.name() == u"si")
            shared << QString();
        else if (strings.isStartElement() && strings.name() == u"t" && !shared.isEmpty())
            shared.last() += strings.readElementText();
    }
    std::map<QString, QString> cells;
    QXmlStreamReader sheet(zipPart(zip, part));
    QString ref, type;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        if (sheet.name() == u"c") {
            ref = sheet.attributes().value(QStringLiteral("r")).toString();
            type = sheet.attributes().value(QStringLiteral("t")).toString();
        } else if (sheet.name() == u"v" || sheet.name() == u"t") {
            const QString v = sheet.readElementText();
            cells[ref] += type == u"s" ? shared.value(v.toInt()) : v;
        }
    }
    return cells;
}

// A demo report's stored CSV reference.
inline QString goldenFile(const char* report)
{
    return QStringLiteral(TEST_SOURCE_DIR "/tests/report/golden/") +
           QString::fromLatin1(report).replace(QStringLiteral(".json"), QStringLiteral(".csv"));
}
inline QByteArray goldenCsv(const char* report) { return readAll(goldenFile(report)); }
// The chart of a demo report as SVG, for the same filter: its values as the engine gave them.
inline QString goldenChartFile(const char* report)
{
    return QStringLiteral(TEST_SOURCE_DIR "/tests/report/golden/") +
           QString::fromLatin1(report).replace(QStringLiteral(".json"), QStringLiteral(".chart.svg"));
}

} // namespace report_tests
