/*
 * Fills in the demo operator and password for a hostapp start, each only where the caller gave
 * none.
 */
#include "tests/support/demo_sign_in.h"

namespace testing_support {

void signInByDefault(QStringList& arguments, QProcessEnvironment& environment)
{
    if (!arguments.contains(QStringLiteral("--operator"))) {
        const qsizetype open = arguments.indexOf(QStringLiteral("--open"));
        const qsizetype at = open < 0 ? arguments.size() : open;
        // Both inserts use the same position, so the value goes in first and the flag then pushes
        // it one place right, giving "--operator" followed by "ADMIN".
        arguments.insert(at, kDemoOperator);
        arguments.insert(at, QStringLiteral("--operator"));
    }
    if (!environment.contains(QStringLiteral("HOST_OPERATOR_PASSWORD")))
        environment.insert(QStringLiteral("HOST_OPERATOR_PASSWORD"), kDemoPassword);
}

QStringList signedIn(QStringList arguments)
{
    QProcessEnvironment environment;
    signInByDefault(arguments, environment);
    if (!qEnvironmentVariableIsSet("HOST_OPERATOR_PASSWORD"))
        qputenv("HOST_OPERATOR_PASSWORD", kDemoPassword.toUtf8());
    return arguments;
}

} // namespace testing_support
