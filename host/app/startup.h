#pragma once
// What a start of the host is asked for, and the database it opens: shared by the window, the
// batch, the sign-in and the administration commands.
#include "host/data/database.h"

#include <QString>
#include <QStringList>

namespace hostapp {

struct Options {
    bool batch = false;
    QString database;    // as the user named it; empty: the demo database in the user's data folder
    bool createDemo = false;
    QString operatorId, branch, reportsDir, modulesDir, user, outFile;
    QString printer, pages, copies; // batch: where and what print prints, as typed
    QString passwordFile; // setting: a file readable by its owner alone that holds the password
    QString operatorPasswordFile; // setting: the same for the batch's operator password
    QString open;        // batch: the screen code to open
    // Administration (instead of the window or the batch): the command and its operator.
    QString administration; // --create-operator, --set-companies, --reset-password, --remove-operator, --create-database
    QString target, name, companies, perBranch;
    bool administrator = false;
    QStringList steps;   // batch: the steps, as typed
};

// The database named by the options, with the owner's user on a server (its password is read
// when the database is opened). Fails with host::Exception on a malformed name.
host::ConnectionSettings databaseSettings(const Options& options);
bool isServer(const host::ConnectionSettings& settings);
// The owner's password: HOST_DB_PASSWORD, else the owner-only file of the passwordFile setting.
QString ownerPassword(const Options& options);

// Opens the database named by the options; on a server with the owner's login (creation,
// administration): operators sign in through signIn (sign_in.h). The default demo database, or with createDemo the named
// one, is created when missing, whole or not at all, once however many starts come at the same time.
// Fails with host::Exception naming the database.
void openDatabase(const Options& options);
QString defaultDatabaseFile();
QString modulesDirectory(const Options& options);

} // namespace hostapp
