// A database file appears whole or not at all, and a file there is never replaced.
#include "host/app/demo/database_file.h"
#include "host/core/exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

// Readable names in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Replaces what the file held. A failed ASSERT leaves only this function, not the calling test.
// The file is closed on return, so later steps see all the bytes.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are included because the lock and the temporaries begin with a dot. Folders are
// left out.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(DatabaseFile, AFailedBuildLeavesNothingAndTheNextOneSucceeds)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("dados/novos"); // created on the way
    const QString path = folder + "/demo.db";
    QString used;
    try {
        // The callback leaves a half-written file and a journal beside it before throwing, as a
        // database engine might. Both have to be removed, and the exception must reach the caller
        // unchanged.
        host::demo::buildFileOnce(path, [&](const QString& temporary) {
            used = temporary;
            write(temporary, "metade");
            write(temporary + "-journal", "diário");
            throw host::EDatabaseError("Disco cheio.");
        });
        FAIL() << "the build's failure should pass on";
    } catch (const host::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Disco cheio.");
    }
    EXPECT_EQ(QFileInfo(used).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(QFileInfo(used).fileName().startsWith(".demo.db.build-")) << used.toStdString();
    // The lock file stays after a failure as well as after a success, and does not keep the next
    // build from running.
    EXPECT_EQ(entries(folder), QStringList{".demo.db.lock"});

    EXPECT_TRUE(host::demo::buildFileOnce(path, [](const QString& temporary) { write(temporary, "inteiro"); }));
    EXPECT_EQ(read(path), "inteiro");
    EXPECT_EQ(entries(folder), (QStringList{".demo.db.lock", "demo.db"}));
}

TEST(DatabaseFile, AFileThereIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.db");
    write(path, "meu");
    bool called = false;
    EXPECT_FALSE(host::demo::buildFileOnce(path, [&](const QString&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(read(path), "meu");

    // Another start put its file there while this one was building: that file stays and is used.
    const QString other = dir.filePath("outro.db");
    // The callback itself puts a file at the final path, which stands in for a second process
    // finishing first. The path therefore has to be checked again after the build: the temporary
    // is dropped and the result is false, as nothing of this build was used.
    EXPECT_FALSE(host::demo::buildFileOnce(other, [&](const QString& temporary) {
        write(temporary, "meu também");
        write(other, "do outro");
    }));
    EXPECT_EQ(read(other), "do outro");
    EXPECT_EQ(entries(dir.path()), (QStringList{".outro.db.lock", "demo.db", "outro.db"}));
}

TEST(DatabaseFile, OnlyTemporariesOfADeadBuildOfTheSameFileAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.db");
    // Six letters or digits follow "build-", alone or with an engine suffix such as -journal or
    // -wal. "abc" in the next list is too short and "abcdef.bak" has a foreign ending, so both
    // stay.
    const QStringList stale = {".demo.db.build-Ab12Cd", ".demo.db.build-Ab12Cd-journal", ".demo.db.build-zzzzzz-wal"};
    const QStringList others = {
        ".demo.db.build-abc",        // not our pattern
        ".demo.db.build-abcdef.bak", // nor this
        "demo.db.build-abcdef",      // not hidden: someone's own file
        ".outro.db.build-abcdef",    // another database's
        "demo.db-journal",           // an engine's file beside the database, not ours
    };
    for (const QString& name : stale + others)
        write(dir.filePath(name), "x");
    QDir(dir.path()).mkdir(".demo.db.build-dirdir"); // a folder is never ours

    EXPECT_TRUE(host::demo::buildFileOnce(path, [](const QString& temporary) { write(temporary, "novo"); }));
    QStringList expected = others;
    expected << ".demo.db.lock" << "demo.db";
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
    // entries() lists files only, so the folder needs a check of its own.
    EXPECT_TRUE(QFileInfo(dir.filePath(".demo.db.build-dirdir")).isDir());
}

} // namespace
