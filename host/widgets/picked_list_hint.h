#pragma once
#include "host/core/host_global.h"

#include <QString>
#include <QStringList>

class QAbstractButton;

namespace host {

class TDataSource;

// What a picked list holds, where the eye goes after the picker closes: the tooltip of the list
// option the pick was made for and the main window's status bar ("2 filiais: 0101 - Matriz,
// 0301 - …"), until the option turns back to all. The screen's layout and handlers stay as they
// are: the option is the one whose group holds the control the operator acted on.
HOST_EXPORT void showPickedList(TDataSource* source, const QString& keyField, const QString& caption, const QString& selection);

// "2 filiais", "1 classificação financeira", "3 tipos de baixa": the count and the list's name.
HOST_EXPORT QString countedName(const QString& caption, int count);
// The status bar's line and the tooltip's lines for the rows picked, each row as the picker
// shows it.
HOST_EXPORT QString pickedLine(const QString& caption, const QStringList& rows);
HOST_EXPORT QString pickedToolTip(const QString& caption, const QStringList& rows);

} // namespace host
