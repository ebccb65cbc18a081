#pragma once
// Signing an operator in: the window's dialog and the batch's --operator both come here.
#include "host/app/startup.h"
#include "host/core/exceptions.h"

#include <QString>
#include <functional>

namespace hostapp {

struct Credentials {
    QString operatorCode;
    QString password;
};

// A sign-in that failed for the pair: unknown operator, wrong password or no password. The
// message says only that the pair is not valid.
class ESignInRefused : public host::Exception {
public:
    ESignInRefused();
    ~ESignInRefused() override;
};

// Failed sign-ins, per operator and desktop: each failure makes the next attempt wait longer
// (1 s after the first, doubling, at most 30 s); a success forgets them. Kept in a file of the
// user's data folder, so that separate runs of the batch count together.
class SignInDelays {
public:
    explicit SignInDelays(const QString& database);
    // Seconds the next attempt of this operator must still wait; 0 when none.
    int secondsToWait(const QString& operatorCode) const;
    void failed(const QString& operatorCode);
    void succeeded(const QString& operatorCode);
    static int delayAfter(int failures);

private:
    QString key(const QString& operatorCode) const;
    QString database_;
};

// The batch's operator password: the environment variable HOST_OPERATOR_PASSWORD, else the
// owner-only file named by the setting operatorPasswordFile; never the command line. Fails with
// host::Exception when neither gives one.
QString batchOperatorPassword(const Options& options);

// Opens the database as the operator: on a Firebird server the operator's own login (the
// server checks the password; the connection takes the read role); on a file the connection of
// the settings, then the password against the operator's hash. An attempt first waits what
// earlier failures ask (waitFor gets the seconds and must wait them), and a failure is
// counted. With createDemo the demo database is made first (on a server by the owner's login).
// Returns the operator's code as the database knows it. Fails with ESignInRefused, or with
// host::Exception when the database cannot be opened.
QString signIn(const Options& options, const Credentials& credentials, const std::function<void(int)>& waitFor);

// How the batch and the administration commands wait before an attempt: they say so on
// standard error and sleep.
void waitInBatch(int seconds);

// The operator signed in on the host's connection, for the status bar and the password dialog.
QString signedInOperator();

// Checks the signed-in operator's current password (slowed as a sign-in) and sets a new one:
// on a file a new hash, on a server the server's password (and the host's later connections
// use it). Fails with ESignInRefused for a wrong current password, host::Exception otherwise.
void changeOwnPassword(const QString& currentPassword, const QString& newPassword);

} // namespace hostapp
