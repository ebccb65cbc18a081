// The first start of the host application builds its demo database; whatever stops or limits it,
// and however many start at once, no start is left with a broken database.
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/firebird.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "tests/support/demo_sign_in.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <csignal>
#include <signal.h>
#include <memory>
#include <ostream>
#include <sys/resource.h>

// GoogleTest finds a printer by argument-dependent lookup, which searches the namespace of
// QString, the global one. Inside the unnamed namespace below it would not be found and failures
// would not show the text in readable form.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

constexpr int kWait = 120000; // ms; only a hung start ever reaches it
// Lines hostapp writes on standard error for these tests, which wait for them through reaches().
// Both begin with "host-test: ", the prefix shown() uses to leave them out.
const QString kHalfway = QStringLiteral("host-test: banco de demonstração pela metade");
const QString kWaiting = QStringLiteral("host-test: aguardando outra criação");

// One hostapp process in batch mode, with the data folders of the test.
class Start {
public:
    // fileSizeBlocks: started by a shell that set that file-size limit first (ulimit -f, blocks
    // of 512 bytes), as a profile or a service manager sets one; the signal is left to hostapp.
    Start(const QString& root, const QStringList& args, bool paused = false, int fileSizeBlocks = -1)
    {
        // Without the display variables a start cannot lean on a desktop session. The pause
        // variable is removed as well, so one inherited from the caller's environment cannot hold
        // up a start that was not meant to pause.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("HOST_TEST_DEMO_PAUSE"));
        // The data home must stay root/data, because FirstStart::folder() works out the place of
        // the default database from it.
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        if (paused)
            env.insert(QStringLiteral("HOST_TEST_DEMO_PAUSE"), QStringLiteral("1"));
        QStringList arguments = QStringList{QStringLiteral("--batch")} + args +
                                QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500"), QStringLiteral("--dump-params")};
        testing_support::signInByDefault(arguments, env);
        // QProcess keeps a copy of the environment, so it has to be complete before this call.
        process_.setProcessEnvironment(env);
        // waitForReadyRead watches the current read channel alone. Without this, reaches() would
        // wait for standard output and miss the markers.
        process_.setReadChannel(QProcess::StandardError);
        const QString hostapp = QStringLiteral(TEST_BINARY_DIR "/bin/hostapp");
        // A limit of 0 is a real one, so a negative value means none. exec lets hostapp take the
        // shell's place, so the process id and the exit status seen here are those of hostapp, and
        // && keeps it from starting if the limit could not be set.
        if (fileSizeBlocks >= 0)
            process_.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"),
                                                             QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(fileSizeBlocks),
                                                             hostapp} + arguments);
        else
            process_.start(hostapp, arguments);
        EXPECT_TRUE(process_.waitForStarted(kWait));
    }

    // Reads standard error until the line appears; false when the process ends first.
    bool reaches(const QString& line)
    {
        // The text collects in err_, so a line that arrives in pieces is still found, and one that
        // was read earlier is found without waiting. A wait that runs out gives false, just as the
        // end of the process does.
        while (!err_.contains(line)) {
            if (!process_.waitForReadyRead(kWait))
                return false;
            err_ += QString::fromUtf8(process_.readAllStandardError());
        }
        return true;
    }
    void resume()
    {
        // Releases a start that is paused: a newline on its standard input, then the end of that
        // input.
        process_.write("\n");
        process_.closeWriteChannel();
    }
    // QProcess itself offers SIGTERM and SIGKILL but not SIGHUP, hence the direct call. The id
    // belongs to the running process, so this must come before finish().
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    void finish()
    {
        // status(), crashed() and out() hold the result only after this. Standard error is
        // appended, because reaches() may already have taken part of it.
        EXPECT_TRUE(process_.waitForFinished(kWait));
        err_ += QString::fromUtf8(process_.readAllStandardError());
        out_ = QString::fromUtf8(process_.readAllStandardOutput());
    }

    // Qt reports an end by a signal as CrashExit; the exit code says something only when this is
    // false.
    bool crashed() const { return process_.exitStatus() == QProcess::CrashExit; }
    int status() const { return process_.exitCode(); }
    const QString& out() const { return out_; }
    const QString& err() const { return err_; }
    // What the user was shown: standard error without the test's own markers.
    QStringList shown() const
    {
        QStringList lines;
        for (const QString& l : err_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!l.startsWith(QLatin1String("host-test: ")))
                lines << l;
        return lines;
    }

private:
    QProcess process_;
    QString out_, err_;
};

// Every row of every table, in key order, through a connection of its own.
QStringList dump(const QString& path)
{
    // Connection names are shared by the whole process in Qt, so each call takes a new one.
    static int serial = 0;
    const QString name = QStringLiteral("first-start-%1").arg(++serial);
    QStringList all;
    {
        // The inner block ends the life of the connection object and its queries before
        // removeDatabase, which requires that none is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QStringList tables = db.tables();
        // Sorted so that two databases compare equal whatever order their tables are listed in.
        tables.sort();
        for (const QString& table : tables) {
            QSqlQuery q(db);
            // Ordering by the first two columns makes the row order repeatable. A table with a
            // single column would make the statement fail.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table))) << table.toStdString();
            while (q.next()) {
                // Each line starts with the table name, so equal rows in different tables stay
                // apart. A NULL becomes empty text and looks the same as an empty string here.
                QStringList cells{table};
                for (int c = 0; c < q.record().count(); ++c)
                    cells << q.value(c).toString();
                all << cells.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return all;
}

// Hidden files are included because the lock file's name starts with a dot, and the list is sorted
// by name so that it can be compared directly.
QStringList files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class FirstStart : public ::testing::Test {
protected:
    // Builds the yardsticks once for the suite: a demo database made in this process without
    // interruption, its rows in whole_, and the parameters hostapp prints for it in params_. The
    // tests compare against these and do not change them.
    static void SetUpTestSuite()
    {
        reference_ = new QTemporaryDir;
        const QString path = reference_->filePath(QStringLiteral("referencia.db"));
        // Must come before dump() and the run below, which both read this file.
        host::demo::createDemoDatabaseFile(path);
        whole_ = new QStringList(dump(path));
        params_ = new QString;
        Start start(reference_->path(), {QStringLiteral("--database"), path});
        start.finish();
        *params_ = start.out();
    }
    // Deleting the QTemporaryDir also removes the reference folder and the database in it.
    static void TearDownTestSuite()
    {
        delete reference_;
        delete whole_;
        delete params_;
    }

    // Where the database of a first start goes, and its arguments.
    struct Target {
        const char* what;
        bool dataFolder; // the default demo database, else --database FILE --create-demo
    };
    // The first path is the application's own folder under the XDG_DATA_HOME that Start sets, so
    // the two must change together.
    QString folder(const Target& t) const
    {
        return t.dataFolder ? dir_.filePath(QStringLiteral("data/caixa/hostapp")) : dir_.filePath(QStringLiteral("meus"));
    }
    QString path(const Target& t) const
    {
        return folder(t) + (t.dataFolder ? QStringLiteral("/caixa-demo.db") : QStringLiteral("/caixa.db"));
    }
    // The default database needs no arguments, since hostapp creates it by itself; a file of the
    // user's choice is created only when --create-demo asks for it.
    QStringList args(const Target& t) const
    {
        return t.dataFolder ? QStringList{} : QStringList{QStringLiteral("--database"), path(t), QStringLiteral("--create-demo")};
    }

    // A normal start that must succeed on a whole database, the only file beside its lock.
    void expectAWholeDatabase(const Target& t)
    {
        // Serves both when the database is missing and this start has to build it, and when an
        // earlier start has already finished it.
        Start again(dir_.path(), args(t));
        again.finish();
        EXPECT_EQ(again.status(), 0) << t.what << ": " << again.err().toStdString();
        EXPECT_EQ(again.out(), *params_) << t.what;
        // Compared inside EXPECT_TRUE so that a difference does not print every row of both
        // databases.
        EXPECT_TRUE(dump(path(t)) == *whole_) << t.what << ": the database differs from a whole demo database";
        const QString name = QFileInfo(path(t)).fileName();
        // The lock file stays after a good start and sorts first because of its dot. Any other
        // name in the folder, such as a partial build left by a killed start, fails the
        // comparison.
        EXPECT_EQ(files(folder(t)), (QStringList{QLatin1Char('.') + name + QStringLiteral(".lock"), name})) << t.what;
    }

    // A new folder for each test, unlike the static members below, which the suite shares.
    QTemporaryDir dir_;
    static inline QTemporaryDir* reference_ = nullptr;
    static inline QStringList* whole_ = nullptr;
    static inline QString* params_ = nullptr;
};

TEST_F(FirstStart, KilledHalfwayLeavesNoDatabaseAndTheNextStartBuildsAWholeOne)
{
    const struct {
        Target target;
        int signal;
    } cases[] = {
        {{"data folder, SIGTERM", true}, SIGTERM},
        {{"data folder, SIGKILL", true}, SIGKILL},
        {{"data folder, terminal closed", true}, SIGHUP},
        {{"--database FILE, SIGTERM", false}, SIGTERM},
        {{"--database FILE, SIGKILL", false}, SIGKILL},
    };
    for (const auto& c : cases) {
        {
            // The pause holds the build at its halfway point, so the signal lands there each time
            // and does not depend on timing.
            Start first(dir_.path(), args(c.target), true);
            ASSERT_TRUE(first.reaches(kHalfway)) << c.target.what << ": " << first.err().toStdString();
            first.signal(c.signal);
            first.finish();
            // Requires an end by the signal itself, not an ordinary exit with a code.
            EXPECT_TRUE(first.crashed()) << c.target.what;
        }
        // The unfinished build must not be visible under the final name, where a later start would
        // take it for a database.
        EXPECT_FALSE(QFileInfo::exists(path(c.target))) << c.target.what;
        expectAWholeDatabase(c.target);
        // Several cases share a path, so the database is removed to make the next one a first
        // start again.
        QFile::remove(path(c.target));
    }
}

TEST_F(FirstStart, AFileSizeLimitGivesOneMessageAndLeavesNoDatabase)
{
    const Target targets[] = {{"data folder", true}, {"--database FILE", false}};
    for (const Target& t : targets)
        for (const int blocks : {0, 32, 512}) { // 0, 16 and 256 KiB
            const std::string what = std::string(t.what) + ", ulimit -f " + std::to_string(blocks);
            {
                // Neither paused nor signalled: the limit alone has to stop it.
                Start limited(dir_.path(), args(t), false, blocks);
                limited.finish();
                // Writing past the limit raises SIGXFSZ, which ends a process by default. The
                // start has to turn that into its own message and exit with 2.
                EXPECT_FALSE(limited.crashed()) << what;
                EXPECT_EQ(limited.status(), 2) << what;
                const QStringList shown = limited.shown();
                // An ASSERT, because the next check indexes the first line.
                ASSERT_EQ(shown.size(), 1) << what << ": " << limited.err().toStdString();
                EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Não foi possível criar o banco de demonstração '%1': "
                                                               "não foi possível gravar no disco")
                                                    .arg(path(t))))
                    << what << ": " << shown[0].toStdString();
                EXPECT_TRUE(limited.out().isEmpty()) << what;
            }
            EXPECT_FALSE(QFileInfo::exists(path(t))) << what;
            // Only the lock remains, even with a limit of 0: the limit holds back writing, not the
            // creation of an empty file.
            EXPECT_EQ(files(folder(t)), QStringList{QLatin1Char('.') + QFileInfo(path(t)).fileName() + QStringLiteral(".lock")})
                << what;
        }
    // Done after the limits and not between them, so that each limited start finds no database. It
    // also shows that the leftover lock does not block a normal start.
    for (const Target& t : targets)
        expectAWholeDatabase(t);
}

TEST_F(FirstStart, TwoFirstStartsAtOnceShareOneWholeDatabase)
{
    const Target targets[] = {{"data folder", true}, {"--database FILE", false}};
    for (const Target& t : targets) {
        // The second start comes while the first one builds: it waits, builds nothing and takes
        // the first one's database.
        Start first(dir_.path(), args(t), true);
        // The first start is held while it builds, and the second is seen waiting before the first
        // is released, so the two are sure to overlap.
        ASSERT_TRUE(first.reaches(kHalfway)) << t.what << ": " << first.err().toStdString();
        // Started with the pause as well, so that a build of its own would announce itself with
        // the halfway marker, which is checked below.
        Start second(dir_.path(), args(t), true);
        ASSERT_TRUE(second.reaches(kWaiting)) << t.what << ": " << second.err().toStdString();
        // Only the first is resumed. The second needs no newline because it must never reach the
        // pause.
        first.resume();
        first.finish();
        second.finish();
        for (const Start* s : {&first, &second}) {
            EXPECT_EQ(s->status(), 0) << t.what << ": " << s->err().toStdString();
            // The wait must not be mentioned to the user; the markers are already filtered out by
            // shown().
            EXPECT_TRUE(s->shown().isEmpty()) << t.what << ": " << s->err().toStdString();
            EXPECT_EQ(s->out(), *params_) << t.what;
        }
        EXPECT_FALSE(second.err().contains(kHalfway)) << t.what << ": the second start built a database of its own";
        expectAWholeDatabase(t);
        // Clears the way for the second loop, whose starts must again find no database.
        QFile::remove(path(t));
    }

    // And left to themselves, in whatever order they come.
    for (const Target& t : targets) {
        // Held by pointer because Start contains a QProcess, which can be neither copied nor
        // moved. All three are launched before the first is waited for, so that they can compete
        // for the build.
        std::vector<std::unique_ptr<Start>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(std::make_unique<Start>(dir_.path(), args(t)));
        for (auto& s : starts) {
            s->finish();
            EXPECT_EQ(s->status(), 0) << t.what << ": " << s->err().toStdString();
            EXPECT_EQ(s->out(), *params_) << t.what;
        }
        expectAWholeDatabase(t);
    }
}

TEST_F(FirstStart, AnEmptyFileLeftByAnOlderStartIsNamedWithWhatToDo)
{
    const Target t{"data folder", true};
    // No start has run yet in this test, so the folder does not exist and the file could not be
    // created without it.
    QDir().mkpath(folder(t));
    // Opening for writing creates a file of zero bytes, and the temporary closes it at the end of
    // the statement.
    QFile(path(t)).open(QIODevice::WriteOnly);
    Start start(dir_.path(), args(t));
    start.finish();
    EXPECT_EQ(start.status(), 2);
    // The whole text is compared, so the path and the advice to delete the file are both part of
    // what is checked.
    EXPECT_EQ(start.shown(), QStringList{QStringLiteral("O banco de dados '%1' existe mas está vazio, talvez por uma criação "
                                                        "do banco de demonstração que foi interrompida. Apague o arquivo "
                                                        "para que ele seja criado de novo.")
                                             .arg(path(t))});
    EXPECT_EQ(QFileInfo(path(t)).size(), 0); // not ours to remove
}

// ---------------------------------------------------------------------------------------------
// Firebird: an embedded file is built beside and renamed like the SQLite one; tables that a
// killed start committed but did not fill are filled by the next start.

QString whyNoFirebird()
{
    // Gives the reason when the engine cannot be used, and a null string when it can.
    return host::firebird::available() ? QString() : QStringLiteral("Firebird não está instalado.");
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test itself. With CI set to "true" a missing Firebird is a failure;
// elsewhere the test is skipped.
#define REQUIRE_FIREBIRD()                                                                         \
    do {                                                                                           \
        const QString why_ = whyNoFirebird();                                                      \
        if (!why_.isEmpty()) {                                                                     \
            if (qEnvironmentVariable("CI") == QStringLiteral("true"))                              \
                FAIL() << why_.toStdString();                                                      \
            GTEST_SKIP() << why_.toStdString();                                                    \
        }                                                                                          \
    } while (0)

// Rows per table and the texts of the names, compared with the SQLite demo.
QStringList firebirdSummary(const QString& file)
{
    // The queries must keep the order used in sqliteSummary: nine row counts, then the account
    // names by code. The two lists are compared position by position.
    host::ConnectionSettings s;
    s.engine = host::Engine::Firebird;
    s.path = file;
    QStringList out;
    const QString name = QStringLiteral("first-start-fb");
    try {
        QSqlDatabase db = host::firebird::open(s, name);
        for (const char* sql : {"SELECT COUNT(*) FROM EMPRESA", "SELECT COUNT(*) FROM FILIAL", "SELECT COUNT(*) FROM CLASSFINANC",
                                "SELECT COUNT(*) FROM TIPOBAIXAREC", "SELECT COUNT(*) FROM TIPOBAIXAPAG",
                                "SELECT COUNT(*) FROM OPERADOR", "SELECT COUNT(*) FROM OPERADOREMPRESA",
                                "SELECT COUNT(*) FROM CONTACORRENTE", "SELECT COUNT(*) FROM FLUXOCAIXA",
                                "SELECT NMCONTA FROM CONTACORRENTE ORDER BY CDCONTA"}) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
            while (q.next())
                out << q.value(0).toString();
        }
        db.close();
    } catch (const host::Exception& e) {
        // The error text becomes part of the list, so the comparison in the test fails and shows
        // what went wrong.
        out << e.Message();
    }
    // The connection object lives inside the try block, so it is gone by now on both paths, as
    // removeDatabase requires.
    QSqlDatabase::removeDatabase(name);
    return out;
}

QStringList sqliteSummary(const QString& file)
{
    QStringList out;
    const QString name = QStringLiteral("first-start-sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        for (const char* table : {"EMPRESA", "FILIAL", "CLASSFINANC", "TIPOBAIXAREC", "TIPOBAIXAPAG", "OPERADOR",
                                  "OPERADOREMPRESA", "CONTACORRENTE", "FLUXOCAIXA"}) {
            QSqlQuery q(db);
            // next() belongs to the check: it moves to the single row of the count, which value()
            // needs below.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) && q.next());
            out << q.value(0).toString();
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT NMCONTA FROM CONTACORRENTE ORDER BY CDCONTA")));
        while (q.next())
            out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

TEST_F(FirstStart, FirebirdDemoKilledHalfwayIsCompletedByTheNextStart)
{
    REQUIRE_FIREBIRD();
    // The SQLite reference serves as the measure for Firebird too, so both engines must end up
    // with the same counts and names.
    const QStringList whole = sqliteSummary(reference_->filePath(QStringLiteral("referencia.db")));
    const struct {
        const char* what;
        bool existingEmptyFile; // the tables are then made in that file and filled there
    } cases[] = {{"new file", false}, {"existing empty file", true}};
    for (const auto& c : cases) {
        // The flag is formatted as a number, so the cases use the folders fb-0 and fb-1 and cannot
        // meet each other's files.
        const QString file = dir_.filePath(QStringLiteral("fb-%1/caixa.fdb").arg(c.existingEmptyFile));
        // Opens the file with createIfMissing and closes it at once, which leaves a valid database
        // without tables. The connection is removed before hostapp starts, so the test does not
        // hold the file open.
        if (c.existingEmptyFile) {
            host::ConnectionSettings s;
            s.engine = host::Engine::Firebird;
            s.path = file;
            s.createIfMissing = true;
            {
                QSqlDatabase db = host::firebird::open(s, QStringLiteral("first-start-empty"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("first-start-empty"));
        }
        const QStringList args{QStringLiteral("--database"), QStringLiteral("firebird:") + file, QStringLiteral("--create-demo")};
        {
            Start first(dir_.path(), args, true);
            ASSERT_TRUE(first.reaches(kHalfway)) << c.what << ": " << first.err().toStdString();
            first.signal(SIGKILL);
            first.finish();
        }
        // After the kill a new file must not exist yet under its name, while the one that was
        // there before must still be there.
        EXPECT_EQ(QFileInfo::exists(file), c.existingEmptyFile) << c.what;

        Start again(dir_.path(), args);
        again.finish();
        EXPECT_EQ(again.status(), 0) << c.what << ": " << again.err().toStdString();
        EXPECT_EQ(again.out(), *params_) << c.what;
        // Table by table the counts must match, so a table that was left empty, partly filled or
        // filled twice by the second start would show.
        EXPECT_EQ(firebirdSummary(file), whole) << c.what;
        const QString name = QFileInfo(file).fileName();
        QStringList expected{name};
        // A lock is expected only where the file was built beside and renamed; filling a file that
        // already existed leaves just the database in the folder.
        if (!c.existingEmptyFile)
            expected.prepend(QLatin1Char('.') + name + QStringLiteral(".lock"));
        EXPECT_EQ(files(QFileInfo(file).absolutePath()), expected) << c.what;
    }
}

} // namespace
