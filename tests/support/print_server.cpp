/*
 * Runs a cupsd of its own under a temporary folder and drives it through the CUPS command-line
 * tools. start() lays out the folders, writes the configuration, sets CUPS_SERVER and launches the
 * server, then asks lpstat until it answers. The printer methods and waitUntilIdle() launch tools
 * that inherit that variable, so they need a start() that succeeded. Methods that can fail with a
 * reason return it as text, and an empty string means success. The output path of a printer comes
 * from outputOf() alone, so the file the server writes and the file a test opens agree.
 */
#include "tests/support/print_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Returns the full path, or an empty string when neither search finds the tool; whyUnavailable()
// relies on that emptiness.
QString program(const char* name)
{
    // cupsd lives in sbin, which a user's PATH may leave out.
    QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    // A list of folders given to findExecutable() replaces PATH for that call, so this is a second
    // search and not a wider first one.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Comparing the count catches a short write as well as the -1 of a failed one. The file is closed,
// and so flushed, on return, which is before start() launches the server that reads it.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A PDF printer: the spooler's PDF filter (pages, copies) and no driver after it. Its model
// speaks English, as the printers' own descriptions on a desktop do.
const char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PDFTESTE.PPD"
*Manufacturer: "Generic"
*Product: "(Generic PDF Printer)"
*ModelName: "Generic PDF Printer"
*ShortNickName: "Generic PDF Printer"
*NickName: "Generic PDF Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsManualCopies: True
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "36 36 559 806"
*ImageableArea Letter/Letter: "36 36 576 756"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
)PPD";

} // namespace

// Collects all the missing pieces before answering, so one run names them together, for example
// "not installed: cupsd, lpstat". An empty string means that nothing is missing.
QString PrintServer::whyUnavailable()
{
    QStringList missing;
    for (const char* p : {"cupsd", "lpadmin", "lpstat", "cupsaccept", "cupsreject"})
        if (program(p).isEmpty())
            missing << QString::fromLatin1(p);
    // Filters are not on any PATH, so this one is looked for at its fixed place.
    if (!QFile::exists(QStringLiteral("/usr/lib/cups/filter/pdftopdf")))
        missing << QStringLiteral("pdftopdf (cups-filters)");
    return missing.isEmpty() ? QString() : QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
}

// The body runs before the members are destroyed, so the server has been told to end before its
// temporary folder is removed.
PrintServer::~PrintServer() { stop(); }

// The order matters: folders before their owners are changed, configuration before the launch,
// CUPS_SERVER before the first lpstat. Each early return carries the reason, and the caller must
// not go on to add printers after one.
QString PrintServer::start()
{
    if (const QString why = whyUnavailable(); !why.isEmpty())
        return why;
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");
    const QDir d(dir_.path());
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out", "ssl", "ppd"})
        d.mkpath(QString::fromLatin1(sub));
    socket_ = d.filePath(QStringLiteral("cups.sock"));

    // As root the spooler runs its filters as lp, which must reach the spool and the output.
    QByteArray user, groupName;
    if (::geteuid() == 0) {
        user = groupName = "lp";
        const passwd* pw = ::getpwnam("lp");
        const struct group* gr = ::getgrnam("lp");
        if (!pw || !gr)
            return QStringLiteral("no user lp for the spooler's filters");
        // Only the folders the filters work in change hands; the others stay with root, as which
        // cupsd itself runs here.
        for (const char* sub : {"spool", "spool/tmp", "cache", "out"})
            if (::chown(QFile::encodeName(d.filePath(QString::fromLatin1(sub))).constData(), pw->pw_uid, gr->gr_gid) != 0)
                return QStringLiteral("chown failed");
        // A QTemporaryDir is open to its owner alone. Without these bits lp could not pass through
        // it to the folders it now owns.
        QFile::setPermissions(d.path(), QFile::permissions(d.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    } else {
        // Without root there is no other account to switch to, so the server is given the current
        // user and group.
        const passwd* pw = ::getpwuid(::geteuid());
        const struct group* gr = ::getgrgid(::getegid());
        user = pw ? QByteArray(pw->pw_name) : QByteArray();
        groupName = gr ? QByteArray(gr->gr_name) : QByteArray();
    }
    const QByteArray root = QFile::encodeName(d.path());
    // The only Listen line names the socket file, so no network port is opened. The permissive
    // access rules therefore apply to that socket alone.
    const QByteArray cupsd = "Listen " + QFile::encodeName(socket_) + "\n"
                             "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // Every path is moved under the temporary folder, away from the system's own spool and logs.
    // FileDevice must be on because addPrinter() uses file: addresses, which cupsd refuses by
    // default.
    const QByteArray files = "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                             "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nServerKeychain " + root +
                             "/ssl\nAccessLog " + root + "/log/access_log\nErrorLog " + root + "/log/error_log\nPageLog " +
                             root + "/log/page_log\nFileDevice Yes\nUser " + user + "\nGroup " + groupName + "\n";
    if (!writeFile(d.filePath(QStringLiteral("cupsd.conf")), cupsd) ||
        !writeFile(d.filePath(QStringLiteral("cups-files.conf")), files) ||
        !writeFile(d.filePath(QStringLiteral("ppd-teste.ppd")), kPpd))
        return QStringLiteral("could not write the spooler's configuration");

    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    // Runs in the child between fork and exec. The kernel then kills cupsd if the thread that
    // started it ends, so a crashed test run leaves no server behind; start() must therefore be
    // called from a thread that outlives the server's use.
    cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    cupsd_.setStandardOutputFile(d.filePath(QStringLiteral("log/stdout")));
    cupsd_.setStandardErrorFile(d.filePath(QStringLiteral("log/stderr")));
    // With -f cupsd stays in the foreground. Otherwise it would detach, and cupsd_ would no longer
    // stand for the server that stop() has to end.
    cupsd_.start(program("cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), d.filePath(QStringLiteral("cupsd.conf")),
                                    QStringLiteral("-s"), d.filePath(QStringLiteral("cups-files.conf"))});
    // This proves only that the program was launched. The socket may not exist yet, hence the
    // polling below.
    if (!cupsd_.waitForStarted(10000))
        return QStringLiteral("cupsd did not start");
    const QDeadlineTimer deadline(20000);
    // Judges by what lpstat prints, not by its exit code: the server must be reported as running.
    const auto running = [] {
        QProcess p;
        p.start(program("lpstat"), {QStringLiteral("-r")});
        p.waitForFinished(10000);
        const QByteArray out = p.readAll();
        return out.contains("is running") && !out.contains("not running");
    };
    // Gives up at once when cupsd has exited, for instance over its configuration, instead of
    // waiting out the 20 seconds. The deadline is looked at between probes, so a slow lpstat can
    // stretch the wait beyond it.
    while (!running()) {
        if (deadline.hasExpired() || cupsd_.state() != QProcess::Running)
            return QStringLiteral("cupsd did not answer: ") + errorLog();
        QThread::msleep(30);
    }
    return {};
}

// Asks politely first and kills after five seconds. A second call finds no running process and
// returns, so calling it before the destructor does no harm.
void PrintServer::stop()
{
    if (cupsd_.state() == QProcess::NotRunning)
        return;
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(5000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
}

// Runs one tool to its end and blocks meanwhile. Error output is merged in, so the tool's own
// complaint reaches the caller; a tool that fails silently gives, for example, "lpadmin: failed".
QString PrintServer::tool(const char* name, QStringList args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program(name), args);
    if (!p.waitForFinished(20000))
        return QStringLiteral("%1 did not end").arg(QString::fromLatin1(name));
    const QString out = QString::fromLocal8Bit(p.readAll());
    // The exit code means nothing after a crash, so the exit status is tested as well.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(name), out.trimmed().isEmpty() ? QStringLiteral("failed") : out);
    return {};
}

// Only builds the path: for a printer named A it is out/A.pdf under the temporary folder. The file
// need not exist until a job has been printed.
QString PrintServer::outputOf(const QString& name) const { return QDir(dir_.path()).filePath(QStringLiteral("out/%1.pdf").arg(name)); }

// The position of -E counts: after -p it enables the printer and lets it take jobs, while before
// -p it would ask for encryption. The default is set by a second call, made only when the printer
// was created.
QString PrintServer::addPrinter(const QString& name, bool makeDefault)
{
    QString fault = tool("lpadmin", {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                     QStringLiteral("file://") + outputOf(name), QStringLiteral("-P"),
                                     QDir(dir_.path()).filePath(QStringLiteral("ppd-teste.ppd"))});
    if (fault.isEmpty() && makeDefault)
        fault = tool("lpadmin", {QStringLiteral("-d"), name});
    return fault;
}

QString PrintServer::setAccepting(const QString& name, bool accepting)
{
    return tool(accepting ? "cupsaccept" : "cupsreject", {name});
}

// Probes before looking at the deadline, so even a wait of 0 ms asks once.
bool PrintServer::waitUntilIdle(int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QProcess p;
        p.start(program("lpstat"), {QStringLiteral("-o")});
        p.waitForFinished(20000);
        // lpstat -o lists unfinished jobs, so no output means an idle queue. The exit code is
        // checked too, or an lpstat that failed without printing would pass for one.
        if (p.exitCode() == 0 && p.readAll().trimmed().isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

// Reads the file named as ErrorLog in start(). An unreadable or absent log gives an empty string,
// so the result can be appended to a message as it is.
QString PrintServer::errorLog() const
{
    QFile f(QDir(dir_.path()).filePath(QStringLiteral("log/error_log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace testing_support
