// The atomic output under the report files: a file made by a library that writes to a path,
// targets that cannot be replaced, and what becomes of a temporary when the process is ended
// by a signal.
#include "report_fixture.h"

#include "host/core/atomic_output.h"
#include "host/data/engine.h"
#include "host/report/layout/report_chart.h"
#include "host/report/layout/zip_package.h"
#include "host/report/run/report_job.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace host;
using namespace report_tests;

// Writes files through AtomicOutput, reports and definitions included, then reads back what is on
// disk. The first tests watch the folder's entries to see that a refusal or a signal leaves the
// earlier file and no stray one; those that end a process do it in a child, which finds the folder
// through the environment. The workbook tests export with the fixture's rpdd, env and filter, take
// parts out of the zip, and bring sheet and CSV to the same rows of fields to compare them. The
// filter must be set before the export that uses it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Hidden and system entries are listed so that a temporary with a dotted name or a FIFO cannot go
// unseen. The order by name lets callers compare with a fixed list.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a library does with the path it is given: opens it by name, writes, closes.
void libraryWrites(const QString& path, const QByteArray& bytes)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    // ASSERT needs a function that returns void, and it leaves just this helper: the calling test
    // goes on after a failure here.
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f), std::size_t(bytes.size()));
    // The close is checked too, because buffered bytes may reach the file only then, and a failed
    // write would show here first.
    ASSERT_EQ(std::fclose(f), 0);
}

class Outputs : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Each test has a new, empty folder that goes with the fixture, so entries() lists just what
    // that test made.
    QTemporaryDir dir;
};

TEST_F(Outputs, ALibraryWritesByNameAndTheCheckDecides)
{
    const QString target = file("planilha.xlsx");
    writeFile(target, "anterior");
    {
        // The block ends the output's life before the folder is looked at: the temporary and the
        // scratch folder must both be gone by then, though the commit was refused.
        AtomicOutput out(target);
        libraryWrites(out.temporaryPath(), "recusado");
        const QString scratch = out.scratchDirectory();
        libraryWrites(scratch + QStringLiteral("/rascunho"), "rascunho");
        // The check runs inside commit, before the target is replaced. Failing there abandons the
        // new file, and the check's own word becomes the reason in the message.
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
        // Keeps what the check could read at the path it was given: the library's bytes must be
        // whole there by then, before they are seen under the target's name.
        QByteArray seen;
        out.commit([&](const QString& path) { seen = readAll(path); });
        EXPECT_EQ(seen, "aceito");
    }
    EXPECT_EQ(readAll(target), "aceito");
    // After a good commit the scratch folder and its draft are gone as well, not just the
    // temporary.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("planilha.xlsx")});
}

TEST_F(Outputs, TargetsThatCannotBeReplacedAreNamedAndLeftAlone)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
    // Opening a FIFO to write blocks until someone reads it, so the refusal has to come from
    // looking at what the target is, without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("fila")).constData(), 0600), 0);
    // %1 stands for the target's full path, filled in by the loop. The third message also names
    // the folder that is missing, which is not the target itself.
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
        // Nothing is written in the lambda: the refusal comes from the constructor, before a
        // caller has spent time making the content.
        EXPECT_EQ(failureOf([&] { AtomicOutput out(target); }), c.message.arg(target)) << c.target;
    }
    // The missing folder is not created on the way, and no temporary is left beside the two
    // targets.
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
        // The child runs the test from its start and comes through here too. It inherits the
        // variable the parent set, so it takes the parent's folder and does not make another.
        const QByteArray inherited = qgetenv(kVariable);
        if (!inherited.isEmpty()) {
            path_ = QFile::decodeName(inherited);
            // own_ stays empty in the child, so the child's end neither removes the folder nor
            // clears the variable.
            return;
        }
        own_ = std::make_unique<QTemporaryDir>();
        path_ = own_->path();
        // Must be set before the first EXPECT_EXIT, since the child gets its environment when it
        // is started.
        qputenv(kVariable, QFile::encodeName(path_));
    }
    ~SharedFolder()
    {
        // The process that made the folder clears the variable, so that the next test makes a new
        // one and does not take the path of a folder already removed. The folder itself goes after
        // this body, with own_.
        if (own_)
            qunsetenv(kVariable);
    }
    const QString& path() const { return path_; }
    QString file(const char* name) const { return QDir(path_).filePath(QLatin1String(name)); }

private:
    static constexpr const char* kVariable = "HOST_TEST_OUTPUT_FOLDER";
    // Set in the process that made the folder and empty in its children; the destructor goes by
    // this.
    std::unique_ptr<QTemporaryDir> own_;
    QString path_;
};

TEST(OutputSignals, RemoveTheTemporaryAndEndTheProcessAsTheSignalWould)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SharedFolder dir;
    const QString target = dir.file("relatorio.csv");
    // The commit and the exit with 0 are reached just when raise returns, which is the case of the
    // ignored signal. In the other cases the process has ended by then, with the output half done.
    const auto writeAndRaise = [&](int sig) {
        AtomicOutput out(target);
        out.write(QByteArray(1 << 20, 'x')); // past the buffer: the temporary holds bytes
        std::raise(sig);
        out.commit();
        std::exit(0);
    };
    // KilledBySignal asks that the process die of the signal itself. A handler that cleaned up and
    // then called exit would fail here, and a shell waiting on the program could not tell that it
    // was interrupted.
    EXPECT_EXIT(writeAndRaise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    // Checked after each case, so a temporary left by one signal is not put down to the next.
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
    // This case comes last because it leaves the target in the shared folder, and the checks
    // before it expect the folder to be empty.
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
    // The child runs this line too. By then the parent has written the file, and the child must
    // leave it as it is for the comparison at the end.
    if (!QFile::exists(file))
        writeFile(file, earlier);
    // The limit is set in the child, so the parent can go on writing. The definition is loaded
    // before that. With SIGXFSZ ignored, a write past 2048 bytes returns an error where it would
    // otherwise kill the process, so the save can report it; this needs a definition longer than
    // 2048 bytes once saved. The exit code is 1 when there was a message, and the message goes to
    // stderr, where the pattern is matched.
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
    // SIGKILL cannot be handled, so no clean-up runs and the temporary stays. Its content begins
    // with a real definition, so it is the name that must keep it out of the list. The added
    // blanks push bytes out of the buffer and onto the disk, which the size check below relies on.
    EXPECT_EXIT(
        {
            AtomicOutput out(dir.file("FXM475_04_novo.json"));
            out.write(readAll(demoReport(kMirvantel)) + QByteArray(1 << 20, ' '));
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const QStringList left = entries(dir.path());
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(left.size(), 1);
    // The leading dot hides the file, and the target's name after it tells whose leftover it is.
    EXPECT_TRUE(left.first().startsWith(QStringLiteral(".FXM475_04_novo.json."))) << left.first().toStdString();
    EXPECT_GT(QFileInfo(QDir(dir.path()).filePath(left.first())).size(), 0);

    for (const char* name : {kMain, kZelquora})
        ASSERT_TRUE(QFile::copy(demoReport(name), dir.file(name)));
    QStringList problems;
    // The leftover's name holds the same prefix as the two real definitions copied in, so the
    // prefix alone would not leave it out.
    const QList<ReportEntry> listed = listReportDefinitions(dir.path(), QStringLiteral("FXM475"), problems);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].file, dir.file(kMain));
    EXPECT_EQ(listed[1].file, dir.file(kZelquora));
    // The leftover is passed over in silence: it is not reported as a broken definition either.
    EXPECT_EQ(problems, QStringList{});
}

} // namespace

namespace {

// The names of a zip package's parts, from its directory.
QList<QByteArray> zipNames(const QByteArray& zip)
{
    // Zip numbers have their low byte first. Going through uchar keeps a byte above 127 from
    // turning negative before it is shifted.
    const auto u16 = [&](qsizetype at) { return quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QList<QByteArray> names;
    // The end record is looked for from the back, since the same four bytes could turn up earlier
    // in compressed data. Without one the list is empty.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return names;
    // The end record says where the directory starts, and the count at offset 10 says how many
    // entries to walk. An entry is 46 fixed bytes and then its name, extra field and comment, so
    // one named "a.xml" with neither of the others takes 51. The bound on each step stops at the
    // end of the data if the count is too large.
    qsizetype at = qsizetype(u32(end + 16));
    for (int i = 0; i < u16(end + 10) && at + 46 <= zip.size(); ++i) {
        names << zip.mid(at + 46, u16(at + 28));
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return names;
}

// A cell's text as a spreadsheet reads it: "_x0001_" is the character it names.
QString spreadsheetText(const QString& text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    // Copies the text between escapes as it is and does not scan the result again. "_x005F_x0041_"
    // therefore reads as "_x0041_": the first escape gives the underscore, and what is left,
    // "x0041_", has no underscore of its own in front to match.
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at) + QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// A sheet's rows (from the first) as a CSV export writes its fields: numbers with a decimal
// comma, date cells as "dd/mm/yyyy" (their style tells them), texts as they read; trailing blank
// fields left out. Fails the test when the sheet or its styles are not well formed.
std::vector<QStringList> sheetAsCsv(const QByteArray& zip, const QByteArray& part)
{
    // Number format codes by their id. An id that the styles do not define, as the built-in ones,
    // gets an empty code here and so does not count as a date.
    std::map<int, QString> formats;
    // One entry for each xf of cellXfs, in order, because a cell's "s" attribute is an index into
    // that list.
    std::vector<bool> dateStyle;
    QXmlStreamReader styles(zipPart(zip, "xl/styles.xml"));
    // The styles part can hold xf elements in other lists too. Counting those would shift every
    // index and give cells the wrong style.
    bool inXfs = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == u"numFmt")
            formats[styles.attributes().value(QStringLiteral("numFmtId")).toInt()] =
                styles.attributes().value(QStringLiteral("formatCode")).toString();
        else if (styles.isStartElement() && styles.name() == u"cellXfs")
            inXfs = true;
        else if (styles.isEndElement() && styles.name() == u"cellXfs")
            inXfs = false;
        else if (inXfs && styles.isStartElement() && styles.name() == u"xf")
            dateStyle.push_back(formats[styles.attributes().value(QStringLiteral("numFmtId")).toInt()].contains(u"yy"));
    }
    // The loop also ends on a parse error, so this is what tells a broken part from one read to
    // its end.
    EXPECT_FALSE(styles.hasError()) << styles.errorString().toStdString();

    std::vector<QStringList> rows;
    QXmlStreamReader sheet(zipPart(zip, part));
    int row = 0, col = 0;
    bool date = false, inline_ = false;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        if (sheet.name() == u"row") {
            row = sheet.attributes().value(QStringLiteral("r")).toInt();
            // Rows are placed by their own number, so a number that the sheet skips leaves an
            // empty row and the later ones keep their position.
            rows.resize(std::size_t(row));
        } else if (sheet.name() == u"c") {
            const QString ref = sheet.attributes().value(QStringLiteral("r")).toString();
            col = 0;
            // Reads the letters of the reference as a number in base 26 with A as 1: "AB12" gives
            // 1, then 1 * 26 + 2 = 28, and the step down after the loop makes it column 27,
            // counted from zero.
            for (const QChar c : ref)
                if (c.isLetter())
                    col = col * 26 + (c.unicode() - u'A' + 1);
            --col;
            const int style = sheet.attributes().value(QStringLiteral("s")).toInt();
            // A cell without a style reads as style 0, and an index past the list counts as no
            // date.
            date = std::size_t(style) < dateStyle.size() && dateStyle[std::size_t(style)];
            inline_ = sheet.attributes().value(QStringLiteral("t")) == u"inlineStr";
        } else if (sheet.name() == u"v" || sheet.name() == u"t") {
            const QString v = sheet.readElementText();
            // Day numbers count from 30 December 1899, which agrees with spreadsheets from March
            // 1900 on: 46085 gives 04/03/2026. An inline text is looked at first, so its own
            // points are not turned into commas.
            QString field = inline_ ? spreadsheetText(v)
                            : date  ? QDate(1899, 12, 30).addDays(v.toLongLong()).toString(QStringLiteral("dd/MM/yyyy"))
                                    : QString(v).replace(u'.', u',');
            QStringList& fields = rows[std::size_t(row - 1)];
            // Cells that the sheet leaves out before this one become blank fields, so the field
            // lands at its column.
            while (fields.size() <= col)
                fields << QString();
            fields[col] = field;
        }
    }
    EXPECT_FALSE(sheet.hasError()) << part.toStdString() << ": " << sheet.errorString().toStdString();
    return rows;
}

// The lines of a CSV export, each split into its fields (quotes undone, the apostrophe that keeps
// a text from reading as a formula taken off), trailing blank fields left out.
std::vector<QStringList> csvRows(const QByteArray& csv)
{
    // The byte order mark is taken off first, or it would be read as part of the first field.
    const QString text = QString::fromUtf8(csv.startsWith("\xEF\xBB\xBF") ? csv.mid(3) : csv);
    // One row is open from the start, and each line end opens the next.
    std::vector<QStringList> rows(1);
    QString field;
    // quoted is true between the quotes, where semicolons and line breaks are data. wasQuoted
    // stays true until the field ends.
    bool quoted = false, wasQuoted = false;
    const auto endField = [&] {
        // In a field without quotes, the apostrophe goes just when a character that could start a
        // formula follows: '+5 gives +5, while 'abc keeps its apostrophe.
        if (!wasQuoted && field.size() > 1 && field[0] == u'\'' && QStringLiteral("=+-@\t\r").contains(field[1]))
            field.remove(0, 1);
        rows.back() << field;
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field are one quote of its text; the index moves past the
            // second so that it does not close the field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = wasQuoted = true;
            if (field.startsWith(u'\''))
                field.remove(0, 1);
        } else if (c == u';') {
            endField();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // A line ends at CR and LF together. Either of them alone is kept as part of the
            // field.
            endField();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The last line's end has opened a row that holds nothing. A CSV without a final line end
    // would lose its last line here.
    rows.pop_back(); // after the last line's end
    // A sheet has no cells after its last value, so the blanks at the end of a CSV line are
    // dropped for the two to compare equal.
    for (QStringList& r : rows)
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
    return rows;
}

// A package's parts read back whole, each with the CRC its directory records, whether the
// pieces of a long streamed part are deflated on threads or on the caller's, and whether the
// room left at its start is small or spans several stored blocks.
TEST(ZipPackages, StreamedPartsReadBackAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray text;
    // Runs past three whole pieces, so the part is cut into several with a shorter one last. The
    // numbers jump about so that a piece lost or put in the wrong order would change the text.
    for (int i = 0; text.size() < 3 * ZipPackage::kPiece + 1234; ++i)
        text += "<row r=\"" + QByteArray::number(i) + "\"><c><v>" + QByteArray::number(i * 7919 % 100003) + "</v></c></row>";
    // A stored deflate block holds at most 65535 bytes: a room of 10 fits in one, and 70000 needs
    // two. With 0 workers the caller's thread deflates; with 2 the pieces may be finished out of
    // order and must still be written in order.
    const struct {
        int workers;
        qsizetype room;
    } cases[] = {{0, 10}, {2, 10}, {0, 70000}, {2, 70000}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.workers) + " threads, " + std::to_string(c.room) + " bytes of room";
        const QString file = dir.filePath(QStringLiteral("p.zip"));
        {
            // The package writes into the output, so it is declared after it and goes first. The
            // block closes both before the file is read.
            AtomicOutput out(file);
            ZipPackage zip(out, ZipPackage::Options{-1, c.workers});
            zip.add("small.xml", "<a/>");
            zip.begin("long.xml");
            // The order matters: the room is reserved before any text of the part and filled after
            // the text, with exactly the bytes reserved, while the part is still open.
            zip.reserve(c.room);
            for (qsizetype at = 0; at < text.size(); at += 1000) {
                // Adds 1000 bytes at a time, far less than a piece, and offers to spill after
                // each, as a writer of rows would. mid shortens the last step to what is left.
                zip.text().append(text.mid(at, 1000));
                zip.spill();
            }
            zip.fill(QByteArray(c.room, 'h'));
            zip.end();
            zip.finish();
            out.commit();
        }
        const QByteArray zip = readAll(file);
        EXPECT_EQ(zipPart(zip, "small.xml"), "<a/>") << what;
        const QByteArray long_ = zipPart(zip, "long.xml");
        // EXPECT_TRUE on the comparison, and not EXPECT_EQ, keeps a failure from printing
        // megabytes; the length is given in its place.
        EXPECT_TRUE(long_ == QByteArray(c.room, 'h') + text) << what << ": " << long_.size() << " bytes";
        const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
        ASSERT_GT(end, 0) << what;
        // Each byte is widened before its shift, since a high byte shifted by 24 would not fit a
        // signed int.
        const auto u32 = [&](qsizetype at) { return quint32(uchar(zip[at])) | quint32(uchar(zip[at + 1])) << 8 | quint32(uchar(zip[at + 2])) << 16 | quint32(uchar(zip[at + 3])) << 24; };
        qsizetype at = qsizetype(u32(end + 16));
        // Steps over the first entry, 46 fixed bytes and the nine letters of its name. This holds
        // while that entry has no extra field and no comment.
        at += 46 + 9; // past "small.xml"
        // The long part's CRC covers the filled room and the text in the order they are read,
        // though the room was filled last.
        EXPECT_EQ(u32(at + 16), quint32(crc32(0, reinterpret_cast<const Bytef*>(long_.constData()), uInt(long_.size())))) << what;
    }
}

class XlsxOutputs : public ReportFixture {};

// Empty texts make no cell in a workbook; the read-back counts the rows that hold one.
TEST_F(XlsxOutputs, EmptyTextsStillReadBackWhole)
{
    // The rows come in two halves, one with empty texts and one with real codes, so rows with and
    // without a cell are both in the sheet.
    ReportDefinition d = oneQuery(QStringLiteral("SELECT '' AS CDEMPRESA FROM EMPRESA UNION ALL SELECT CDEMPRESA FROM EMPRESA"));
    d.layout.header = QStringList{QString(), QStringLiteral("Cabeçalho")};
    d.layout.footer = QStringList{QString()};
    // Without its caption the row of captions has no cell either, so the count must leave out that
    // row as well.
    d.layout.columns[0].caption.clear();
    const QString file = outFile(QStringLiteral("vazios.xlsx"));
    // An empty message means that the export's own read-back found the number of rows it expected.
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
        // The split counts the rows that stay, and the part that scrolls starts on the next one:
        // captions in row 6 need ySplit 6 and A7.
        EXPECT_TRUE(sheet.contains(QStringLiteral("<pane ySplit=\"%1\" topLeftCell=\"A%2\" activePane=\"bottomLeft\" "
                                                  "state=\"frozen\"/>")
                                       .arg(row)
                                       .arg(row.toInt() + 1)))
            << c.report << "\n" << sheet.left(1500).toStdString();
        // The rows repeated on paper are the same as the frozen ones, from the first down to the
        // captions.
        EXPECT_TRUE(book.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Relatório'!$1:$%1<")
                                      .arg(row)))
            << book.toStdString();

        // A4, the definition's orientation, one page wide, 10 mm margins, the page number at the foot.
        const QString setup = QRegularExpression(QStringLiteral("<pageSetup [^>]*/>")).match(sheet).captured(0);
        // A height of 0 lets the sheet run over as many pages as it needs, while its width is held
        // to one.
        for (const QString& attribute : {QStringLiteral("paperSize=\"9\""),
                                         QStringLiteral("orientation=\"%1\"").arg(QLatin1String(c.orientation)),
                                         QStringLiteral("fitToHeight=\"0\"")})
            EXPECT_TRUE(setup.contains(attribute)) << c.report << " " << setup.toStdString();
        // The limits on pages in pageSetup count just when this flag is on; without it a
        // spreadsheet prints at its normal scale.
        EXPECT_TRUE(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>"))) << c.report;
        const QString margins = QRegularExpression(QStringLiteral("<pageMargins [^>]*/>")).match(sheet).captured(0);
        // 10 mm is 0.3937 of an inch, so the pattern leaves the later digits open.
        for (const char* side : {"left", "right", "top"})
            EXPECT_TRUE(margins.contains(QStringLiteral("%1=\"0.39").arg(QLatin1String(side)))) << margins.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("Página &amp;P de &amp;N"))) << c.report;
    }
}

// From its captions on, the report's sheet holds what the CSV export holds, cell for cell: the
// demo reports, and texts that XML and spreadsheets treat apart (markup, control characters, a
// "_x0041_" of their own, characters outside the basic plane, formulas), exact amounts and
// dates the spreadsheet cannot count. Every part of the workbook is well formed.
TEST_F(XlsxOutputs, TheSheetHoldsTheCsvsCells)
{
    // The four rows have the same columns, and each puts a hard value in a different place. The
    // NULLs stand in the first, third and last columns, so a blank before a value and a blank at
    // the end of a line are both compared.
    ReportDefinition odd = oneQuery(QStringLiteral(
        "SELECT 'A & B <c> \"d\"; e' AS CDEMPRESA, 'x' || char(1) || 'y' || char(9) || 'z' AS TX, -1234.565 AS VL, '2026-03-04' AS DT "
        "UNION ALL SELECT ' começa e acaba ', '_x0041_ e _x', 0, '1899-12-31' "
        "UNION ALL SELECT '😀 fora do plano', '=1+1', 12345678901.2, NULL "
        "UNION ALL SELECT NULL, '-5', NULL, '9999-12-31'"));
    const auto column = [](const char* field, ColumnFormat format) {
        ReportColumn c;
        c.field = QLatin1String(field);
        c.caption = QLatin1String(field);
        c.format = format;
        return c;
    };
    odd.layout.columns << column("TX", ColumnFormat::Text) << column("VL", ColumnFormat::Money) << column("DT", ColumnFormat::Date);
    // The total adds a line below the rows, so a computed amount is compared too and not just the
    // values read.
    odd.layout.totals << QStringLiteral("VL");

    // Each entry makes one report in the format it is given, so both files of a case come from the
    // same data. The demo reports share one filter, which is why each sets it again before it
    // exports.
    const std::function<void(ExportFormat, const QString&)> exports[] = {
        [&](ExportFormat f, const QString& file) { exportDefinition(odd, QStringLiteral("teste.json"), rpdd, env, f, file); },
        [&](ExportFormat f, const QString& file) { goldenFilter(kMain, filter); exportReport(entry(kMain), rpdd, env, f, file); },
        [&](ExportFormat f, const QString& file) { goldenFilter(kZelquora, filter); exportReport(entry(kZelquora), rpdd, env, f, file); },
        [&](ExportFormat f, const QString& file) { goldenFilter(kMirvantel, filter); exportReport(entry(kMirvantel), rpdd, env, f, file); },
    };
    int i = 0;
    for (const auto& run : exports) {
        const std::string what = "caso " + std::to_string(++i);
        const QString xlsx = outFile(QStringLiteral("celulas.xlsx")), csv = outFile(QStringLiteral("celulas.csv"));
        run(ExportFormat::Xlsx, xlsx);
        run(ExportFormat::Csv, csv);
        const QByteArray zip = readAll(xlsx);
        const QList<QByteArray> names = zipNames(zip);
        EXPECT_GE(names.size(), 8) << what;
        // Parses each part to its end, whatever it holds; the cells are compared further down.
        for (const QByteArray& name : names) {
            QXmlStreamReader part(zipPart(zip, name));
            while (!part.atEnd())
                part.readNext();
            EXPECT_FALSE(part.hasError()) << what << " " << name.toStdString() << ": " << part.errorString().toStdString();
        }

        const std::vector<QStringList> sheet = sheetAsCsv(zip, "xl/worksheets/sheet1.xml");
        const std::vector<QStringList> lines = csvRows(readAll(csv));
        // The number of frozen rows is also the row of the captions. toInt gives 0 when there is
        // no pane, and the check below stops the test before that is used as an index.
        const int frozen = QRegularExpression(QStringLiteral("<pane ySplit=\"(\\d+)\""))
                               .match(QString::fromUtf8(zipPart(zip, "xl/worksheets/sheet1.xml")))
                               .captured(1)
                               .toInt();
        ASSERT_GT(frozen, 0) << what;
        const QStringList captions = sheet[std::size_t(frozen - 1)];
        // The CSV may have another number of lines above its captions than the sheet, so the start
        // is found by the captions' texts and not by a fixed line.
        const auto first = std::find(lines.begin(), lines.end(), captions);
        ASSERT_NE(first, lines.end()) << what << ": " << captions.join(u';').toStdString();
        QStringList expected, got;
        for (auto line = first; line != lines.end(); ++line) {
            // Both are counted from the captions: with 6 frozen rows, the second line after them
            // in the CSV is index 7 of the sheet.
            const std::size_t row = std::size_t(frozen - 1 + (line - first));
            expected << line->join(u'|');
            // A row past the sheet's end reads as blank, so a blank line at the end of the CSV,
            // which makes no cell, still agrees.
            got << (row < sheet.size() ? sheet[row] : QStringList()).join(u'|');
        }
        // Guards against two nearly empty files that agree because there is nothing to compare.
        EXPECT_GT(expected.size(), 3) << what;
        EXPECT_EQ(got.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << what;
        // The loop goes by the CSV's lines and would not notice more rows in the sheet; this does.
        EXPECT_LE(sheet.size(), std::size_t(frozen - 1) + std::size_t(lines.end() - first)) << what;
    }
}

// Each column is as wide as what it shows, whatever share of the printed line the definition
// gives it, and aligned as the definition says: a date beside a number to its right does not
// run into it.
TEST_F(XlsxOutputs, ColumnsAreAsWideAsTheirContentAndAlignedAsDefined)
{
    ReportDefinition d = oneQuery(QStringLiteral(
        "SELECT '01' AS CDEMPRESA, '2026-03-04' AS DT, 123456 AS NR, 'uma descrição bem mais longa que a coluna' AS TX, "
        "987654321.99 AS VL"));
    const auto column = [](const char* field, ColumnFormat format, double width, ColumnAlign align) {
        ReportColumn c;
        c.field = QLatin1String(field);
        c.caption = QStringLiteral("N");
        c.format = format;
        c.width = width;
        c.align = align;
        return c;
    };
    // The widths given are at odds with the content on purpose: 40 for two letters and 5 for the
    // longest text. Were they used in the workbook, the bounds below would fail.
    d.layout.columns[0].width = 40; // a wide share of the page for a two-letter code
    d.layout.columns[0].caption = QStringLiteral("N");
    // NR is a Text column aligned to the right, so an alignment taken from the format and not from
    // the definition would be caught.
    d.layout.columns << column("DT", ColumnFormat::Date, 4, ColumnAlign::Left) << column("NR", ColumnFormat::Text, 2, ColumnAlign::Right)
                     << column("TX", ColumnFormat::Text, 5, ColumnAlign::Left) << column("VL", ColumnFormat::Money, 3, ColumnAlign::Right);
    const QString file = outFile(QStringLiteral("larguras.xlsx"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Xlsx, file);
    const QByteArray zip = readAll(file);
    const QString sheet = QString::fromUtf8(zipPart(zip, "xl/worksheets/sheet1.xml"));

    std::vector<double> widths;
    // The back reference asks for the same first and last column, so each element stands for one
    // column and the widths line up with the table below.
    for (auto it = QRegularExpression(QStringLiteral("<col min=\"(\\d+)\" max=\"\\1\" width=\"([0-9.]+)\"")).globalMatch(sheet); it.hasNext();)
        widths.push_back(it.next().captured(2).toDouble());
    ASSERT_EQ(widths.size(), 5u) << sheet.left(2000).toStdString();
    // The lengths are those of the text as shown, not as stored: the date takes 10 characters, and
    // the amount 14 with its points and comma.
    const struct {
        const char* shows;
        std::size_t characters;
    } shown[] = {{"01", 2}, {"04/03/2026", 10}, {"123456", 6}, {"uma descrição bem mais longa que a coluna", 41},
                 {"987.654.321,99", 14}};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        EXPECT_GE(widths[i], double(shown[i].characters) + 1) << shown[i].shows;
        // The upper bound is a quarter more than the text plus 3: 15.5 for the date. For "01" that
        // gives 5.5, so the floor of 6 applies.
        EXPECT_LE(widths[i], std::max(double(shown[i].characters) * 1.25 + 3, 6.0)) << shown[i].shows;
    }

    // The alignment of each data cell's style, in the order of the columns.
    QStringList aligns;
    QXmlStreamReader styles(zipPart(zip, "xl/styles.xml"));
    QStringList xfs;
    while (!styles.atEnd()) {
        styles.readNext();
        // The xf elements with an xfId are those that cells refer to, so the list keeps the order
        // of the cells' style numbers. An alignment belongs to the xf it stands in, which is the
        // last one added.
        if (styles.isStartElement() && styles.name() == u"xf" && styles.attributes().hasAttribute(QStringLiteral("xfId")))
            xfs << QString();
        else if (styles.isStartElement() && styles.name() == u"alignment" && !xfs.isEmpty())
            xfs.last() = styles.attributes().value(QStringLiteral("horizontal")).toString();
    }
    const int frozen = QRegularExpression(QStringLiteral("<pane ySplit=\"(\\d+)\"")).match(sheet).captured(1).toInt();
    // The first row of data comes right after the frozen ones.
    const QString rowXml =
        QRegularExpression(QStringLiteral("<row r=\"%1\">((?:(?!</row>).)*)</row>").arg(frozen + 1)).match(sheet).captured(1);
    for (auto it = QRegularExpression(QStringLiteral("<c r=\"[A-Z]+\\d+\" s=\"(\\d+)\"")).globalMatch(rowXml); it.hasNext();)
        aligns << xfs.value(it.next().captured(1).toInt());
    EXPECT_EQ(aligns, (QStringList{"left", "left", "right", "left", "right"}));
}

// A chart has a sheet of its own after the report's; over a period without movement it says so
// there and draws nothing (a chart over no cells is one that spreadsheets refuse). A report
// without a chart is one sheet.
TEST_F(XlsxOutputs, TheChartsSheetSaysWhenThereIsNoMovementAndOnlyAChartHasOne)
{
    // Two reports with a chart and one without, so a chart's sheet added to every workbook would
    // fail as surely as one left out.
    const struct {
        const char* report;
        bool chart;
    } cases[] = {{kMain, true}, {kMirvantel, true}, {kZelquora, false}};
    for (const auto& c : cases) {
        // One day in 2035, where the demo data has no movement, so the report comes out without
        // rows to draw.
        filter.dataIni = filter.dataFin = fromQDate(QDate(2035, 1, 1));
        const QString file = outFile(QStringLiteral("vazio.xlsx"));
        exportReport(entry(c.report), rpdd, env, ExportFormat::Xlsx, file);
        const QByteArray zip = readAll(file);
        const QString book = QString::fromUtf8(zipPart(zip, "xl/workbook.xml"));
        ASSERT_TRUE(book.contains(QStringLiteral("<sheet name=\"Relatório\""))) << c.report;
        EXPECT_EQ(book.contains(QStringLiteral("<sheet name=\"Gráfico\"")), c.chart) << c.report;
        const auto cells = sheetCells(zip, "xl/worksheets/sheet2.xml");
        // The map is compared whole: the sentence in A1 must be the one cell of the chart's sheet.
        if (c.chart)
            EXPECT_EQ(cells, (std::map<QString, QString>{{QStringLiteral("A1"), noChartDataText()}})) << c.report;
        else
            EXPECT_TRUE(zipPart(zip, "xl/worksheets/sheet2.xml").isEmpty()) << c.report;
        // Asked of all three reports: with nothing to draw, even those that have a chart must not
        // carry a chart part or a drawing part.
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
    // The second row turns 40 zero bytes into 80 hex digits and those into 80 letters x, well past
    // the limit of 50.
    ReportDefinition d = oneQuery(QStringLiteral("SELECT 'A' || CHAR(0) || 'B' AS CDEMPRESA UNION ALL "
                                                 "SELECT REPLACE(HEX(ZEROBLOB(40)), '0', 'x')"));
    // A query of values feeds the heading, which does not pass through a column, so both ways into
    // the output are tried.
    ReportQuery values;
    values.name = QStringLiteral("nota");
    values.role = ReportQuery::Role::Values;
    values.sql = QStringList{QStringLiteral("SELECT 'C' || CHAR(0) || 'D' AS TEXTO")};
    d.queries << values;
    d.layout.heading = QStringLiteral("{nota.TEXTO}");
    // Wide enough for the 50 letters on one line: a run broken over two lines would not be found
    // in the PDF's text.
    d.layout.columns[0].width = 200;
    const QByteArray nulShown = QStringLiteral("A\uFFFDB").toUtf8();
    // The text kept, then a blank and the mark, whose three dots are one character of three bytes
    // in UTF-8.
    const QByteArray cut = QByteArray(50, 'x') + " [\xE2\x80\xA6]";
    const QByteArray heading = QStringLiteral("C\uFFFDD").toUtf8();

    const QString csv = outFile(QStringLiteral("corte.csv"));
    // Run as a job, and not through exportDefinition, because the notice about the cut is read
    // from the job.
    ReportJob job(ReportRequest::prepare(d, QStringLiteral("teste.json"), rpdd, env, ReportTarget::toFile(ExportFormat::Csv, csv)));
    job.runToEnd();
    EXPECT_EQ(job.notice(), QStringLiteral("Um valor com mais de 50 caracteres foi cortado no relatório \"Teste\" e termina "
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
        // 51 letters in a row would mean that the value got past the limit somewhere, even if a
        // cut copy is there as well.
        EXPECT_FALSE(bytes.contains(QByteArray(51, 'x')));
    }

    const QString xlsx = outFile(QStringLiteral("corte.xlsx"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Xlsx, xlsx);
    const QByteArray zip = readAll(xlsx);
    EXPECT_FALSE(zipPart(zip, "xl/sharedStrings.xml").contains('\0'));
    EXPECT_FALSE(zipPart(zip, "xl/worksheets/sheet1.xml").contains('\0'));
    QStringList texts;
    // The texts are taken without their cells' positions: what matters here is that each is in the
    // sheet, not where.
    for (const auto& [ref, text] : sheetCells(zip, "xl/worksheets/sheet1.xml"))
        texts << text;
    EXPECT_TRUE(texts.contains(QString::fromUtf8(nulShown))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(cut))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(heading))) << texts.join(u'|').toStdString();

    const QString pdf = outFile(QStringLiteral("corte.pdf"));
    exportDefinition(d, QStringLiteral("teste.json"), rpdd, env, ExportFormat::Pdf, pdf);
    QProcess text;
    // Needs the pdftotext program on the machine. The last argument sends the text to the standard
    // output, where it is read.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QByteArray printed = text.readAllStandardOutput();
    EXPECT_FALSE(printed.contains('\0'));
    // The PDF is searched for the run of letters alone, 50 but not 51, which shows the cut without
    // asking how the mark was drawn.
    EXPECT_TRUE(printed.contains(QByteArray(50, 'x'))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QByteArray(51, 'x')));
    setValueLengthLimit(before);
}

} // namespace
