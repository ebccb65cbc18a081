#pragma once
#include "host/app/demo/demo_database.h"
// What the Firebird tests share: whether the engine is there, and a Firebird server of the
// test's own on loopback.
#include "host/data/database.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

namespace params {
struct FilterState;
}

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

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

// Creates an embedded file holding the demo data; fails with host::Exception.
void createEmbeddedDemo(const QString& path, const host::demo::DemoOptions& options);

// A Firebird server on 127.0.0.1 and a free port, with its own configuration, lock folder and
// security database, and one user whose password is generated at start. Stopped by its
// process id when the object goes.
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
    // Settings for a database of the data folder, reached over TCP.
    host::ConnectionSettings remote(const QString& fileName) const;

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
