#pragma once
#include "host/app/app_context.h"
#include "host/app/startup.h"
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


// The modules the host knows: screen code, caption of the menu entry, module file name.
struct KnownModule {
    const char* code;
    const char* caption;
    const char* file;
};
const std::vector<KnownModule>& knownModules();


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
