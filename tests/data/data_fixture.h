#pragma once
#include "host/data/database.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

namespace data_tests {

// The host's data module opened on a fresh SQLite file in a temporary folder.
class SqliteFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("arquivo.db"));
        host::ConnectionSettings settings;
        settings.engine = host::Engine::SQLite;
        settings.path = path;
        settings.createIfMissing = true;
        host::dtmDBGeral().open(settings);
    }
    void TearDown() override { host::dtmDBGeral().close(); }

    // Runs each statement; fails the test with the engine's words when one does not run.
    void run(const QStringList& statements)
    {
        QSqlDatabase db = host::dtmDBGeral().database();
        for (const QString& s : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << host::databaseErrorText(q).toStdString();
        }
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace data_tests
