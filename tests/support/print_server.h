#pragma once
// A print spooler of the tests' own: a private cupsd (its configuration, spool, state and logs
// in a temporary folder, listening on a local socket only) with PDF printers whose every job
// lands in a file, so that a test reads back what was printed. The machine's own printers are
// never touched: start() points this process, and the children it starts, at this server alone
// (CUPS_SERVER), before anything here has asked CUPS for a printer.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

class PrintServer {
public:
    PrintServer() = default;
    ~PrintServer();
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    // Empty on success, else why not (cupsd or its tools missing, the server did not start).
    QString start();
    void stop();

    // A printer of PDF files: A4 (default) and Letter, half an inch of margin on every side;
    // cupsd's own PDF filter applies the pages and copies a job asks for. Empty on success.
    QString addPrinter(const QString& name, bool makeDefault);
    // Stops or starts taking jobs (cupsreject / cupsaccept). Empty on success.
    QString setAccepting(const QString& name, bool accepting);
    // The file the printer's last job was written to.
    QString outputOf(const QString& name) const;
    // Waits until no job is pending or printing; false when one still is after ms.
    bool waitUntilIdle(int ms = 60000);
    // The server's error log, for a failure's message.
    QString errorLog() const;

    static QString whyUnavailable();

private:
    QString tool(const char* name, QStringList args);
    QTemporaryDir dir_;
    QProcess cupsd_;
    QString socket_;
};

} // namespace testing_support
