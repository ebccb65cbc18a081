// Faults while hostapp's batch mode writes a report file, as a script meets them: a file-size
// limit, a full or read-only disk, a full temporary area, termination signals, the identity
// of the file written (mode, owner, symbolic link), and folders shared with other users. Each ends with the earlier file as it was or
// the new one whole, one message of ours when it fails, and no temporary in sight.
#include "host/app/demo/demo_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tests/support/demo_sign_in.h"
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QStringList kFormats = {QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("html"), QStringLiteral("xlsx")};
const QByteArray kEarlier = "relatório anterior, que deve ficar como está\n";

struct Outcome {
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int code = -1; // the signal's number when killed
    QString out, err;
    QStringList errors() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Everything in a folder, hidden names included.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// The size of the sheet inside a workbook, as its zip directory records it; -1 when the
// directory cannot be read.
qint64 sheetSize(const QString& xlsx)
{
    const QByteArray b = readAll(xlsx);
    qsizetype eocd = b.size() - 22;
    while (eocd >= 0 && le32(b, eocd) != 0x06054b50u)
        --eocd;
    if (eocd < 0)
        return -1;
    qsizetype at = le32(b, eocd + 16);
    for (int i = 0; i < le16(b, eocd + 10) && at + 46 <= b.size(); ++i) {
        const quint16 name = le16(b, at + 28);
        if (b.mid(at + 46, name) == "xl/worksheets/sheet1.xml")
            return le32(b, at + 24);
        at += 46 + name + le16(b, at + 30) + le16(b, at + 32);
    }
    return -1;
}

// What a whole file of each format begins and ends with.
bool looksWhole(const QString& file, const QString& format)
{
    const QByteArray b = readAll(file);
    if (format == u"pdf")
        return b.startsWith("%PDF") && b.trimmed().endsWith("%%EOF");
    if (format == u"csv")
        return b.startsWith("\xEF\xBB\xBF") && b.endsWith("\r\n");
    if (format == u"html")
        return b.startsWith("<!DOCTYPE html>") && b.endsWith("</html>\n");
    return b.startsWith("PK") && sheetSize(file) > 0;
}

class OutputFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        demo = dir->filePath(QStringLiteral("demo.db"));
        host::demo::createDemoDatabaseFile(demo);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        volumeFile.clear();
    }

    // A database large enough that an export is still running when a signal comes.
    static QString volume()
    {
        QString& file = volumeFile;
        if (file.isEmpty()) {
            file = dir->filePath(QStringLiteral("volume.db"));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("volume"));
                db.setDatabaseName(file);
                EXPECT_TRUE(db.open());
                host::demo::createVolumeDatabase(db, 4, 12, 100000, 475);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("volume"));
        }
        return file;
    }

    // A fresh folder for one case.
    static QString folder(const QString& name)
    {
        const QString path = dir->filePath(name);
        QDir(path).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The batch that exports to out: print for a PDF, save-as for the others.
    static QStringList batch(const QString& database, const QString& out, const QStringList& steps = {})
    {
        const QString action = out.endsWith(QLatin1String(".pdf")) ? QStringLiteral("sbtPrint") : QStringLiteral("sbtSalvarComo");
        return QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), database, QStringLiteral("--out"), out,
                           QStringLiteral("--open"), QStringLiteral("FXM47500")} +
               steps + QStringList{QStringLiteral("--click"), action};
    }
    static QStringList quarter()
    {
        return {QStringLiteral("--set"), QStringLiteral("depDataIni=01/01/2026"), QStringLiteral("--set"),
                QStringLiteral("depDataFin=31/03/2026"), QStringLiteral("--set"), QStringLiteral("chbReal=on")};
    }
    static QStringList wholeYear()
    {
        return {QStringLiteral("--set"), QStringLiteral("depDataIni=01/01/2026"), QStringLiteral("--set"),
                QStringLiteral("depDataFin=31/12/2026"), QStringLiteral("--set"), QStringLiteral("chbPrevisto=on"),
                QStringLiteral("--set"), QStringLiteral("chbReal=on")};
    }

    static void prepare(QProcess& p, const QString& program, const QStringList& args, const std::function<void()>& inChild)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir->filePath(QStringLiteral("cache")));
        // Qt's note about a runtime folder it must guess would be a second line on standard error.
        const QString runtime = dir->filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // hostapp's own arguments, or those it gets through a wrapper: signed in before --open.
        QStringList arguments = args;
        testing_support::signInByDefault(arguments, env);
        p.setProcessEnvironment(env);
        if (inChild)
            p.setChildProcessModifier(inChild);
        p.setProgram(program);
        p.setArguments(arguments);
    }

    static Outcome finish(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(300000));
        return {p.exitStatus(), p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // hostapp started by a shell that set a file-size limit first (ulimit -f counts blocks of
    // 512 bytes), as a profile or a service manager sets one: what becomes of the signal is the
    // program's own business.
    static Outcome runLimited(qint64 bytes, const QStringList& args)
    {
        return run(QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(bytes / 512),
                               QStringLiteral(TEST_BINARY_DIR "/bin/hostapp")} + args,
                   {}, QStringLiteral("sh"));
    }

    static Outcome run(const QStringList& args, const std::function<void()>& inChild = {},
                       const QString& program = QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"))
    {
        QProcess p;
        prepare(p, program, args, inChild);
        p.start();
        return finish(p);
    }

    static QTemporaryDir* dir;
    static QString demo, volumeFile;
};

QTemporaryDir* OutputFaults::dir = nullptr;
QString OutputFaults::demo;
QString OutputFaults::volumeFile;

// ---------------------------------------------------------------- file-size limit

TEST_F(OutputFaults, AFileSizeLimitEndsInOneMessageAndKeepsTheEarlierFile)
{
    int cases = 0;
    for (const QString& format : kFormats) {
        const QString reference = folder(QStringLiteral("ref-") + format) + QStringLiteral("/r.") + format;
        const Outcome whole = run(batch(demo, reference, quarter()));
        ASSERT_EQ(whole.code, 0) << whole.err.toStdString();
        const qint64 size = QFileInfo(reference).size();
        ASSERT_GT(size, 4096) << format.toStdString();

        // Early, half way, near the end (for a workbook, where its directory is written), in whole
        // blocks, as the shell sets them. The code at a run's foot is its own, and may add a few
        // glyphs to a PDF's face: the last limit stays clear of what that moves.
        const QList<qint64> limits{1024, size / 2, size - std::max<qint64>(512, size / 16)};
        for (qint64 limit : limits) {
            limit = std::max<qint64>(512, limit / 512 * 512);
            ++cases;
            const QString what = format + QStringLiteral(" até %1 bytes").arg(limit);
            const QString out = folder(QStringLiteral("limit"));
            const QString file = out + QStringLiteral("/relatorio.") + format;
            writeFile(file, kEarlier);
            const Outcome r = runLimited(limit, batch(demo, file, quarter()));
            EXPECT_EQ(r.exit, QProcess::NormalExit) << what.toStdString();
            EXPECT_EQ(r.code, 1) << what.toStdString();
            EXPECT_EQ(r.errors(), QStringList{QStringLiteral("Erro: Não foi possível gravar o arquivo \"%1\": o arquivo passaria "
                                                             "do tamanho máximo permitido para um arquivo. O arquivo anterior "
                                                             "foi mantido.")
                                                  .arg(file)})
                << what.toStdString();
            EXPECT_EQ(readAll(file), kEarlier) << what.toStdString();
            EXPECT_EQ(entries(out), QStringList{QStringLiteral("relatorio.") + format}) << what.toStdString();
        }
    }
    RecordProperty("cases", cases);
}

// ---------------------------------------------------------------- full and read-only disks

// Runs hostapp in a mount namespace of its own, where a small file system can be full or
// read-only without root: the folder given is mounted over with it, the earlier file copied in.
// Prints "status=N", "same=0|1" (whether the file is still the earlier one), then the folder.
const char* const kDiskScript = R"sh(
set -u
case=$1; out=$2; earlier=$3; name=$4; shift 4
case "$case" in
  full) mount -t tmpfs -o size=32k tmpfs "$out" 2>/dev/null || exit 77
        cp "$earlier" "$out/$name" ;;
  readonly) mount -t tmpfs -o size=1m tmpfs "$out" 2>/dev/null || exit 77
        cp "$earlier" "$out/$name"
        mount -o remount,bind,ro "$out" 2>/dev/null || exit 77 ;;
  tmpdir) mount -t tmpfs -o size=4k tmpfs "$TMPDIR" 2>/dev/null || exit 77 ;;
esac
"$@"
echo "status=$?"
cmp -s "$earlier" "$out/$name"
echo "same=$?"
ls -A "$out"
)sh";

class DiskFaults : public OutputFaults {
protected:
    // In CI the machine is known to allow it: a missing namespace there is a failure, not a skip.
    static void noNamespace()
    {
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "sem namespace de montagem (unshare --mount) na máquina de CI";
        GTEST_SKIP() << "sem namespace de montagem nesta máquina (unshare --mount)";
    }

    // The output of kDiskScript, or nothing when this machine cannot make the namespace.
    Outcome onDisk(const QString& which, const QString& out, const QString& earlier, const QString& name,
                   const QStringList& hostapp, const QString& tmpdir = QString())
    {
        QStringList args{QStringLiteral("--mount")};
        if (::geteuid() != 0)
            args << QStringLiteral("--map-root-user");
        args << QStringLiteral("sh") << QStringLiteral("-c") << QString::fromLatin1(kDiskScript) << QStringLiteral("sh") << which
             << out << earlier << name << QStringLiteral(TEST_BINARY_DIR "/bin/hostapp") << hostapp;
        QProcess p;
        prepare(p, QStringLiteral("unshare"), args, {});
        if (!tmpdir.isEmpty()) {
            QProcessEnvironment env = p.processEnvironment();
            env.insert(QStringLiteral("TMPDIR"), tmpdir);
            p.setProcessEnvironment(env);
        }
        p.start();
        const Outcome r = finish(p);
        if (r.exit != QProcess::NormalExit || r.code != 0 || !r.out.startsWith(QLatin1String("status=")))
            return {};
        return r;
    }
};

TEST_F(DiskFaults, AFullOrReadOnlyDiskSaysSoAndKeepsTheEarlierFile)
{
    const QString earlier = dir->filePath(QStringLiteral("earlier"));
    writeFile(earlier, kEarlier);
    struct Case {
        const char* disk;
        const char* message; // %1 is the file
    } const cases[] = {
        {"full", "Erro: Não há espaço no disco para gravar o arquivo \"%1\". O arquivo anterior foi mantido."},
        {"readonly", "Erro: Não foi possível gravar o arquivo \"%1\": o disco é somente leitura. O arquivo anterior foi mantido."},
    };
    for (const Case& c : cases)
        for (const QString& format : kFormats) {
            const QString what = QString::fromLatin1(c.disk) + u' ' + format;
            const QString out = folder(QStringLiteral("disk"));
            const QString name = QStringLiteral("relatorio.") + format;
            const QString file = out + u'/' + name;
            const Outcome r = onDisk(QString::fromLatin1(c.disk), out, earlier, name, batch(demo, file, quarter()));
            if (r.out.isEmpty())
                return noNamespace();
            const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
            EXPECT_EQ(lines.value(0), QStringLiteral("status=1")) << what.toStdString() << r.err.toStdString();
            EXPECT_EQ(r.errors(), QStringList{QString::fromUtf8(c.message).arg(file)}) << what.toStdString();
            EXPECT_EQ(lines.value(1), QStringLiteral("same=0")) << what.toStdString(); // the earlier file, byte for byte
            EXPECT_EQ(lines.mid(2), QStringList{name}) << what.toStdString();
        }
}

TEST_F(DiskFaults, AFullTemporaryAreaDoesNotSpoilAWorkbook)
{
    const QString reference = folder(QStringLiteral("tmp-ref")) + QStringLiteral("/r.xlsx");
    ASSERT_EQ(run(batch(demo, reference, quarter())).code, 0);
    const QString out = folder(QStringLiteral("tmp-out"));
    const QString file = out + QStringLiteral("/r.xlsx");
    const QString tmp = folder(QStringLiteral("tmp-small"));
    const Outcome r = onDisk(QStringLiteral("tmpdir"), out, reference, QStringLiteral("r.xlsx"), batch(demo, file, quarter()), tmp);
    if (r.out.isEmpty())
        return noNamespace();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("status=0"))) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(sheetSize(file), sheetSize(reference));
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("r.xlsx")});
}

// The engine's own scratch files while it sorts a large read: a full temporary area or the
// size limit is said in Portuguese before the engine's words, and no file is written.
TEST_F(DiskFaults, TheEnginesScratchFilesFullOrAtTheLimitAreSaidInPortuguese)
{
    const QString reports = folder(QStringLiteral("sort-reports"));
    writeFile(reports + QStringLiteral("/FXM475_01.json"),
              R"({"version": 1, "code": "FXM475", "title": "Lançamentos em ordem",
                  "queries": [{"name": "dados", "sql": "SELECT DSLANCAMENTO AS CDEMPRESA FROM FLUXOCAIXA ORDER BY DSLANCAMENTO DESC, NRLANCAMENTO"}],
                  "layout": {"columns": [{"field": "CDEMPRESA", "caption": "Lançamento", "format": "text"}]}})");
    const QString earlier = dir->filePath(QStringLiteral("earlier"));
    writeFile(earlier, kEarlier);
    const auto steps = [&](const QString& file) {
        QStringList args = batch(volume(), file);
        args.insert(args.indexOf(QStringLiteral("--open")), QStringLiteral("--reports"));
        args.insert(args.indexOf(QStringLiteral("--open")), reports);
        return args;
    };
    const QString head = QStringLiteral("a consulta \"dados\" do relatório \"Lançamentos em ordem\" não pôde ser feita");

    // The temporary area full.
    const QString out = folder(QStringLiteral("sort-out"));
    const QString file = out + QStringLiteral("/r.csv");
    const Outcome full = onDisk(QStringLiteral("tmpdir"), out, earlier, QStringLiteral("r.csv"), steps(file),
                                folder(QStringLiteral("sort-tmp")));
    if (full.out.isEmpty())
        return noNamespace();
    EXPECT_TRUE(full.out.startsWith(QLatin1String("status=1"))) << full.out.toStdString() << full.err.toStdString();
    ASSERT_EQ(full.errors().size(), 1) << full.err.toStdString();
    EXPECT_TRUE(full.errors()[0].startsWith(QStringLiteral("Erro: Não há espaço no disco para o banco de dados (SQLite ")))
        << full.err.toStdString();
    EXPECT_TRUE(full.errors()[0].contains(head)) << full.err.toStdString();
    EXPECT_TRUE(full.errors()[0].contains(QStringLiteral("Mensagem do banco de dados: "))) << full.err.toStdString();

    // The size limit, set in the shell.
    const QString limited = folder(QStringLiteral("sort-limit")) + QStringLiteral("/r.csv");
    const Outcome limit = runLimited(64 * 1024, steps(limited));
    EXPECT_EQ(limit.code, 1) << limit.err.toStdString();
    ASSERT_EQ(limit.errors().size(), 1) << limit.err.toStdString();
    EXPECT_TRUE(limit.errors()[0].startsWith(QStringLiteral("Erro: Um arquivo de trabalho do banco de dados (SQLite ")))
        << limit.err.toStdString();
    EXPECT_TRUE(limit.errors()[0].contains(head)) << limit.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(limited));
}

// ---------------------------------------------------------------- signals

TEST_F(OutputFaults, ASignalMidExportLeavesTheEarlierFileAndTheNextRunSucceeds)
{
    enum Phase { Started, Writing }; // the temporary exists / holds bytes already
    struct Case {
        const char* format;
        int signal;
        Phase phase;
    } const cases[] = {
        {"pdf", SIGTERM, Writing},  {"pdf", SIGINT, Writing},   {"pdf", SIGKILL, Writing},
        {"csv", SIGTERM, Writing},  {"csv", SIGINT, Writing},   {"csv", SIGKILL, Writing},
        {"html", SIGTERM, Writing}, {"html", SIGINT, Writing},  {"html", SIGKILL, Writing},
        {"xlsx", SIGTERM, Started}, {"xlsx", SIGINT, Started},  {"xlsx", SIGKILL, Started},
        {"xlsx", SIGTERM, Writing}, {"xlsx", SIGKILL, Writing}, // while the sheet is being deflated
    };
    const QString database = volume();
    for (const Case& c : cases) {
        const QString format = QString::fromLatin1(c.format);
        const std::string what = format.toStdString() + " " + strsignal(c.signal) + (c.phase == Started ? ", no início" : ", gravando");
        const QString out = folder(QStringLiteral("signal"));
        const QString name = QStringLiteral("relatorio.") + format;
        const QString file = out + u'/' + name;
        writeFile(file, kEarlier);

        QProcess p;
        prepare(p, QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), batch(database, file, wholeYear()), {});
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        const auto temporary = [&]() -> QFileInfo {
            for (const QString& e : entries(out))
                if (e.startsWith(u'.') && e.endsWith(QLatin1String(".tmp")))
                    return QFileInfo(out + u'/' + e);
            return {};
        };
        // Waits for the export to reach the phase; the process ending first fails the case.
        bool reached = false;
        while (!reached && p.state() == QProcess::Running) {
            const QFileInfo t = temporary();
            reached = t.exists() && (c.phase == Started || t.size() > 0);
            if (!reached)
                p.waitForFinished(1);
        }
        ASSERT_TRUE(reached) << what << ": a exportação terminou antes do sinal";
        ::kill(pid_t(p.processId()), c.signal);
        const Outcome r = finish(p);
        EXPECT_EQ(r.exit, QProcess::CrashExit) << what;
        EXPECT_EQ(r.code, c.signal) << what;
        EXPECT_EQ(readAll(file), kEarlier) << what;
        QStringList left = entries(out);
        left.removeOne(name);
        if (c.signal == SIGKILL) {
            // Nothing can remove a temporary then; it is hidden.
            for (const QString& e : left)
                EXPECT_TRUE(e.startsWith(u'.')) << what << ": " << e.toStdString();
        } else {
            EXPECT_EQ(left, QStringList{}) << what;
        }

        // The next run that writes in the folder sweeps what no live process holds.
        const Outcome again = run(batch(database, file));
        EXPECT_EQ(again.code, 0) << what << ": " << again.err.toStdString();
        EXPECT_EQ(again.err, QString()) << what;
        EXPECT_TRUE(looksWhole(file, format)) << what;
        EXPECT_EQ(entries(out), QStringList{name}) << what;
    }
}

// ---------------------------------------------------------------- identity of the file

TEST_F(OutputFaults, TheFileKeepsItsIdentity)
{
    const auto mode = [](const QString& f) {
        struct stat st {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const auto umaskTo = [](mode_t m) { return [m] { ::umask(m); }; };
    for (const QString& format : kFormats) {
        const std::string f = format.toStdString();
        const QString out = folder(QStringLiteral("identity"));
        const QString name = QStringLiteral("relatorio.") + format;
        const QString file = out + u'/' + name;

        // A new file gets what the umask gives.
        EXPECT_EQ(run(batch(demo, file), umaskTo(027)).code, 0) << f;
        EXPECT_EQ(mode(file), 0640) << f;

        // A replaced file keeps its mode, whatever the umask.
        writeFile(file, kEarlier);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0604), 0);
        EXPECT_EQ(run(batch(demo, file), umaskTo(077)).code, 0) << f;
        EXPECT_EQ(mode(file), 0604) << f;
        EXPECT_TRUE(looksWhole(file, format)) << f;

        // ... and its owner and group, where the process may give them.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
            EXPECT_EQ(run(batch(demo, file)).code, 0) << f;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u) << f;
            EXPECT_EQ(st.st_gid, 65534u) << f;
        }

        // A symbolic link is written through: the link stays, the file it names is replaced.
        const QString real = folder(QStringLiteral("identity-real"));
        const QString target = real + QStringLiteral("/destino.") + format;
        writeFile(target, kEarlier);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        const QString link = out + QStringLiteral("/atalho.") + format;
        const QByteArray relative = "../identity-real/destino." + format.toLatin1();
        ASSERT_EQ(::symlink(relative.constData(), QFile::encodeName(link).constData()), 0);
        const Outcome r = run(batch(demo, link));
        EXPECT_EQ(r.code, 0) << f << ": " << r.err.toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath()) << f;
        EXPECT_TRUE(looksWhole(target, format)) << f;
        EXPECT_EQ(mode(target), 0640) << f;
        EXPECT_EQ(entries(real), QStringList{QStringLiteral("destino.") + format}) << f;
        EXPECT_EQ(entries(out), (QStringList{QStringLiteral("atalho.") + format, name})) << f;

        // A link to a file not there yet makes that file.
        ASSERT_TRUE(QFile::remove(target));
        EXPECT_EQ(run(batch(demo, link), umaskTo(022)).code, 0) << f;
        EXPECT_TRUE(looksWhole(target, format)) << f;
        EXPECT_EQ(mode(target), 0644) << f;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << f;
    }
}

// ---------------------------------------------------------------- shared folders

// A second user of the machine, as the tests that need one see it: "nobody".
constexpr uid_t kOther = 65534;
constexpr gid_t kOtherGroup = 65534;

// Takes the second user's identity in a child about to run a program.
void becomeOther()
{
    ::setgroups(0, nullptr);
    if (::setgid(kOtherGroup) != 0 || ::setuid(kOther) != 0)
        ::_exit(120);
}

// Makes a symbolic link as the second user would (system calls alone in the child).
bool symlinkAsOther(const QString& to, const QString& link)
{
    const QByteArray t = QFile::encodeName(to), l = QFile::encodeName(link);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeOther();
        ::_exit(::symlink(t.constData(), l.constData()) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SharedFolders : public OutputFaults {
protected:
    void SetUp() override
    {
        // Acting as a second user takes root's right to change identity (CI runs as root).
        if (::geteuid() != 0) {
            if (qEnvironmentVariable("CI") == u"true")
                FAIL() << "os testes de pasta compartilhada pedem root na máquina de CI";
            GTEST_SKIP() << "agir como um segundo usuário pede root";
        }
    }

    // A sticky folder anyone may write in, as /tmp, owned by owner.
    static QString stickyFolder(const QString& name, uid_t owner)
    {
        const QString path = folder(name);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner == 0 ? 0 : kOtherGroup), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 01777), 0);
        return path;
    }
};

TEST_F(SharedFolders, ALinkInAStickyFolderIsFollowedOnlyWhenItIsTheUsersOrTheFolderOwners)
{
    // Every path above the folders must be open to the second user.
    ASSERT_EQ(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
    const QString mine = folder(QStringLiteral("mine")) + QStringLiteral("/privado.csv");
    struct Case {
        const char* what;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } const cases[] = {
        {"another user's link", 0, kOther, false},
        {"the user's own link", 0, 0, true},
        {"the folder owner's link", kOther, kOther, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mine, kEarlier);
        const QString shared = stickyFolder(QStringLiteral("shared"), c.folderOwner);
        const QString link = shared + QStringLiteral("/relatorio.csv");
        if (c.linkOwner == 0)
            ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(link).constData()), 0);
        else
            ASSERT_TRUE(symlinkAsOther(mine, link));
        const Outcome r = run(batch(demo, link));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), mine) << "the link stays";
        EXPECT_EQ(entries(shared), QStringList{QStringLiteral("relatorio.csv")});
        if (c.followed) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(looksWhole(mine, QStringLiteral("csv")));
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.errors(), QStringList{QStringLiteral("Erro: Não foi possível gravar o arquivo \"%1\": é um link "
                                                             "simbólico de outro usuário numa pasta compartilhada, e ele não "
                                                             "é seguido (o arquivo a que ele aponta não é alterado); escolha "
                                                             "outro nome.")
                                                  .arg(link)});
            EXPECT_EQ(readAll(mine), kEarlier);
        }
    }
}

// As the shell refuses "> file" on a file its user made read-only, for a user to whom the rights
// apply (not root).
TEST_F(SharedFolders, AFileTheUserMadeReadOnlyIsRefusedAndKept)
{
    ASSERT_EQ(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
    const QString home = folder(QStringLiteral("other-home"));
    for (const char* sub : {"data", "config", "cache", "runtime", "out"})
        ASSERT_TRUE(QDir(home).mkpath(QString::fromLatin1(sub)));
    const QString database = home + QStringLiteral("/demo.db");
    ASSERT_TRUE(QFile::copy(demo, database));
    for (const QString& e : QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ASSERT_EQ(::chown(QFile::encodeName(home + u'/' + e).constData(), kOther, kOtherGroup), 0);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kOther, kOtherGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700), 0);

    for (const QString& format : kFormats) {
        SCOPED_TRACE(format.toStdString());
        const QString file = home + QStringLiteral("/out/relatorio.") + format;
        writeFile(file, kEarlier);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOther, kOtherGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        QProcess p;
        prepare(p, QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), batch(database, file), becomeOther);
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        p.setProcessEnvironment(env);
        p.start();
        const Outcome r = finish(p);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_EQ(r.errors(), QStringList{QStringLiteral("Erro: Não foi possível gravar: o arquivo \"%1\" está protegido contra "
                                                         "gravação (tire a proteção ou escolha outro nome). O arquivo anterior "
                                                         "foi mantido.")
                                              .arg(file)});
        EXPECT_EQ(readAll(file), kEarlier);
        EXPECT_EQ(entries(home + QStringLiteral("/out")), QStringList{QStringLiteral("relatorio.") + format});
        ::chmod(QFile::encodeName(file).constData(), 0644);
        QFile::remove(file);
    }
}

// A temporary that a live export holds is no stale one: a second export in the same folder
// leaves it, and both files come whole.
TEST_F(OutputFaults, TwoExportsInOneFolderLeaveEachOthersTemporaryAlone)
{
    const QString out = folder(QStringLiteral("together"));
    const QString slow = out + QStringLiteral("/ano.csv");
    QProcess p;
    prepare(p, QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), batch(volume(), slow, wholeYear()), {});
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    bool writing = false;
    while (!writing && p.state() == QProcess::Running) {
        for (const QString& e : entries(out))
            writing = writing || (e.startsWith(u'.') && e.endsWith(QLatin1String(".tmp")));
        if (!writing)
            p.waitForFinished(1);
    }
    ASSERT_TRUE(writing) << "the long export ended before the second one started";
    const QString quick = out + QStringLiteral("/trimestre.csv");
    const Outcome second = run(batch(demo, quick, quarter()));
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    const Outcome first = finish(p);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(looksWhole(slow, QStringLiteral("csv")));
    EXPECT_TRUE(looksWhole(quick, QStringLiteral("csv")));
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("ano.csv"), QStringLiteral("trimestre.csv")}));
}

} // namespace
