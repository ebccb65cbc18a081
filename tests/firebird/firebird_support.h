#pragma once
// What the Firebird tests share: whether the engine is there, the set-up of a suite that builds
// its databases once, and a Firebird server of the test's own on loopback.
#include "host/app/demo/demo_database.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace params {
struct FilterState;
}

// Readable QString values in assertion messages.
#ifndef HOST_TESTS_PRINT_QSTRING // shared by the fixtures' headers
#define HOST_TESTS_PRINT_QSTRING
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
#endif

namespace firebird_tests {

// CI machines have Firebird installed: there a missing engine is a failure, elsewhere a skip.
bool inCi();
QString whyNoEmbedded(); // empty when the embedded engine can be used
QString whyNoServer();   // empty when a private server can be started

#define FIREBIRD_REQUIRE(reason)                                                                 \
    do {                                                                                         \
        const QString why_ = (reason);                                                           \
        if (!why_.isEmpty()) {                                                                   \
            if (::firebird_tests::inCi())                                                        \
                FAIL() << why_.toStdString();                                                    \
            GTEST_SKIP() << why_.toStdString();                                                  \
        }                                                                                        \
    } while (0)

// Whether something listens on 127.0.0.1:port (read from the kernel, without connecting).
bool listensOn(int port);

// Settings for an embedded file.
host::ConnectionSettings embedded(const QString& path, bool createIfMissing = false);

// hostapp --batch on an embedded file, its settings and data under home; arguments go between the
// connection and --open FXM47500, steps after it.
void prepareEmbeddedBatch(QProcess& process, const QString& file, const QString& home, const QStringList& arguments,
                          const QStringList& steps);

// Creates an embedded file holding the demo data; fails with host::Exception.
void createEmbeddedDemo(const QString& path, const host::demo::DemoOptions& options);

// A suite whose databases are built once, in a folder of its own, before its first test:
// Suite::build() makes them (failing with host::Exception) and Suite::release() lets go of what
// build() kept beyond the folder; both run only where Suite::whyNotHere() (the embedded engine by
// default) finds the engine. A test is skipped where the engine is missing (failed on CI), fails
// where the build failed, and else runs after Base::SetUp() and prepareTest(). The host's
// connection is closed after every test and at the end of the suite.
template <class Suite, class Base = ::testing::Test>
class FirebirdSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        buildError_.clear();
        if (!Suite::whyNotHere().isEmpty())
            return;
        folder_ = std::make_unique<QTemporaryDir>();
        try {
            Suite::build();
        } catch (const host::Exception& e) {
            buildError_ = e.Message();
        }
    }
    static void TearDownTestSuite()
    {
        host::dtmDBGeral().close();
        Suite::release();
        folder_.reset();
    }

    static QString whyNotHere() { return whyNoEmbedded(); }
    static void build() {}
    static void release() {}
    // Per test, once the suite is ready and Base is set up.
    virtual void prepareTest() {}

    void SetUp() override
    {
        FIREBIRD_REQUIRE(Suite::whyNotHere());
        ASSERT_TRUE(buildError_.isEmpty()) << buildError_.toStdString();
        Base::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        prepareTest();
    }
    void TearDown() override
    {
        host::dtmDBGeral().close();
        Base::TearDown();
    }

    // A file of the suite's folder.
    static QString suiteFile(const QString& name) { return folder_->filePath(name); }

private:
    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline QString buildError_;
};

// A Firebird server on 127.0.0.1 and a free port, with its own configuration, lock folder and
// security database, and its administrator: a user whose password is generated at start, who
// owns the databases it creates. The demo's operators sign in as themselves (password "demo").
// Stopped by its process id when the object goes.
class PrivateServer {
public:
    PrivateServer() = default;
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Empty on success, else what went wrong.
    QString start();
    void stop();

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString user() const { return QStringLiteral("CAIXA_TESTE"); }
    const QString& password() const { return password_; }
    QString dataFolder() const { return root_.filePath(QStringLiteral("data")); }
    // Settings for a database of the data folder, reached over TCP: signed in as an operator
    // (the demo's administrator by default) with the operators' read role.
    host::ConnectionSettings remote(const QString& fileName, const QString& operatorCode = QStringLiteral("ADMIN"),
                                    const QString& password = QStringLiteral("demo")) const;
    // The owner's settings (the server's administrator role): to create, fill and administer.
    host::ConnectionSettings owner(const QString& fileName) const;
    // Creates a database of the data folder through the server, owned by the owner, holding the
    // demo data with its operators as server users; fails with host::Exception.
    void createDemo(const QString& fileName, const host::demo::DemoOptions& options) const;

    // isql of the machine on a database of the data folder, over TCP, as user with role (none
    // when empty), the script on standard input: what a user with that login can do by hand.
    struct Isql {
        bool ran = false;
        QString out; // standard output and error, merged
    };
    Isql isql(const QString& fileName, const QString& user, const QString& password, const QString& role,
              const QString& script) const;
    // hostapp --batch on a database of the data folder, as a desktop of this server runs it:
    // signed in as the operator (the demo's administrator by default), the password in its
    // environment, its settings and data under home (a settings file there, hostapp.conf, is read
    // as the user's). arguments go between the connection and --open FXM47500; steps after it.
    void prepareBatch(QProcess& process, const QString& fileName, const QString& home, const QStringList& arguments,
                      const QStringList& steps) const;

private:
    QString prepareFolder();
    QString writeConfiguration();
    QString createSecurityDatabase();
    QString launch();

    QTemporaryDir root_;
    QProcess process_;
    int port_ = 0;
    QString password_;
};

} // namespace firebird_tests
