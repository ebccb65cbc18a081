#pragma once
#include "host/app/app_context.h"
#include "host/data/database.h"
#include "host/forms/report_output.h"
#include "host/runtime/runtime.h"

#include <QMainWindow>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class QMdiArea;

namespace hostapp {

struct Options {
    bool batch = false;
    QString database;    // as the user named it; empty: the demo database in the user's data folder
    bool createDemo = false;
    QString operatorId, branch, reportsDir, modulesDir, user, outFile;
    QString printer, pages, copies; // batch: where and what print prints, as typed
    QString passwordFile; // setting: a file readable by its owner alone that holds the password
    QString operatorPasswordFile; // setting: the same for the batch's operator password
    QString open;        // batch: the screen code to open
    // Administration (instead of the window or the batch): the command and its operator.
    QString administration; // --create-operator, --set-companies, --reset-password, --remove-operator, --create-database
    QString target, name, companies, perBranch;
    bool administrator = false;
    QStringList steps;   // batch: the steps, as typed
};

// The modules the host knows: screen code, caption of the menu entry, module file name.
struct KnownModule {
    const char* code;
    const char* caption;
    const char* file;
};
const std::vector<KnownModule>& knownModules();

// The database named by the options, with the owner's user on a server (its password is read
// when the database is opened). Fails with host::Exception on a malformed name.
host::ConnectionSettings databaseSettings(const Options& options);
bool isServer(const host::ConnectionSettings& settings);
// The owner's password: HOST_DB_PASSWORD, else the owner-only file of the passwordFile setting.
QString ownerPassword(const Options& options);

// Opens the database named by the options; on a server with the owner's login (creation,
// administration): operators sign in through signIn (sign_in.h). The default demo database, or with createDemo the named
// one, is created when missing, whole or not at all, once however many starts come at the same time.
// Fails with host::Exception naming the database.
void openDatabase(const Options& options);
QString defaultDatabaseFile();
QString modulesDirectory(const Options& options);

// A loaded module and its entry.
class ModuleHandle {
public:
    explicit ModuleHandle(const QString& file);
    ~ModuleHandle();
    void iniProc();
    const QString& file() const { return file_; }

private:
    QString file_;
    std::unique_ptr<host::TPackage> package_;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const Options& options);
    ~MainWindow() override;
    QMdiArea* mdiArea() const { return mdi_; }
    // Opens a screen by its code, loading its module on first use.
    void openScreen(const QString& code);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Options options_;
    QMdiArea* mdi_;
    std::map<QString, std::unique_ptr<ModuleHandle>> modules_;
};

// Administration: runs the command of options.administration, signed in as the administrator
// (on a file an operator marked administrator, --operator and its password as in the batch; on a
// server the database owner's login). A new password comes from standard input. Returns the
// exit status: 0 done, 1 refused or failed (said on standard error), 2 bad usage or no sign-in.
int runAdministration(const Options& options);

// Batch mode: what makes the options unusable before anything runs (an --out that names no
// format, or one that the steps' actions cannot write); empty when none.
QString batchUsageProblem(const Options& options);
// Batch mode: the printer of --printer, --pages and --copies (checked by batchUsageProblem).
host::BatchPrinter batchPrinter(const Options& options);
// Batch mode: opens the screen, applies the steps, returns the exit status (0, 1 or 2).
int runBatch(MainWindow& window, AppContext& context, const Options& options);

} // namespace hostapp
