#include "host/app/startup.h"

#include "host/app/demo/demo_database.h"
#include "host/app/demo/filter_tables.h"
#include "host/app/demo/operators.h"
#include "host/core/exceptions.h"
#include "host/data/firebird.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QStandardPaths>

namespace hostapp {

QString defaultDatabaseFile()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return dir + QStringLiteral("/caixa-demo.db");
}

QString modulesDirectory(const Options& options)
{
    return options.modulesDir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/modules")
                                        : options.modulesDir;
}

host::ConnectionSettings databaseSettings(const Options& options)
{
    const bool defaultDemo = options.database.isEmpty();
    host::ConnectionSettings settings = host::ConnectionSettings::parse(defaultDemo ? defaultDatabaseFile()
                                                                                      : options.database);
    if (!options.user.isEmpty())
        settings.user = options.user;
    // The owner's login on a server: it creates the demo and administers the operators.
    if (isServer(settings))
        settings.role = QString::fromLatin1(host::demo::kAdminRole);
    return settings;
}

QString ownerPassword(const Options& options)
{
    // The password never comes from the command line.
    QString password = qEnvironmentVariable("HOST_DB_PASSWORD");
    if (password.isEmpty() && !options.passwordFile.isEmpty())
        password = host::firebird::readPassword(options.passwordFile);
    return password;
}

bool isServer(const host::ConnectionSettings& settings)
{
    return settings.engine == host::Engine::Firebird && !settings.host.isEmpty();
}

void openDatabase(const Options& options)
{
    const bool defaultDemo = options.database.isEmpty();
    host::ConnectionSettings settings = databaseSettings(options);
    const bool createDemo = defaultDemo || options.createDemo;
    const bool demoInAFile = settings.engine == host::Engine::SQLite
                             || (settings.engine == host::Engine::Firebird && settings.host.isEmpty());
    if (settings.engine == host::Engine::Firebird && settings.password.isEmpty())
        settings.password = ownerPassword(options);
    // A demo file appears whole or not at all; a server's database is made there and filled.
    if (createDemo && demoInAFile)
        host::demo::ensureDemoDatabaseFile(settings);
    settings.createIfMissing = createDemo && !demoInAFile;

    host::dtmDBGeral().open(settings);
    // The owner's own database gives it the administrator role from its next connection on.
    if ([] {
            QSqlDatabase db = host::dtmDBGeral().database();
            return host::demo::grantOwnerAdminRole(db);
        }()) {
        settings.createIfMissing = false;
        host::dtmDBGeral().open(settings);
    }
    bool empty = false;
    {
        QSqlDatabase db = host::dtmDBGeral().database();
        if (createDemo && settings.engine == host::Engine::Firebird && !host::demo::hasDemoData(db)) {
            try {
                host::demo::createDemoDatabase(db);
            } catch (const host::Exception&) {
                // Another desktop may have filled it at the same time.
                if (!host::demo::hasDemoData(db))
                    throw;
            }
        }
        empty = createDemo && settings.engine == host::Engine::SQLite && db.tables().isEmpty();
        if (createDemo && !empty)
            host::demo::upgradeDemoDatabase(db);
    }
    if (!empty) {
        // A database made before the remembered filters gets their tables: a file from whoever
        // opens it, a server's from its owner (an operator's login may not create them, and
        // the filters then say so).
        QSqlDatabase db = host::dtmDBGeral().database();
        try {
            host::demo::ensureFilterTables(db);
        } catch (const host::Exception&) {
            if (isServer(settings))
                throw;
        }
    }
    if (empty) {
        // Left by a start of an older version that was interrupted while it built the file in place.
        host::dtmDBGeral().close();
        throw host::EDatabaseError(QStringLiteral("O banco de dados '%1' existe mas está vazio, talvez por uma "
                                                  "criação do banco de demonstração que foi interrompida. Apague o "
                                                  "arquivo para que ele seja criado de novo.")
                                       .arg(settings.path));
    }
}

} // namespace hostapp
