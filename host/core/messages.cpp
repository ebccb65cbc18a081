/*
 * Splits "key|text" lines into a hash whenever the list is replaced, so Msg is one lookup.
 */
#include "host/core/messages.h"

namespace host {

TMessages::TMessages(QObject* owner) : QObject(owner) {}

void TMessages::setStrings(const QStringList& lines)
{
    lines_ = lines;
    index_.clear();
    for (const QString& line : lines_) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        const QString key = bar < 0 ? line : line.left(bar);
        // After "A|x" and "A|y" the text of A stays "x"; insert alone would overwrite it.
        if (!index_.contains(key))
            index_.insert(key, bar < 0 ? QString() : line.mid(bar + 1));
    }
}

QString TMessages::Msg(const QString& key) const { return index_.value(key); }

} // namespace host
