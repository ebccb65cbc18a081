#pragma once
// Runs build/bin/hostapp --batch as a script does, on a demo database of the test suite's own.
#include "host/app/demo/demo_database.h"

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

    Outcome run(const QStringList& args) { return start(QStringLiteral(TEST_BINARY_DIR "/bin/hostapp"), args); }

    // hostapp run by a shell that sets its standard streams as the script says: in the script,
    // "$0" is hostapp and "$@" its arguments, e.g. '"$0" "$@" 2>&1 | true'.
    Outcome runInShell(const QString& script, const QStringList& args)
    {
        return start(QStringLiteral("sh"),
                     QStringList{QStringLiteral("-c"), script, QStringLiteral(TEST_BINARY_DIR "/bin/hostapp")} + args);
    }

    Outcome start(const QString& program, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // Options go before --open: what follows it are the steps.
    QStringList batch(const QStringList& steps, const QStringList& options = {})
    {
        return QStringList{QStringLiteral("--batch"), QStringLiteral("--database"), database} + options +
               QStringList{QStringLiteral("--open"), QStringLiteral("FXM47500")} + steps;
    }

    static QTemporaryDir* dir;
    static QString database;
};

inline QTemporaryDir* HostAppBatch::dir = nullptr;
inline QString HostAppBatch::database;

inline QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

} // namespace hostapp_tests
