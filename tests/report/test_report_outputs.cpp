// The atomic output under the report files: a file made by a library that writes to a path,
// targets that cannot be replaced, and what becomes of a temporary when the process is ended
// by a signal.
#include "report_fixture.h"

#include "host/core/atomic_output.h"
#include "host/report/report_job.h"
#include "host/data/engine.h"
#include "host/report/report_chart.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace host;
using namespace report_tests;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a library does with the path it is given: opens it by name, writes, closes.
void libraryWrites(const QString& path, const QByteArray& bytes)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f), std::size_t(bytes.size()));
    ASSERT_EQ(std::fclose(f), 0);
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(Outputs, ALibraryWritesByNameAndTheCheckDecides)
{
    const QString target = file("planilha.xlsx");
    writeFile(target, "anterior");
    {
        AtomicOutput out(target);
        libraryWrites(out.temporaryPath(), "recusado");
        const QString scratch = out.scratchDirectory();
        libraryWrites(scratch + QStringLiteral("/rascunho"), "rascunho");
        const QString message = failureOf([&] { out.commit([&](const QString&) { out.fail(QStringLiteral("conferido")); }); });
        EXPECT_EQ(message, QStringLiteral("Não foi possível gravar o arquivo \"%1\": conferido. O arquivo anterior foi mantido.")
                               .arg(target));
    }
    EXPECT_EQ(readAll(target), "anterior");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("planilha.xlsx")});

    {
        AtomicOutput out(target);
        libraryWrites(out.temporaryPath(), "aceito");
        libraryWrites(out.scratchDirectory() + QStringLiteral("/rascunho"), "rascunho");
        QByteArray seen;
        out.commit([&](const QString& path) { seen = readAll(path); });
        EXPECT_EQ(seen, "aceito");
    }
    EXPECT_EQ(readAll(target), "aceito");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("planilha.xlsx")});
}

TEST_F(Outputs, TargetsThatCannotBeReplacedAreNamedAndLeftAlone)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fila")).constData(), 0600), 0);
    struct Case {
        const char* target;
        QString message;
    } const cases[] = {
        {"pasta", QStringLiteral("Não foi possível gravar o arquivo \"%1\": é uma pasta.")},
        {"fila", QStringLiteral("Não foi possível gravar o arquivo \"%1\": não é um arquivo comum.")},
        {"falta/r.csv", QStringLiteral("Não foi possível gravar o arquivo \"%1\": a pasta \"") + file("falta") +
                            QStringLiteral("\" não existe.")},
    };
    for (const Case& c : cases) {
        const QString target = file(c.target);
        EXPECT_EQ(failureOf([&] { AtomicOutput out(target); }), c.message.arg(target)) << c.target;
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("fila"), QStringLiteral("pasta")}));
    EXPECT_EQ(entries(file("pasta")), QStringList{});
}

// The folder a death test's cases share. Each case runs in a fresh process that re-runs this
// program (so that the handler is installed there for the first time, over what the case set
// up); it finds the parent's folder in the environment.
class SharedFolder {
public:
    SharedFolder()
    {
        const QByteArray inherited = qgetenv(kVariable);
        if (!inherited.isEmpty()) {
            path_ = QFile::decodeName(inherited);
            return;
        }
        own_ = std::make_unique<QTemporaryDir>();
        path_ = own_->path();
        qputenv(kVariable, QFile::encodeName(path_));
    }
    ~SharedFolder()
    {
        if (own_)
            qunsetenv(kVariable);
    }
    const QString& path() const { return path_; }
    QString file(const char* name) const { return QDir(path_).filePath(QLatin1String(name)); }

private:
    static constexpr const char* kVariable = "HOST_TEST_OUTPUT_FOLDER";
    std::unique_ptr<QTemporaryDir> own_;
    QString path_;
};

TEST(OutputSignals, RemoveTheTemporaryAndEndTheProcessAsTheSignalWould)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedFolder dir;
    const QString target = dir.file("relatorio.csv");
    const auto writeAndRaise = [&](int sig) {
        AtomicOutput out(target);
        out.write(QByteArray(1 << 20, 'x')); // past the buffer: the temporary holds bytes
        std::raise(sig);
        out.commit();
        std::exit(0);
    };
    EXPECT_EXIT(writeAndRaise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(entries(dir.path()), QStringList{});
    EXPECT_EXIT(writeAndRaise(SIGINT), ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(entries(dir.path()), QStringList{});

    // A handler the program had is still called, after the temporary is gone.
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, [](int) { std::_Exit(3); });
            writeAndRaise(SIGTERM);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(entries(dir.path()), QStringList{});

    // An ignored signal (nohup) stays ignored: the file is written.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            writeAndRaise(SIGHUP);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("relatorio.csv")});
    EXPECT_EQ(readAll(target), QByteArray(1 << 20, 'x'));
}

// The designer's save goes through the same output: under a file-size limit the earlier
// definition stays whole and the message says why.
TEST(DefinitionSaves, AFileSizeLimitKeepsTheEarlierDefinition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedFolder dir;
    const QString file = dir.file("FXM475_01.json");
    const QByteArray earlier = readAll(demoReport(kZelquora));
    if (!QFile::exists(file))
        writeFile(file, earlier);
    EXPECT_EXIT(
        {
            const ReportDefinition d = loadReportDefinition(demoReport(kMain));
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 2048;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const QString message = failureOf([&] { saveReportDefinition(d, file); });
            std::fprintf(stderr, "%s\n", message.toUtf8().constData());
            std::_Exit(message.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(1), "passaria do tamanho máximo permitido para um arquivo");
    EXPECT_EQ(readAll(file), earlier);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("FXM475_01.json")});
}

TEST(OutputSignals, WhatSigkillLeavesIsHiddenAndNeverListedAsAReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedFolder dir;
    EXPECT_EXIT(
        {
            AtomicOutput out(dir.file("FXM475_04_novo.json"));
            out.write(readAll(demoReport(kMirvantel)) + QByteArray(1 << 20, ' '));
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QStringList left = entries(dir.path());
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(QStringLiteral(".FXM475_04_novo.json."))) << left.first().toStdString();
    EXPECT_GT(QFileInfo(QDir(dir.path()).filePath(left.first())).size(), 0);

    for (const char* name : {kMain, kZelquora})
        ASSERT_TRUE(QFile::copy(demoReport(name), dir.file(name)));
    QStringList problems;
    const QList<ReportEntry> listed = listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].file, dir.file(kMain));
    EXPECT_EQ(listed[1].file, dir.file(kZelquora));
    EXPECT_EQ(problems, QStringList{});
}

} // namespace

namespace {

class XlsxOutputs : public ReportFixture {};

// Empty texts make no cell in a workbook; the read-back counts the rows that hold one.
TEST_F(XlsxOutputs, EmptyTextsStillReadBackWhole)
{
    ReportDefinition d = oneQuery(QStringLiteral("SELECT '' AS CDEMPRESA FROM EMPRESA UNION ALL SELECT CDEMPRESA FROM EMPRESA"));
    d.layout.header = QStringList{QString(), QStringLiteral("Cabeçalho")};
    d.layout.footer = QStringList{QString()};
    d.layout.columns[0].caption.clear();
    const QString file = outFile(QStringLiteral("vazios.xlsx"));
    EXPECT_EQ(failureOf([&] { exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Xlsx, file); }), "");
    EXPECT_TRUE(readAll(file).startsWith("PK"));
}

// The sheet prints as the PDF does and keeps its heading in sight: read back from the workbook.
TEST_F(XlsxOutputs, FreezeTheHeadingAndSetThePageAsThePdf)
{
    const struct {
        const char* report;
        const char* orientation;
    } cases[] = {{kMain, "landscape"}, {kZelquora, "portrait"}};
    for (const auto& c : cases) {
        goldenFilter(c.report, filter);
        const QString file = outFile(QStringLiteral("pagina.xlsx"));
        exportReport(entry(c.report), rpdd, env, ExportFormat::Xlsx, file);
        const QByteArray zip = readAll(file);
        const QString sheet = QString::fromUtf8(zipPart(zip, "xl/worksheets/sheet1.xml"));
        const QString book = QString::fromUtf8(zipPart(zip, "xl/workbook.xml"));
        ASSERT_FALSE(sheet.isEmpty()) << c.report;

        // The captions' row: everything above it and it stay put, and head every printed page.
        const auto captions = QRegularExpression(QStringLiteral("<row r=\"(\\d+)\"[^>]*>(?:(?!</row>).)*>(Vencimento|Código)<"))
                                  .match(sheet);
        ASSERT_TRUE(captions.hasMatch()) << c.report;
        const QString row = captions.captured(1);
        EXPECT_GE(row.toInt(), 5) << c.report; // title, heading, filter lines, issue
        EXPECT_TRUE(sheet.contains(QStringLiteral("<pane ySplit=\"%1\" topLeftCell=\"A%2\" activePane=\"bottomLeft\" "
                                                  "state=\"frozen\"/>")
                                       .arg(row)
                                       .arg(row.toInt() + 1)))
            << c.report << "\n" << sheet.left(1500).toStdString();
        EXPECT_TRUE(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Relatório'!$1:$%1<")
                                      .arg(row)))
            << book.toStdString();

        // A4, the definition's orientation, one page wide, 10 mm margins, the page number at the foot.
        const QString setup = QRegularExpression(QStringLiteral("<pageSetup [^>]*/>")).match(sheet).captured(0);
        for (const QString& attribute : {QStringLiteral("paperSize=\"9\""),
                                         QStringLiteral("orientation=\"%1\"").arg(QLatin1String(c.orientation)),
                                         QStringLiteral("fitToHeight=\"0\"")})
            EXPECT_TRUE(setup.contains(attribute)) << c.report << " " << setup.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>"))) << c.report;
        const QString margins = QRegularExpression(QStringLiteral("<pageMargins [^>]*/>")).match(sheet).captured(0);
        for (const char* side : {"left", "right", "top"})
            EXPECT_TRUE(margins.contains(QStringLiteral("%1=\"0.39").arg(QLatin1String(side)))) << margins.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("Página &amp;P de &amp;N"))) << c.report;
    }
}

// A chart has a sheet of its own after the report's; over a period without movement it says so
// there and draws nothing (a chart over no cells is one that spreadsheets refuse). A report
// without a chart is one sheet.
TEST_F(XlsxOutputs, TheChartsSheetSaysWhenThereIsNoMovementAndOnlyAChartHasOne)
{
    const struct {
        const char* report;
        bool chart;
    } cases[] = {{kMain, true}, {kMirvantel, true}, {kZelquora, false}};
    for (const auto& c : cases) {
        filter.dataIni = filter.dataFin = fromQDate(QDate(2035, 1, 1));
        const QString file = outFile(QStringLiteral("vazio.xlsx"));
        exportReport(entry(c.report), rpdd, env, ExportFormat::Xlsx, file);
        const QByteArray zip = readAll(file);
        const QString book = QString::fromUtf8(zipPart(zip, "xl/workbook.xml"));
        ASSERT_TRUE(book.contains(QStringLiteral("<sheet name=\"Relatório\""))) << c.report;
        EXPECT_EQ(book.contains(QStringLiteral("<sheet name=\"Gráfico\"")), c.chart) << c.report;
        const auto cells = sheetCells(zip, "xl/worksheets/sheet2.xml");
        if (c.chart)
            EXPECT_EQ(cells, (std::map<QString, QString>{{QStringLiteral("A1"), noChartDataText()}})) << c.report;
        else
            EXPECT_TRUE(zipPart(zip, "xl/worksheets/sheet2.xml").isEmpty()) << c.report;
        EXPECT_TRUE(zipPart(zip, "xl/charts/chart1.xml").isEmpty()) << c.report;
        EXPECT_TRUE(zipPart(zip, "xl/drawings/drawing1.xml").isEmpty()) << c.report;
    }
}

// Where values become cells and lines: a NUL reaches no output and a value past the bound is cut
// with its mark in every one of them (the job says it once); a heading's value likewise.
TEST_F(XlsxOutputs, EveryOutputCutsLongValuesAndCarriesNoNul)
{
    const int before = valueLengthLimit();
    setValueLengthLimit(50);
    ReportDefinition d = oneQuery(QStringLiteral("SELECT 'A' || CHAR(0) || 'B' AS CDEMPRESA UNION ALL "
                                                 "SELECT REPLACE(HEX(ZEROBLOB(40)), '0', 'x')"));
    ReportQuery values;
    values.name = QStringLiteral("nota");
    values.role = ReportQuery::Role::Values;
    values.sql = QStringList{QStringLiteral("SELECT 'C' || CHAR(0) || 'D' AS TEXTO")};
    d.queries << values;
    d.layout.heading = QStringLiteral("{nota.TEXTO}");
    d.layout.columns[0].width = 200;
    const QByteArray nulShown = QStringLiteral("A\uFFFDB").toUtf8();
    const QByteArray cut = QByteArray(50, 'x') + " [\xE2\x80\xA6]";
    const QByteArray heading = QStringLiteral("C\uFFFDD").toUtf8();

    const QString csv = outFile(QStringLiteral("corte.csv"));
    ReportJob job(d, QStringLiteral("teste.json"), rpdd, env, ReportTarget::toFile(ExportFormat::Csv, csv));
    job.runToEnd();
    EXPECT_EQ(job.warning(), QStringLiteral("Um valor com mais de 50 caracteres foi cortado no relatório \"Teste\" e termina "
                                            "com \"[\u2026]\": a linha 2, em CDEMPRESA."));
    const QString html = outFile(QStringLiteral("corte.html"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Html, html);
    for (const QString& file : {csv, html}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = readAll(file);
        EXPECT_FALSE(bytes.contains('\0'));
        EXPECT_TRUE(bytes.contains(nulShown));
        EXPECT_TRUE(bytes.contains(heading));
        EXPECT_TRUE(bytes.contains(cut));
        EXPECT_FALSE(bytes.contains(QByteArray(51, 'x')));
    }

    const QString xlsx = outFile(QStringLiteral("corte.xlsx"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Xlsx, xlsx);
    const QByteArray zip = readAll(xlsx);
    EXPECT_FALSE(zipPart(zip, "xl/sharedStrings.xml").contains('\0'));
    EXPECT_FALSE(zipPart(zip, "xl/worksheets/sheet1.xml").contains('\0'));
    QStringList texts;
    for (const auto& [ref, text] : sheetCells(zip, "xl/worksheets/sheet1.xml"))
        texts << text;
    EXPECT_TRUE(texts.contains(QString::fromUtf8(nulShown))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(cut))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(heading))) << texts.join(u'|').toStdString();

    const QString pdf = outFile(QStringLiteral("corte.pdf"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Pdf, pdf);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QByteArray printed = text.readAllStandardOutput();
    EXPECT_FALSE(printed.contains('\0'));
    EXPECT_TRUE(printed.contains(QByteArray(50, 'x'))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QByteArray(51, 'x')));
    setValueLengthLimit(before);
}

} // namespace
