#pragma once
// What the operator does with remembered filters and printed codes on a report frame: the
// window's menu "Filtros" and the batch's steps call these, so both go one way. Failures are
// host::Exception with the message to show.
#include "host/core/host_global.h"
#include "host/data/filter_store.h"
#include "host/forms/pending_issue.h"
#include "host/forms/remembered_filter.h"
#include "host/report/layout/report_lines.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace host {

class TfrmDadosGerRel;

namespace filter_actions {

// The screen's filter as it stands, saved under the operator's name (replacing its own of that
// name); with a relative period, the screen's period is kept as that period.
HOST_EXPORT void save(TfrmDadosGerRel& form, const QString& name, bool shared, const PeriodChoice& period);
// Applies the filter of that name (the operator's own, else a shared one); false when something
// of it could not be set (said).
HOST_EXPORT bool apply(TfrmDadosGerRel& form, const QString& name);
HOST_EXPORT void remove(TfrmDadosGerRel& form, const QString& name);
// The operator's default filter of the screen; an empty name clears it.
HOST_EXPORT void setDefault(TfrmDadosGerRel& form, const QString& name);
HOST_EXPORT QList<StoredFilter> list(TfrmDadosGerRel& form);
// One line per filter for a listing: name, whose, period, whether it is the operator's default.
HOST_EXPORT QString describe(TfrmDadosGerRel& form, const StoredFilter& filter, bool isDefault);
// Restores the filter of an issued report by its printed code; false when something of it
// could not be set (said). The next run of that same filter says whether its figures changed.
HOST_EXPORT bool openCode(TfrmDadosGerRel& form, const QString& typedCode);
// The operator's default filter, when one is set (the window applies it as the screen opens).
HOST_EXPORT void applyDefault(TfrmDadosGerRel& form);

HOST_EXPORT std::optional<PendingIssue> beginIssue(TfrmDadosGerRel& form);
// The run produced its report: it is recorded with its figures, and when it ran the filter of
// an issue restored by its code, the operator is told whether the figures are still the same.
HOST_EXPORT void endIssue(TfrmDadosGerRel& form, const PendingIssue& issue, const ReportLines::Figures& figures);

// The window's dialogs over the same operations.
HOST_EXPORT void saveDialog(TfrmDadosGerRel& form);
HOST_EXPORT void applyDialog(TfrmDadosGerRel& form);
HOST_EXPORT void removeDialog(TfrmDadosGerRel& form);
HOST_EXPORT void defaultDialog(TfrmDadosGerRel& form);
HOST_EXPORT void openCodeDialog(TfrmDadosGerRel& form);

} // namespace filter_actions

} // namespace host
