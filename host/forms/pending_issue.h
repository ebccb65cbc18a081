#pragma once
// A report run that is to be recorded, as the form and the remembered filters both see it.
#include <QByteArray>
#include <QString>

namespace host::filter_actions {

// A run that is to produce a report: its code and filter, drawn before it starts (the pages
// print the code at their foot).
struct PendingIssue {
    QString code;
    QString screen, report;
    QByteArray filter;
};

} // namespace host::filter_actions
