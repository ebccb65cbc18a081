#pragma once
#include "host/core/host_global.h"
#include "host/report/run/report_job.h"

#include <QString>
#include <memory>
#include <optional>

namespace host {

class TfrmDadosGerRel;

// How the report actions reach the operator, installed once by the application: where an
// action's output goes, what is shown while a report runs, and what is said once it has ended.
// The window's policy asks with dialogs and shows a progress dialog and the preview window; the
// batch's writes every action to the one file it was given and waits for each run to end. The
// report actions themselves never ask which one is installed.
class HOST_EXPORT ReportOutput {
public:
    virtual ~ReportOutput();

    // Where each action's output goes; nullopt when the operator chose not to go on. A fault
    // (no file where one is needed) is an exception with the message to show.
    virtual std::optional<ReportTarget> printTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) = 0;
    virtual std::optional<ReportTarget> previewTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) = 0;
    virtual std::optional<ReportTarget> saveTarget(TfrmDadosGerRel& form, const ReportDefinition& definition) = 0;
    // Fails with the reason when the report designer cannot open here.
    virtual void requireDesigner() = 0;

    // A run has started: show it going on. May wait for its end (the batch does).
    virtual void started(TfrmDadosGerRel& form, ReportJob& job) = 0;
    // A run ended well: show the preview, say where the file went.
    virtual void succeeded(TfrmDadosGerRel& form, ReportJob& job) = 0;
};

// The policy the application installed (the window's, host/forms/window_output.h, or the batch's);
// an Exception when it installed none.
HOST_EXPORT ReportOutput& reportOutput();
HOST_EXPORT void setReportOutput(std::unique_ptr<ReportOutput> output);

// A printer the batch prints on: its name, the pages (from, to; 0 for all) and the copies.
struct BatchPrinter {
    QString name;
    int fromPage = 0, toPage = 0;
    int copies = 1;
};

// Every action writes outFile (print and preview a PDF, save-as the format its extension names),
// except print when a printer is given; progress goes to standard error only when that is a
// terminal.
HOST_EXPORT std::unique_ptr<ReportOutput> batchReportOutput(const QString& outFile, const BatchPrinter& printer = {});

// "<title> <period>" made safe for a file name: what save-as proposes.
HOST_EXPORT QString reportFileName(const QString& nameWithoutExtension, ExportFormat format);

} // namespace host
