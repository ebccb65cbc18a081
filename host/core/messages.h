#pragma once
#include "host/core/host_global.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace host {

// A message catalogue: one entry a line, "key|text". The key ends at the first "|"; the rest of
// the line, further "|" included, is the text. A line without "|" is a key with an empty text.
class HOST_EXPORT TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* owner = nullptr);

    const QStringList& Strings() const noexcept { return lines_; }
    void setStrings(const QStringList& lines); // replaces the whole list

    // The text of the first entry with this key (exact, case-sensitive); "" when there is none.
    QString Msg(const QString& key) const;

private:
    QStringList lines_;
    QHash<QString, QString> index_;
};

} // namespace host
