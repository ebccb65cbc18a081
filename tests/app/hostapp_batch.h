#pragma once
// Runs build/bin/hostapp --batch as a script does, on a demo database of the test suite's own.
#include "host/app/demo/demo_database.h"
#include "tests/support/demo_sign_in.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace hostapp_tests {

struct Outcome {
    int status;
    QString out, err;
};

class HostAppBatch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        database = dir->filePath(QStringLiteral("demo.db"));
        host::demo::createDemoDatabaseFile(database);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Signed in as the demo's administrator unless args name an operator or env a password;
    // input, when given, is the standard input.
    Outcome run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                const QByteArray& input = {})
    {
        return start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), args, env, input);
    }

    // hostapp run by a shell that sets its standard streams as the script says: in the script,
    // "$0" is hostapp and "$@" its arguments, e.g. '"$0" "$@" 2>&1 | true'.
    Outcome runInShell(const QString& script, const QStringList& args)
    {
        return start(QStringLiteral("sh"), args, QProcessEnvironment::systemEnvironment(), {},
                     QStringList{QStringLiteral("-c"), script, QStringLiteral(TEST_BINARY_DIR "/bin/hostapp")});
    }

    // program with the arguments hostapp is given after before (a shell's own).
    Outcome start(const QString& program, QStringList args, QProcessEnvironment env, const QByteArray& input = {},
                  const QStringList& before = {})
    {
        QProcess p;
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("config")));
        testing_support::signInByDefault(args, env);
        p.setProcessEnvironment(env);
        p.start(program, before + args);
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Options go before --open: what follows it are the steps.
    QStringList batch(const QStringList& steps, const QStringList& options = {}) { return batchOn(database, steps, options); }
    // The same on another database, as --database takes it ("FILE", "firebird:PATH").
    static QStringList batchOn(const QString& db, const QStringList& steps, const QStringList& options = {})
    {
        return QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), db} + options +
               QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500")} + steps;
    }

    static QTemporaryDir* dir;
    static QString database;
};

inline QTemporaryDir* HostAppBatch::dir = nullptr;
inline QString HostAppBatch::database;

inline QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

} // namespace hostapp_tests
