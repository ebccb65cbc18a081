#pragma once
// Every test and benchmark that starts hostapp signs in as the demo's administrator unless it
// names an operator itself: one place, so that a start written anywhere keeps working.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testing_support {

inline const QString kDemoOperator = QStringLiteral("ADMIN");
inline const QString kDemoPassword = QStringLiteral("demo"); // every operator of a demo database

// Adds "--operator ADMIN" to a hostapp command line that names no operator (before --open: what
// follows it are the steps), and HOST_OPERATOR_PASSWORD=demo to an environment that has none.
void signInByDefault(QStringList& arguments, QProcessEnvironment& environment);
// The same for a command line alone, with the password put into this process's environment,
// which a child inherits.
QStringList signedIn(QStringList arguments);

} // namespace testing_support
