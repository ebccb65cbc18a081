// The administration commands: operators created, given companies, given a new password and
// removed, on every engine; a database of the host created for real.
#include "host/app/host_app.h"

#include "host/app/demo/demo_database.h"
#include "host/app/demo/operators.h"
#include "host/app/sign_in.h"
#include "host/core/exceptions.h"
#include "host/data/database.h"

#include <QFileInfo>
#include <QSqlDatabase>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace hostapp {

namespace {

// Results and failures alike go to standard error; nothing here writes to standard output.
void say(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Thrown when the command line or the input lacks something the command needs; runAdministration
// answers with exit code 2. It is not a host::Exception, so the handlers for that type let it
// through.
struct Usage {
    QString message;
};

// The database or the administrator's sign-in could not be had: nothing was tried.
struct NotOpened {
    QString message;
};

// One line of standard input; on a terminal asked without echo.
QString readLine(const char* prompt)
{
    // Input from a pipe or file skips the prompt and the terminal settings but is read by the same
    // loop.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        // Changed on a copy, because saved must keep the original settings: unless they are put
        // back after the read, the user's shell stays without echo.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // An int, so that EOF stays distinct from every byte value. End of input closes the line just
    // as a newline does, and empty input gives an empty text.
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed, so the line break is written here.
        std::fputc('\n', stderr);
    }
    // Input with Windows line endings leaves a carriage return that would otherwise become part of
    // the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromUtf8(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

// The new password: one line of standard input (on a terminal typed twice).
QString newPassword(const QString& whose)
{
    const QString password = readLine(QStringLiteral("Nova senha de %1: ").arg(whose).toUtf8().constData());
    // The terminal test comes first, so a script's input is read for one line only and whatever
    // follows stays unread.
    if (::isatty(STDIN_FILENO) == 1 && readLine("Repita a senha: ") != password)
        throw host::Exception(QStringLiteral("As duas senhas digitadas não são iguais."));
    if (password.isEmpty())
        throw Usage{QStringLiteral("A nova senha vem da entrada padrão (uma linha), e ela veio vazia.")};
    // An empty answer means the password is acceptable; otherwise the text itself is the message
    // shown.
    if (const QString problem = host::demo::newPasswordProblem(password); !problem.isEmpty())
        throw host::Exception(problem);
    return password;
}

QStringList companyList(const QString& text) { return text.split(QLatin1Char(','), Qt::SkipEmptyParts); }

// Signs the administrator in: on a file an operator marked administrator, on a server the owner.
void signInAdministrator(const Options& options)
{
    // On return the shared database connection is open, and runAdministration goes on to use it.
    // For a server, opening it is the whole check and --operator is not asked for.
    const host::ConnectionSettings settings = databaseSettings(options);
    if (isServer(settings)) {
        openDatabase(options);
        return;
    }
    if (options.operatorId.isEmpty())
        throw Usage{QStringLiteral("Os comandos de administração pedem --operator CODIGO de um administrador.")};
    const QString code = signIn(options, {options.operatorId, batchOperatorPassword(options)}, waitInBatch);
    const bool administrator = [&] {
        QSqlDatabase db = host::dtmDBGeral().database();
        return host::demo::isAdministrator(db, code);
    }();
    // By this point the sign-in has succeeded and the database is open, so runAdministration ends
    // with 1 here, not 2.
    if (!administrator)
        throw host::Exception(QStringLiteral("O operador %1 não é administrador.").arg(code));
}

void createDatabase(const Options& options)
{
    if (options.database.isEmpty())
        throw Usage{QStringLiteral("--create-database pede --database BANCO.")};
    host::ConnectionSettings settings = databaseSettings(options);
    if (settings.engine == host::Engine::Firebird && settings.password.isEmpty())
        settings.password = ownerPassword(options);
    const bool server = isServer(settings);
    // Checked before a password is asked for, and before createIfMissing is set, so an existing
    // file is left as it was. A server database does not get this check.
    if (!server && QFileInfo::exists(settings.path))
        throw host::Exception(QStringLiteral("O banco de dados '%1' já existe; nada foi criado.").arg(settings.describe()));
    // On a file the administrator is an operator with a password of its own; on a server the
    // owner's login administers, and the server keeps the passwords.
    const QString password = server ? QString() : newPassword(QStringLiteral("ADMIN"));
    // Set on this local copy of the settings, for this one opening.
    settings.createIfMissing = true;
    host::dtmDBGeral().open(settings);
    QSqlDatabase db = host::dtmDBGeral().database();
    host::demo::createHostDatabase(db, password);
}

} // namespace

// Runs one command and returns the process's exit code. Arguments are checked first, then a new
// password is read, then the administrator signs in, and only then does the database change. 0
// means done; 2 means wrong usage, a refused sign-in or a database that could not be opened; 1
// means another failure, such as two typed passwords that differ.
int runAdministration(const Options& options)
{
    const QString& command = options.administration;
    try {
        // Handled before everything else because a new database has no administrator yet to sign
        // in as.
        if (command == QLatin1String("--create-database")) {
            createDatabase(options);
            say(QStringLiteral("Banco de dados criado: %1. O operador ADMIN é o administrador.")
                    .arg(host::dtmDBGeral().settings().describe()));
            return 0;
        }
        if (command == QLatin1String("--upgrade-database")) {
            // Opening it as its administrator adds what an earlier version did not make.
            try {
                signInAdministrator(options);
            } catch (const host::Exception& e) {
                // Whether the connection is open tells the two failures apart: closed, nothing was
                // tried and the code is 2; open, the original exception goes on and the code is 1.
                if (!host::dtmDBGeral().isOpen())
                    throw NotOpened{e.Message()};
                throw;
            }
            say(QStringLiteral("Banco de dados atualizado: %1.").arg(host::dtmDBGeral().settings().describe()));
            return 0;
        }
        // One normal form serves the check, the database call and the messages: " maria " becomes
        // "MARIA".
        const QString code = options.target.trimmed().toUpper();
        if (const QString problem = host::demo::operatorCodeProblem(code); !problem.isEmpty())
            throw Usage{problem};
        // The required options are checked before newPassword, so nobody types a password for a
        // command that cannot run.
        if (command == QLatin1String("--create-operator") && options.name.trimmed().isEmpty())
            throw Usage{QStringLiteral("--create-operator pede --name NOME e --companies EMPRESA,EMPRESA.")};
        if ((command == QLatin1String("--create-operator") || command == QLatin1String("--set-companies"))
            && companyList(options.companies).isEmpty())
            throw Usage{QStringLiteral("%1 pede --companies EMPRESA,EMPRESA.").arg(command)};
        // The password is read before the sign-in: a script's standard input is read once, whole.
        const QString password = command == QLatin1String("--create-operator") || command == QLatin1String("--reset-password")
                                     ? newPassword(code)
                                     : QString();
        try {
            signInAdministrator(options);
        } catch (const ESignInRefused&) {
            // Passed on with its own type, so it reaches the handler that returns 2 whether or not
            // the database is open.
            throw;
        } catch (const host::Exception& e) {
            if (!host::dtmDBGeral().isOpen())
                throw NotOpened{e.Message()};
            throw;
        }
        QSqlDatabase db = host::dtmDBGeral().database();
        if (command == QLatin1String("--create-operator")) {
            host::demo::createOperator(db, {code, options.name, companyList(options.companies), options.perBranch,
                                            options.administrator},
                                       password);
            say(QStringLiteral("Operador %1 criado.").arg(code));
        } else if (command == QLatin1String("--set-companies")) {
            host::demo::setOperatorCompanies(db, code, companyList(options.companies));
            say(QStringLiteral("Empresas do operador %1: %2.").arg(code, companyList(options.companies).join(QStringLiteral(", "))));
        } else if (command == QLatin1String("--reset-password")) {
            host::demo::resetOperatorPassword(db, code, password);
            say(QStringLiteral("Senha do operador %1 trocada.").arg(code));
        } else {
            // Any command not named above ends up here and removes the operator, so a new command
            // needs its own branch before this one.
            host::demo::removeOperator(db, code);
            say(QStringLiteral("Operador %1 removido.").arg(code));
        }
    } catch (const Usage& e) {
        say(e.message);
        return 2;
    } catch (const ESignInRefused& e) {
        say(e.Message());
        return 2;
    } catch (const NotOpened& e) {
        say(e.message);
        return 2;
    } catch (const host::Exception& e) {
        say(e.Message());
        return 1;
    }
    return 0;
}

} // namespace hostapp
