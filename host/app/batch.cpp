// Batch mode: open a screen headless, apply the steps in order, report, exit.
#include "host/app/host_app.h"

#include "host/core/exceptions.h"
#include "host/core/params.h"
#include "host/forms/application.h"
#include "host/forms/report_form.h"
#include "host/report/report_designer_dialog.h"
#include "host/widgets/date_edit_plus.h"
#include "host/widgets/event_guard.h"
#include "params/binding.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>

namespace hostapp {

namespace {

// A step that cannot run as asked: bad usage, exit 2.
struct UsageError {
    QString message;
};

void say(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QWidget* findControl(host::TfrmDadosGerRel& form, const QString& name)
{
    QObject* found = form.objectName() == name ? &form : form.findChild<QObject*>(name);
    if (!found)
        throw UsageError{QStringLiteral("Componente desconhecido na tela: '%1'.").arg(name)};
    auto* w = qobject_cast<QWidget*>(found);
    if (!w)
        throw UsageError{QStringLiteral("O componente '%1' não é um controle da tela.").arg(name)};
    return w;
}

int keyFromName(const QString& name)
{
    const QString k = name.trimmed().toUpper();
    if (k.size() >= 2 && k[0] == u'F') {
        bool ok = false;
        const int n = k.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            return Qt::Key_F1 + n - 1;
    }
    static const QHash<QString, int> named = {
        {QStringLiteral("ENTER"), Qt::Key_Return}, {QStringLiteral("ESC"), Qt::Key_Escape},
        {QStringLiteral("SPACE"), Qt::Key_Space},  {QStringLiteral("TAB"), Qt::Key_Tab},
        {QStringLiteral("DOWN"), Qt::Key_Down},    {QStringLiteral("UP"), Qt::Key_Up},
    };
    if (named.contains(k))
        return named.value(k);
    if (k.size() == 1 && (k[0].isLetterOrNumber()))
        return k[0].unicode();
    throw UsageError{QStringLiteral("Tecla desconhecida: '%1'.").arg(name)};
}

// Moves the focus on as the Tab key does, so that the editor's exit runs.
void leave(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(focus ? focus : w, &tab);
}

void applySet(host::TfrmDadosGerRel& form, const QString& arg)
{
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? arg : arg.left(eq);
    const QString value = eq < 0 ? QString() : arg.mid(eq + 1);
    QWidget* w = findControl(form, name);
    if (!w->isEnabled())
        throw host::Exception(QStringLiteral("O componente '%1' está desabilitado.").arg(name));
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        if (eq >= 0)
            throw UsageError{QStringLiteral("'%1' é uma opção: use --set %1.").arg(name)};
        radio->setFocus();
        radio->setChecked(true);
        return;
    }
    if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            throw UsageError{QStringLiteral("'%1' é uma caixa de marcação: use --set %1=on ou =off.").arg(name)};
        check->setFocus();
        check->setChecked(value == QLatin1String("on"));
        return;
    }
    if (auto* date = qobject_cast<host::TDateEditPlus*>(w)) {
        date->setFocus();
        date->setText(value);
        leave(date);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(value, Qt::MatchExactly);
        if (index < 0)
            throw UsageError{QStringLiteral("A lista '%1' não tem o item \"%2\".").arg(name, value)};
        combo->setFocus();
        combo->setCurrentIndex(index);
        return;
    }
    throw UsageError{QStringLiteral("O componente '%1' não aceita --set.").arg(name)};
}

void applyKey(host::TfrmDadosGerRel& form, const QString& arg)
{
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq < 0)
        throw UsageError{QStringLiteral("Use --key COMPONENTE=TECLA, por exemplo --key rdgLista=F9.")};
    QWidget* w = findControl(form, arg.left(eq));
    const int key = keyFromName(arg.mid(eq + 1));
    w->setFocus();
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void applyClick(host::TfrmDadosGerRel& form, const QString& name)
{
    auto* button = qobject_cast<QAbstractButton*>(findControl(form, name));
    if (!button)
        throw UsageError{QStringLiteral("O componente '%1' não é um botão.").arg(name)};
    if (!button->isEnabled())
        throw host::Exception(QStringLiteral("O botão '%1' está desabilitado.").arg(name));
    button->click();
}

void dumpParams(host::TfrmDadosGerRel& form)
{
    host::TParams params;
    for (const QString& n : params::recognisedParamNames())
        params.CreateParam(host::TFieldType::ftUnknown, n);
    form.rpddPadrao->DoBeforeGetQueryParams(params);
    for (int i = 0; i < params.Count(); ++i) {
        const host::TParam& p = params[i];
        std::printf("%s\t%s\t%s\n", p.Name().toUtf8().constData(), host::fieldTypeName(p.DataType()).toUtf8().constData(),
                    p.AsString().toUtf8().constData());
    }
    std::fflush(stdout);
}

} // namespace

int runBatch(MainWindow& window, AppContext& context, const Options& options)
{
    window.show();
    window.activateWindow();
    settle();
    if (!host::runGuarded([&] { window.openScreen(options.open); }) || host::Application().forms().isEmpty())
        return 2;
    settle();
    host::TfrmDadosGerRel* form = host::Application().forms().constLast();
    bool dump = false;
    try {
        for (qsizetype i = 0; i < options.steps.size(); ++i) {
            const QString step = options.steps[i];
            auto argument = [&]() -> QString {
                if (i + 1 >= options.steps.size())
                    throw UsageError{QStringLiteral("O passo %1 pede um argumento.").arg(step)};
                return options.steps[++i];
            };
            if (!form)
                throw UsageError{QStringLiteral("A tela foi fechada antes do passo %1.").arg(step)};
            // The controls' own handlers run guarded; a message they show ends the batch.
            const int errorsBefore = context.errorsShown;
            if (step == QLatin1String("--set")) {
                applySet(*form, argument());
            } else if (step == QLatin1String("--key")) {
                applyKey(*form, argument());
            } else if (step == QLatin1String("--click")) {
                applyClick(*form, argument());
            } else if (step == QLatin1String("--pick")) {
                context.picks.push_back({true, argument().split(QLatin1Char(','), Qt::SkipEmptyParts)});
            } else if (step == QLatin1String("--pick-cancel")) {
                context.picks.push_back({false, {}});
            } else if (step == QLatin1String("--dump-params")) {
                dump = true;
            } else {
                throw UsageError{QStringLiteral("Passo desconhecido: %1").arg(step)};
            }
            settle();
            if (context.errorsShown > errorsBefore)
                return 1;
        }
        if (dump && form)
            dumpParams(*form);
    } catch (const UsageError& e) {
        say(e.message);
        return 2;
    } catch (const host::Exception& e) {
        say(QStringLiteral("Erro: ") + e.Message());
        return 1;
    }
    return 0;
}

} // namespace hostapp
