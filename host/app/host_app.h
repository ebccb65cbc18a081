#pragma once
#include "host/app/app_context.h"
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
    QString open;        // batch: the screen code to open
    QStringList steps;   // batch: the steps, as typed
};

// The modules the host knows: screen code, caption of the menu entry, module file name.
struct KnownModule {
    const char* code;
    const char* caption;
    const char* file;
};
const std::vector<KnownModule>& knownModules();

// Opens the database named by the options. The default demo database, or with createDemo the named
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

// Batch mode: what makes the options unusable before anything runs (an --out that names no
// format, or one that the steps' actions cannot write); empty when none.
QString batchUsageProblem(const Options& options);
// Batch mode: the printer of --printer, --pages and --copies (checked by batchUsageProblem).
host::BatchPrinter batchPrinter(const Options& options);
// Batch mode: opens the screen, applies the steps, returns the exit status (0, 1 or 2).
int runBatch(MainWindow& window, AppContext& context, const Options& options);

} // namespace hostapp
