#pragma once
// The host's own rows of what operators keep: named filters (the operator's own, or shared with
// every operator), each operator's default filter, and the log of the reports issued, keyed by
// the code printed on their pages. The same statements run on every engine; on a server the
// tables' names are views that show an operator its own rows and the shared ones, and let it
// write its own alone (docs/engines.md).
#include "host/core/host_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace host {

struct StoredFilter {
    QString owner; // the operator who saved it
    QString name;
    bool shared = false;
    QByteArray content; // the filter as the frame writes it
    QDateTime changed;
};

struct IssuedReport {
    QString code;      // as printed, "7K3MQ-9TDXR"
    QString issuedBy;  // the operator
    QString screen;    // the screen's code
    QString report;    // the report's title
    QDateTime issued;
    QByteArray filter;  // the whole filter, as the frame writes it
    QByteArray figures; // the rows and totals the report showed
};

namespace filters {

// Whether the database holds the tables (a database made before them gets them from the
// upgrade at its owner's next start). Asked again after the connection changes.
HOST_EXPORT bool available();
// What to tell the operator when it does not.
HOST_EXPORT QString unavailableText();

// The operator's own filters and the shared ones of the screen, by name (own first on a tie).
HOST_EXPORT QList<StoredFilter> visible(const QString& screen, const QString& op);
// The filter of that name: the operator's own, else a shared one.
HOST_EXPORT std::optional<StoredFilter> find(const QString& screen, const QString& op, const QString& name);
// Saves (or replaces) the operator's own filter of that name.
HOST_EXPORT void save(const QString& screen, const QString& op, const QString& name, bool shared, const QByteArray& content);
// Removes the operator's own filter of that name; false when it has none. Its default, if it
// was that one, goes with it.
HOST_EXPORT bool remove(const QString& screen, const QString& op, const QString& name);

// The operator's default filter of the screen: nullopt when none is set, or when the one set is
// gone (removed, or no longer shared).
HOST_EXPORT std::optional<StoredFilter> defaultFilter(const QString& screen, const QString& op);
HOST_EXPORT void setDefault(const QString& screen, const QString& op, const StoredFilter& filter);
HOST_EXPORT void clearDefault(const QString& screen, const QString& op);

// The run log. A code already taken fails with EDatabaseError (the caller draws another).
HOST_EXPORT void record(const IssuedReport& issue);
HOST_EXPORT bool codeTaken(const QString& code);
// The operator's own issue of that code; nullopt when it has none.
HOST_EXPORT std::optional<IssuedReport> issue(const QString& code, const QString& op);

} // namespace filters

} // namespace host
