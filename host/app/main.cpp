// hostapp: the back-office host with its MDI main window, or headless batch mode.
#include "host/app/host_app.h"
#include "host/app/process_guard.h"
#include "host/app/sign_in.h"
#include "host/app/sign_in_dialog.h"

#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/engine.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/forms/report_output.h"
#include "host/forms/window_output.h"
#include "host/report/run/report_job.h"
#include "host/runtime/runtime.h"
#include "host/widgets/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The caller picks the stream: --help prints to standard output and ends with 0, while an unknown
// option or a missing display prints to standard error and ends with 2. The text is written by
// hand, so an option added to main's loop has to be added here as well.
void printUsage(FILE* out)
{
    std::fputs(
        "Uso:\n"
        "  hostapp [OPÇÕES]                                    abre a janela do sistema\n"
        "  hostapp --batch [OPÇÕES] --open FXM47500 PASSO...   modo em lote, sem tela\n"
        "Opções:\n"
        "  --database BANCO   arquivo SQLite, firebird:ARQUIVO.fdb ou firebird://SERVIDOR[:PORTA]/CAMINHO\n"
        "                     (padrão: o banco de demonstração na pasta de dados do usuário)\n"
        "  --create-demo      cria o banco de demonstração em BANCO quando ele não existe\n"
        "  --user NOME        dono do banco num servidor Firebird, para criá-lo e administrá-lo\n"
        "                     (a senha vem de HOST_DB_PASSWORD)\n"
        "  --operator CODIGO  operador que entra no modo em lote ou administra (a senha vem de\n"
        "                     HOST_OPERATOR_PASSWORD); a janela o propõe e pede a senha\n"
        "  --branch CODIGO    filial de trabalho, uma das do operador (padrão: a do operador)\n"
        "  --reports PASTA    pasta das definições de relatório\n"
        "  --modules PASTA    pasta dos módulos\n"
        "  --out ARQUIVO      onde imprimir e visualizar (.pdf) e salvar como (.pdf .xlsx .csv .html)\n"
        "                     gravam no modo em lote\n"
        "  --printer NOME     imprimir manda o relatório a esta impressora, em vez de gravar --out\n"
        "  --pages DE-ATÉ     com --printer, só estas páginas (ex.: 2-3, ou 5)\n"
        "  --copies N         com --printer, o número de cópias\n"
        "Passos do modo em lote (na ordem dada):\n"
        "  --set NOME | --set NOME=on|off | --set NOME=TEXTO   --key NOME=F9   --click NOME\n"
        "  --pick CHAVE,CHAVE | --pick-cancel   --dump-params\n"
        "  --save-filter NOME [--shared] [--period PERÍODO]   --filter NOME   --filter-code CÓDIGO\n"
        "  --list-filters     (PERÍODO: \"mês atual\", \"mês anterior\", \"trimestre atual\", \"ano até hoje\",\n"
        "                     \"últimos N dias\")\n"
        "Administração (--operator de um administrador; num servidor, o dono com --user):\n"
        "  --create-operator CODIGO --name NOME --companies EMPRESA,... [--per-branch FILIAL] [--administrator]\n"
        "  --set-companies CODIGO --companies EMPRESA,...   --reset-password CODIGO   --remove-operator CODIGO\n"
        "  --create-database  cria em --database um banco vazio com o administrador ADMIN\n"
        "  --upgrade-database acrescenta a um banco de uma versão anterior o que lhe falta (os filtros)\n"
        "  (as senhas novas vêm da entrada padrão)\n",
        out);
}

// Compares the whole argument, so a form such as --out=file.pdf does not match. A name listed here
// also needs its own branch in main's chain of assignments: the last else there takes whatever is
// left as an administration command, with the value as its target.
bool takesValue(const char* a)
{
    static const char* const withValue[] = {"--database", "--operator", "--branch", "--reports", "--modules",
                                            "--user", "--out", "--open", "--printer", "--pages", "--copies",
                                            "--create-operator", "--set-companies", "--reset-password",
                                            "--remove-operator", "--name", "--companies", "--per-branch"};
    for (const char* w : withValue)
        if (std::strcmp(a, w) == 0)
            return true;
    return false;
}

// A call left waiting on a server that stopped answering still holds the engine's handles:
// closing them, or the engine's and Qt's own clean-up at exit, would wait for it too.
void endIfAbandoned(int status)
{
    // With no call left waiting, this returns and the caller goes on to its ordinary clean-up.
    // Callers therefore run it just before they close the database or return from main.
    if (host::abandonedEngineCalls() == 0)
        return;
    // std::_Exit runs no destructors or exit handlers and need not flush the streams, so what was
    // already printed would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// What stops the start goes to standard error, and in the window to a message box too: started
// from a desktop's menu, nobody reads standard error.
void sayStartFailure(const hostapp::Options& o, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::fflush(stderr);
    // A message box needs the QApplication, so this function may only be called once main has
    // built it; the checks before that write to standard error alone. It has no parent because the
    // main window does not exist yet.
    if (!o.batch)
        QMessageBox::critical(nullptr, QStringLiteral("Erro"), message);
}

} // namespace

// Headless runs print only what the user needs: the offscreen platform's notes are dropped.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings with one of these two beginnings are dropped. Other messages, including other
    // warnings, still reach standard error below.
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

// Exit status: 0 when done or when the user gives up signing in, 2 for bad usage, bad settings or
// a failed start, otherwise what the batch, the administration command or the event loop returned.
// The order is arguments, checks that need no Qt application, settings, sign-in, window, then
// clean-up in reverse.
int main(int argc, char** argv)
{
    hostapp::guardProcess();
    hostapp::Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--batch") == 0) {
            o.batch = true;
        } else if (std::strcmp(a, "--create-demo") == 0) {
            o.createDemo = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            printUsage(stdout);
            return 0;
        } else if (std::strcmp(a, "--password") == 0) {
            // Refused by name rather than as an unknown option, so that the message can say where
            // the password goes. Other users of a machine can often read a process's command line.
            std::fputs("A senha não é aceita na linha de comando: use a variável HOST_OPERATOR_PASSWORD (operador) ou "
                       "HOST_DB_PASSWORD (dono do banco).\n", stderr);
            return 2;
        } else if (std::strcmp(a, "--administrator") == 0) {
            o.administrator = true;
        } else if (std::strcmp(a, "--create-database") == 0 || std::strcmp(a, "--upgrade-database") == 0) {
            // These two commands work on the database itself and take no value, so o.target stays
            // as it is.
            o.administration = QString::fromLatin1(a);
        } else if (takesValue(a)) {
            // The next argument is taken as the value whatever it looks like; only running out of
            // arguments is an error here.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "A opção %s pede um valor.\n", a);
                return 2;
            }
            const QString v = QString::fromLocal8Bit(argv[++i]);
            // A QByteArray makes the == tests below compare text instead of pointers. The variable
            // a still points to the option's name although i has moved on to the value.
            const QByteArray name(a);
            // Two values for one option: which one was meant cannot be told.
            static QSet<QByteArray> given;
            // The names are compared, not the values, so repeating an option with the same value
            // is refused too. Options without a value never get here and may be repeated.
            if (given.contains(name)) {
                std::fprintf(stderr, "A opção %s foi dada mais de uma vez: informe-a uma vez só.\n", a);
                return 2;
            }
            given.insert(name);
            if (name == "--database") o.database = v;
            else if (name == "--operator") o.operatorId = v;
            else if (name == "--branch") o.branch = v;
            else if (name == "--reports") o.reportsDir = v;
            else if (name == "--modules") o.modulesDir = v;
            else if (name == "--user") o.user = v;
            else if (name == "--out") o.outFile = v;
            else if (name == "--open") o.open = v;
            else if (name == "--printer") o.printer = v;
            else if (name == "--pages") o.pages = v;
            else if (name == "--copies") o.copies = v;
            else if (name == "--name") o.name = v;
            else if (name == "--companies") o.companies = v;
            else if (name == "--per-branch") o.perBranch = v;
            else {
                // What reaches this branch is one of the four commands that name an operator. For
                // example, "--reset-password 12" stores "--reset-password" as the administration
                // command and "12" as its target.
                if (!o.administration.isEmpty()) {
                    std::fputs("Informe um só comando de administração.\n", stderr);
                    return 2;
                }
                o.administration = QString::fromLatin1(name);
                o.target = v;
            }
        } else if (o.batch && !o.open.isEmpty()) {
            // Steps are kept in order and unread, and only once --batch and --open have both been
            // seen. The host's own options are matched first, so in "--batch --open FXM47500 --set
            // X=1 --out a.pdf" the --set and its text become steps while --out still sets the
            // output file.
            o.steps << QString::fromLocal8Bit(a);
        } else {
            // A step given before --open, or without --batch, also ends here.
            std::fprintf(stderr, "Opção desconhecida: %s\n", a);
            printUsage(stderr);
            return 2;
        }
    }
    const bool administering = !o.administration.isEmpty();
    if (administering && o.batch) {
        std::fputs("Os comandos de administração não se combinam com --batch.\n", stderr);
        return 2;
    }
    // Nobody is signed in by default: the batch names its operator.
    if (o.batch && o.operatorId.isEmpty()) {
        std::fputs("O modo em lote pede --operator CODIGO: não há operador padrão. A senha do operador vem de "
                   "HOST_OPERATOR_PASSWORD ou do arquivo da configuração operatorPasswordFile.\n", stderr);
        return 2;
    }
    if (o.batch && o.open.isEmpty()) {
        std::fputs("O modo em lote pede --open CODIGO_DA_TELA.\n", stderr);
        return 2;
    }
    if (o.batch) {
        // Checked before anything is opened, and needed by the call to batchPrinter further down,
        // which counts on --printer, --pages and --copies having passed this check.
        const QString problem = hostapp::batchUsageProblem(o);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
            return 2;
        }
        // QApplication reads this variable when it is built, so it must be set before that. It
        // replaces a value the user had set.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
    } else if (administering) {
        // Administration shows no window but still builds the QApplication below, which must work
        // without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
               qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Without this test QApplication would end the process itself when it found no display,
        // with a message that does not mention batch mode. A platform named in QT_QPA_PLATFORM
        // counts as available.
        std::fputs("Não há tela disponível; use o modo em lote: hostapp --batch --open FXM47500 PASSO...\n", stderr);
        printUsage(stderr);
        return 2;
    }

    host::usePortugueseLocale();
    QApplication app(argc, argv);
    // The two names decide which file a default QSettings opens, so they must be set before the
    // settings are read here and before the main window looks up its geometry.
    QApplication::setApplicationName(QStringLiteral("hostapp"));
    QApplication::setOrganizationName(QStringLiteral("caixa"));
    host::installPortuguese();

    // Settings: what the command line does not say.
    QSettings settings;
    // The command line wins over the settings. An option given with an empty value counts as not
    // given, so the setting is used then too.
    if (o.database.isEmpty())
        o.database = settings.value(QStringLiteral("database")).toString();
    if (o.reportsDir.isEmpty())
        o.reportsDir = settings.value(QStringLiteral("reports")).toString();
    if (o.user.isEmpty())
        o.user = settings.value(QStringLiteral("user")).toString();
    // The password files can only be named in the settings; no option sets them.
    o.passwordFile = settings.value(QStringLiteral("passwordFile")).toString();
    o.operatorPasswordFile = settings.value(QStringLiteral("operatorPasswordFile")).toString();
    // Seconds: a report query or lookup may run before it is interrupted; a server may take to
    // accept a connection; one call may wait for the server's answer. 0 = no limit.
    const struct {
        const char* key;
        void (*set)(int) noexcept;
    } limits[] = {
        {"queryTimeLimit", host::setQueryTimeLimit},
        {"connectTimeLimit", host::setConnectTimeLimit},
        {"silenceLimit", host::setSilenceLimit},
    };
    for (const auto& limit : limits) {
        const QString key = QString::fromLatin1(limit.key);
        // A key that is absent leaves the limit at the value it already has, which is not the same
        // as setting 0.
        if (!settings.contains(key))
            continue;
        bool ok = false;
        // The whole text must be a number: " 30 " gives 30 and "0" is accepted, while "30s", "-1"
        // and an empty value stop the start with status 2.
        const int seconds = settings.value(key).toString().trimmed().toInt(&ok);
        if (!ok || seconds < 0) {
            sayStartFailure(o, QStringLiteral("A configuração %1 deve ser um número inteiro de segundos (0 = sem limite).")
                                   .arg(key));
            return 2;
        }
        limit.set(seconds);
    }
    // Characters: the most of one text value a report shows; a longer one is cut there.
    if (settings.contains(QStringLiteral("valueLengthLimit"))) {
        bool ok = false;
        const int characters = settings.value(QStringLiteral("valueLengthLimit")).toString().trimmed().toInt(&ok);
        // Here 0 is refused, unlike the time limits above, where it means no limit.
        if (!ok || characters < 1) {
            std::fputs("A configuração valueLengthLimit deve ser um número inteiro de caracteres, maior que zero.\n", stderr);
            return 2;
        }
        host::setValueLengthLimit(characters);
    }
    if (!o.reportsDir.isEmpty())
        host::TfrmDadosGerRel::setReportDirectory(o.reportsDir);
    // Chosen before any screen can open. An administration command has o.batch false and so gets
    // the window output.
    host::setReportOutput(o.batch ? host::batchReportOutput(o.outFile, hostapp::batchPrinter(o)) : host::windowReportOutput());

    if (administering) {
        // Administration does its own sign-in, so it returns before the sign-in and main window
        // below.
        const int status = hostapp::runAdministration(o);
        // Must come before close(), which would wait on the same server that stopped answering.
        endIfAbandoned(status);
        host::dtmDBGeral().close();
        return status;
    }

    // The start, one step after the other: sign in (on a server the operator's login is the
    // connection), then read the operator's context. In the window a wait for the server shows
    // itself, with Cancelar, and what stops the start is a message box.
    if (!o.batch)
        host::installWindowWaits();
    // Declared outside the try and before the window's block, so the context outlives the main
    // window that uses it.
    std::unique_ptr<hostapp::AppContext> context;
    try {
        QString signedIn;
        if (o.batch) {
            signedIn = hostapp::signIn(o, {o.operatorId, hostapp::batchOperatorPassword(o)}, hostapp::waitInBatch);
        } else {
            hostapp::SignInDialog dialog(o);
            if (dialog.exec() != QDialog::Accepted) {
                // A dialog that was not accepted ended in one of three ways: a cancelled wait and
                // a start failure are thrown to the handlers below and end with 2, while a user
                // who simply closed it ends the program with 0.
                if (dialog.waitCancelled())
                    throw host::EAbort();
                if (!dialog.startFailure().isEmpty())
                    throw host::Exception(dialog.startFailure());
                endIfAbandoned(0);
                return 0;
            }
            signedIn = dialog.signedIn();
        }
        context = std::make_unique<hostapp::AppContext>(signedIn, o.branch, o.batch);
    } catch (const host::EAbort&) {
        // The user asked for this, so it is said on standard error without a message box.
        std::fputs("A abertura do banco de dados foi cancelada.\n", stderr);
        endIfAbandoned(2);
        return 2;
    } catch (const host::Exception& e) {
        sayStartFailure(o, e.Message());
        endIfAbandoned(2);
        return 2;
    }
    // Must come before the main window is built: its constructor reads the operator's code and
    // name from the host context.
    host::setHostContext(context.get());

    int status = 0;
    {
        // The inner block destroys the window before the context is withdrawn and the database
        // closed.
        hostapp::MainWindow window(o);
        if (o.batch) {
            status = hostapp::runBatch(window, *context, o);
            // The window was never shown, but close() still runs closeEvent, which closes the
            // screens, ends their runs and unloads the modules. Errors shown on the way are
            // counted in the test below.
            window.close();
            // Closing the screen may still show an error: a run that showed one did not succeed.
            if (status == 0 && context->errorsShown > 0)
                status = 1;
        } else {
            window.show();
            status = app.exec();
        }
    }
    // Only the pointer is withdrawn here; the context object itself lives until main returns.
    host::setHostContext(nullptr);
    // No worker may outlive what it uses: every run's thread is joined before the connections,
    // the engine's library and Qt's registry of connections go.
    host::ReportJob::finishAll();
    // The run's own status is kept even when the process has to end without closing the database.
    endIfAbandoned(status);
    host::dtmDBGeral().close();
    return status;
}
