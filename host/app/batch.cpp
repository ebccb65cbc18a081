// Batch mode: open a screen headless, apply the steps in order, report, exit.
#include "host/app/host_app.h"
#include "host/app/process_guard.h"

#include "host/core/exceptions.h"
#include "host/core/params.h"
#include "host/core/services.h"
#include "host/data/filter_store.h"
#include "host/forms/application.h"
#include "host/forms/filter_actions.h"
#include "host/forms/report_form.h"
#include "host/report/windows/report_actions.h"
#include "host/report/definition/report_definition.h"
#include "host/report/run/report_designer_dialog.h"
#include "host/report/run/report_run.h"
#include "host/widgets/button_flat.h"
#include "host/widgets/date_edit_plus.h"
#include "host/widgets/event_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <cstdio>
#include <functional>

namespace hostapp {

namespace {

// A step that cannot run as asked: bad usage, exit 2.
struct UsageError {
    QString message;
};

// A step the screen refuses as it would refuse the user (a disabled control): shown as an
// error, exit 1.
struct Refusal {
    QString message;
};

// Only the usage errors of runBatch come through here. They go to standard error, so standard
// output carries nothing but the data a step asked for, and the text is written as UTF-8 whatever
// the locale.
void say(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Lets the events left by the last action run before its outcome is judged. The number of passes
// is fixed, so an event that keeps posting new ones cannot hold the batch here, and work due on a
// later timer is not waited for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QWidget* findControl(host::TfrmDadosGerRel& form, const QString& name)
{
    // findChild searches the descendants at every depth but not the form itself, so the form's own
    // name is compared first. The search is for a QObject, not a QWidget, so that a component
    // without a visible control gets its own message below instead of being called unknown.
    QObject* found = form.objectName() == name ? &form : form.findChild<QObject*>(name);
    if (!found)
        throw UsageError{QStringLiteral("Componente desconhecido na tela: '%1'.").arg(name)};
    auto* w = qobject_cast<QWidget*>(found);
    if (!w)
        throw UsageError{QStringLiteral("O componente '%1' não é um controle da tela.").arg(name)};
    return w;
}

// The kind of step is checked before the state of the control: a step that could never run
// is bad usage whatever the screen shows at that moment.
void requireEnabled(const QWidget* w, const QString& name)
{
    // Qt counts a control inside a disabled parent as disabled too, so this also covers a whole
    // group switched off. The check is needed because setChecked, setText and setCurrentIndex work
    // on a disabled control, and a step could otherwise change what the user cannot.
    if (!w->isEnabled())
        throw Refusal{QStringLiteral("O componente '%1' está desabilitado.").arg(name)};
}

// A key as the keyboard gives it: its code and the text it types.
struct KeyStroke {
    int key = 0;
    // Empty for keys that type nothing, such as the arrows and F1 to F12.
    QString text;
};

KeyStroke keyFromName(const QString& name)
{
    const QString k = name.trimmed().toUpper();
    // A lone "F" is too short for this test and is taken as a letter further down. "F9" gives n =
    // 9 and so Key_F1 + 8, as Qt numbers the function keys in sequence; "F13" fails the range and
    // ends as an unknown key.
    if (k.size() >= 2 && k[0] == u'F') {
        bool ok = false;
        const int n = k.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            return {Qt::Key_F1 + n - 1, {}};
    }
    // Looked up with the trimmed capitals in k, so "enter" and " Enter " both match. The single
    // characters below use the name as given: "m" becomes key 'M' with text "m", and a blank must
    // be written SPACE because code 32 is excluded there.
    static const QHash<QString, KeyStroke> named = {
        {QStringLiteral("ENTER"), {Qt::Key_Return, QStringLiteral("\r")}},
        {QStringLiteral("ESC"), {Qt::Key_Escape, QStringLiteral("\x1b")}},
        {QStringLiteral("SPACE"), {Qt::Key_Space, QStringLiteral(" ")}},
        {QStringLiteral("TAB"), {Qt::Key_Tab, QStringLiteral("\t")}},
        {QStringLiteral("DOWN"), {Qt::Key_Down, {}}},
        {QStringLiteral("UP"), {Qt::Key_Up, {}}},
    };
    if (named.contains(k))
        return named.value(k);
    // One character types itself, as on the keyboard: a letter in the case given, a digit, a
    // sign (the date editor's t, m, +, [ ...). Qt numbers such keys by their capital.
    if (name.size() == 1 && name[0].unicode() > 32 && name[0].unicode() < 127)
        return {name[0].toUpper().unicode(), name};
    throw UsageError{QStringLiteral("Tecla desconhecida: '%1'.").arg(name)};
}

// Moves the focus on as the Tab key does, so that the editor's exit runs.
void leave(QWidget* w)
{
    // The focus may sit on an inner widget of the editor, so the key goes to whichever widget
    // holds it, and to w only when none does. sendEvent returns after the handlers have run, so
    // the effects of leaving the editor are in place when the step ends.
    QWidget* focus = QApplication::focusWidget();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(focus ? focus : w, &tab);
}

// Works in two stages: the branch for the control's class checks the value and stores the change
// in act, then the state of the control is checked, and only then does act run. A wrong value is
// therefore reported as bad usage even on a disabled control, and a rejected step has changed
// nothing.
void applySet(host::TfrmDadosGerRel& form, const QString& arg)
{
    // Only the first '=' separates, so "a=b=c" sets a to "b=c". With no '=' the whole argument is
    // the name and the value is empty: that is the one form a radio button takes, while a check
    // box refuses it.
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? arg : arg.left(eq);
    const QString value = eq < 0 ? QString() : arg.mid(eq + 1);
    QWidget* w = findControl(form, name);
    std::function<void()> act;
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        if (eq >= 0)
            throw UsageError{QStringLiteral("'%1' é uma opção: use --set %1.").arg(name)};
        act = [radio] {
            radio->setFocus();
            radio->setChecked(true);
        };
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            throw UsageError{QStringLiteral("'%1' é uma caixa de marcação: use --set %1=on ou =off.").arg(name)};
        act = [check, on = value == QLatin1String("on")] {
            check->setFocus();
            check->setChecked(on);
        };
    } else if (auto* date = qobject_cast<host::TDateEditPlus*>(w)) {
        // The editor's mask takes digits alone: anything else would be dropped without a word.
        for (const QChar c : value)
            if (!c.isDigit() && c != u'/' && c != u' ')
                throw UsageError{QStringLiteral("'%1' recebe uma data: \"%2\" não é uma data; use DD/MM/AAAA, por exemplo "
                                                "--set %1=01/12/2026.")
                                     .arg(name, value)};
        // An empty value passes the loop above and clears the date. The focus is set before the
        // text so that leaving the editor afterwards is a real exit, which runs the same handling
        // as when a user types a date and moves on.
        act = [date, value] {
            date->setFocus();
            date->setText(value);
            leave(date);
        };
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The item is found before anything is changed, and its whole text must match: part of an
        // item's text gives -1 and the usage error.
        const int index = combo->findText(value, Qt::MatchExactly);
        if (index < 0)
            throw UsageError{QStringLiteral("A lista '%1' não tem o item \"%2\".").arg(name, value)};
        act = [combo, index] {
            combo->setFocus();
            combo->setCurrentIndex(index);
        };
    } else {
        throw UsageError{QStringLiteral("O componente '%1' não aceita --set.").arg(name)};
    }
    requireEnabled(w, name);
    act();
}

// Checks in order the form of the argument, the control, the key name and whether the control
// takes focus, all of them usage errors, and only then whether it is enabled.
void applyKey(host::TfrmDadosGerRel& form, const QString& arg)
{
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq < 0)
        throw UsageError{QStringLiteral("Use --key COMPONENTE=TECLA, por exemplo --key rdgLista=F9.")};
    const QString name = arg.left(eq);
    QWidget* w = findControl(form, name);
    // Everything after the first '=' is the key, so "NAME==" sends the '=' character itself.
    const KeyStroke key = keyFromName(arg.mid(eq + 1));
    // As on the screen: a key reaches only a control that can hold the focus.
    if (w->focusPolicy() == Qt::NoFocus)
        throw UsageError{QStringLiteral("O componente '%1' não recebe o foco do teclado: --key não se aplica a ele.").arg(name)};
    requireEnabled(w, name);
    w->setFocus();
    // A composite control may hand its focus to an inner editor, which Qt calls the focus proxy.
    // The keyboard would reach that editor, so the events must go there as well; sent to the outer
    // widget they would miss the editor's own key handling.
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    QKeyEvent press(QEvent::KeyPress, key.key, Qt::NoModifier, key.text);
    QCoreApplication::sendEvent(target, &press);
    // Both halves of the stroke are sent because some controls act on the second one: a Qt button
    // pressed with Space clicks on the release.
    QKeyEvent release(QEvent::KeyRelease, key.key, Qt::NoModifier, key.text);
    QCoreApplication::sendEvent(target, &release);
}

// Never returns null. runBatch also calls this before its check for unused answers, so a name that
// is no button is reported as such in either case.
QAbstractButton* buttonOf(host::TfrmDadosGerRel& form, const QString& name)
{
    auto* button = qobject_cast<QAbstractButton*>(findControl(form, name));
    if (!button)
        throw UsageError{QStringLiteral("O componente '%1' não é um botão.").arg(name)};
    return button;
}

void applyClick(host::TfrmDadosGerRel& form, const QString& name)
{
    QAbstractButton* button = buttonOf(form, name);
    // click() does nothing on a disabled button, so without this test the step would pass as done.
    // On an enabled one it runs the handlers before it returns, including any modal dialog they
    // open.
    if (!button->isEnabled())
        throw Refusal{QStringLiteral("O botão '%1' está desabilitado.").arg(name)};
    button->click();
}

// The frame's report actions open no list picker.
bool isReportAction(host::TfrmDadosGerRel& form, const QAbstractButton* button)
{
    return button == form.sbtPrint || button == form.sbtPreview || button == form.sbtSalvarComo ||
           button == form.sbtReportEdit;
}

// Rebuilds the step for messages: the keys 1 and 2 give "--pick 1,2". Empty parts were dropped
// when the step was read, so "1,,2" is shown the same way.
QString answerText(const AppContext::PickAnswer& a)
{
    return a.accept ? QStringLiteral("--pick ") + a.keys.join(QLatin1Char(',')) : QStringLiteral("--pick-cancel");
}

// An answer is meant for the picker that the step right after it opens; one left over is a
// mistake in the script, not something to drop.
UsageError unusedAnswers(const std::deque<AppContext::PickAnswer>& picks, const QString& step)
{
    // Expects at least one answer in picks. An empty step means that the script ended with answers
    // still waiting; otherwise step is the text of the action that left them. The error is only
    // built here, and the caller throws it.
    QStringList quoted;
    for (const AppContext::PickAnswer& a : picks)
        quoted << u'"' + answerText(a) + u'"';
    const bool one = quoted.size() == 1;
    const QString what = one ? QStringLiteral("A resposta %1 não foi usada por nenhum seletor").arg(quoted.first())
                             : QStringLiteral("As respostas %1 não foram usadas por nenhum seletor")
                                   .arg(quoted.join(QStringLiteral(", ")));
    const QString why = step.isEmpty()
                            ? (one ? QStringLiteral("não há passo depois dela") : QStringLiteral("não há passo depois delas"))
                            : QStringLiteral("o passo \"%1\" não abriu seletor para %2").arg(step, one ? u"ela" : u"elas");
    return UsageError{what + QStringLiteral(": ") + why + u'.'};
}

// What a run of the selected report would bind, as a run binds it: the report prepared (the
// event raised for each of its queries, in order, each with its fresh collection), nothing run.
void dumpParams(host::TfrmDadosGerRel& form)
{
    // With no report selected this raises host::Exception, not UsageError, so runBatch shows it as
    // an error on the screen and ends with 1.
    const host::ReportEntry* entry = form.currentEntry();
    if (!entry)
        throw host::Exception(QStringLiteral("Nenhum relatório selecionado."));
    const host::ReportDefinition definition = host::loadReportDefinition(entry->file);
    host::ReportRun run(definition, *form.rpddPadrao, entry->file);
    run.prepare();
    // The text is collected in full before it is written, so a failure on the way leaves no
    // partial dump. Each query gives a "# consulta NAME" line, then one line per parameter with
    // name, type and value separated by tabs; a query without parameters gives its heading alone.
    QByteArray out;
    for (const host::ReportRun::BoundQuery& q : run.boundQueries()) {
        out += "# consulta " + q.name.toUtf8() + '\n';
        for (int i = 0; i < q.params.Count(); ++i) {
            const host::TParam& p = q.params[i];
            out += p.Name().toUtf8() + '\t' + host::fieldTypeName(p.DataType()).toUtf8() + '\t' + p.AsString().toUtf8() + '\n';
        }
    }
    writeStandardOutput(out, QStringLiteral("os parâmetros pedidos com --dump-params"));
}

} // namespace

namespace {

// "2-3" or "5": the pages; false when the text is no such range.
bool parsePages(const QString& text, int& from, int& to)
{
    // split always gives at least one part, so parts[0] exists even for empty text. "5" gives 5 to
    // 5 and "2-3" gives 2 to 3; "-3" fails on its empty first part, and "3-2" because the end
    // comes before the start. from and to are written even when the result is false.
    const QStringList parts = text.trimmed().split(u'-');
    if (parts.size() > 2)
        return false;
    bool ok1 = false, ok2 = false;
    from = parts[0].trimmed().toInt(&ok1);
    to = parts.size() == 2 ? parts[1].trimmed().toInt(&ok2) : from;
    return ok1 && (parts.size() == 1 || ok2) && from >= 1 && to >= from;
}

} // namespace

// Does no checking of its own: the results of the conversions are not looked at, so the options
// must be ones for which batchUsageProblem returned an empty text. Options left out keep the
// defaults of BatchPrinter.
host::BatchPrinter batchPrinter(const Options& options)
{
    host::BatchPrinter p;
    p.name = options.printer;
    if (!options.pages.isEmpty())
        parsePages(options.pages, p.fromPage, p.toPage);
    if (!options.copies.isEmpty())
        p.copies = options.copies.trimmed().toInt();
    return p;
}

// Returns the message for the first problem found, or an empty text when there is none. Nothing is
// opened or written here; the decision rests on the options alone.
QString batchUsageProblem(const Options& options)
{
    if ((!options.pages.isEmpty() || !options.copies.isEmpty()) && options.printer.isEmpty())
        return QStringLiteral("--pages e --copies valem para a impressão em uma impressora: informe --printer.");
    int from = 0, to = 0;
    if (!options.pages.isEmpty() && !parsePages(options.pages, from, to))
        return QStringLiteral("--pages \"%1\" não é um intervalo de páginas: use DE-ATÉ (ex.: 2-3) ou uma página.")
            .arg(options.pages);
    // Starts true when --copies is absent, so that case passes without a conversion. Otherwise
    // "12" passes, while "0", "1000" and "abc" all end in the same message.
    bool copiesOk = options.copies.isEmpty();
    if (!copiesOk) {
        const int copies = options.copies.trimmed().toInt(&copiesOk);
        copiesOk = copiesOk && copies >= 1 && copies <= 999;
    }
    if (!copiesOk)
        return QStringLiteral("--copies \"%1\" não é um número de cópias (1 a 999).").arg(options.copies);
    if (options.outFile.isEmpty())
        return {};
    // Only the last extension counts, in any case: "Vendas.PDF" gives "pdf". A name without an
    // extension gives an empty suffix and is refused, since the format is chosen by it.
    const QString suffix = QFileInfo(options.outFile).suffix().toLower();
    static const QStringList known = {QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("csv"),
                                      QStringLiteral("html"), QStringLiteral("htm")};
    if (!known.contains(suffix))
        return QStringLiteral("O arquivo de saída \"%1\" não indica um formato: use a extensão .pdf, .xlsx, .csv, .html ou .htm.")
            .arg(options.outFile);
    // Looks ahead through the steps for clicks that can write only PDF. Preview is always held to
    // that, printing only when no printer was named. With "r.csv" and the steps "--click",
    // "sbtPreview" the message is returned; with "r.pdf" the loop finds nothing to report.
    for (qsizetype i = 0; i + 1 < options.steps.size(); ++i) {
        if (options.steps[i] != QLatin1String("--click"))
            continue;
        const QString button = options.steps[i + 1];
        if (((button == QLatin1String("sbtPrint") && options.printer.isEmpty()) || button == QLatin1String("sbtPreview")) &&
            suffix != u"pdf")
            return QStringLiteral("Imprimir e visualizar gravam somente PDF: o arquivo de saída \"%1\" deve ter a extensão .pdf.")
                .arg(options.outFile);
    }
    return {};
}

// Returns the exit code: 0 when all steps ran, 1 when an error was shown or a control refused a
// step, 2 for bad usage or a screen that did not open. Steps run strictly in order and the first
// failure ends the batch, leaving the effects of the earlier steps in place.
int runBatch(MainWindow& window, AppContext& context, const Options& options)
{
    window.show();
    window.activateWindow();
    settle();
    // errorsShown is a running count, so it is compared with the value saved before an action, not
    // with zero.
    const int errorsBeforeOpen = context.errorsShown;
    if (!host::runGuarded([&] { window.openScreen(options.open); }) || host::Application().forms().isEmpty())
        return 2;
    settle();
    // A screen that opened with an error (no report list, say) is no ground for the steps.
    if (context.errorsShown > errorsBeforeOpen)
        return 1;
    // A step may close the form. QPointer turns null when the form is deleted, which lets the loop
    // report the closed screen instead of using a dead pointer.
    const QPointer<host::TfrmDadosGerRel> form = host::Application().forms().constLast();
    bool dump = false;
    try {
        for (qsizetype i = 0; i < options.steps.size(); ++i) {
            const QString step = options.steps[i];
            // Takes the next entry and moves i on to it, so the loop's own increment then lands on
            // the next step. With "--set", "x=on", "--click", "b", i goes from 0 to 1 here and the
            // loop continues at 2. The entry is taken as it is, even when it looks like a step.
            auto argument = [&]() -> QString {
                if (i + 1 >= options.steps.size())
                    throw UsageError{QStringLiteral("O passo %1 pede um argumento.").arg(step)};
                return options.steps[++i];
            };
            if (!form)
                throw UsageError{QStringLiteral("A tela foi fechada antes do passo %1.").arg(step)};
            // The controls' own handlers run guarded; a message they show ends the batch.
            const int errorsBefore = context.errorsShown;
            QString acted; // the step as typed, for a step that acts on the screen
            if (step == QLatin1String("--set")) {
                const QString arg = argument();
                acted = step + u' ' + arg;
                applySet(*form, arg);
            } else if (step == QLatin1String("--key")) {
                const QString arg = argument();
                acted = step + u' ' + arg;
                applyKey(*form, arg);
            } else if (step == QLatin1String("--click")) {
                const QString name = argument();
                acted = step + u' ' + name;
                // Refused before the action runs, so that no report is written on a wrong script.
                if (!context.picks.empty() && isReportAction(*form, buttonOf(*form, name)))
                    throw unusedAnswers(context.picks, acted);
                applyClick(*form, name);
            } else if (step == QLatin1String("--pick")) {
                // Answers queue up in the order typed and wait in the context for the next step
                // that acts. acted stays empty here, so the check at the end of the loop does not
                // yet call them unused.
                context.picks.push_back({true, argument().split(QLatin1Char(','), Qt::SkipEmptyParts)});
            } else if (step == QLatin1String("--pick-cancel")) {
                context.picks.push_back({false, {}});
            } else if (step == QLatin1String("--dump-params")) {
                // Only noted now and done after the last step, so the dump shows the screen as the
                // whole script leaves it, wherever the option stands among the steps.
                dump = true;
            } else if (step == QLatin1String("--save-filter")) {
                const QString name = argument();
                acted = step + u' ' + name;
                // Its modifiers follow it.
                bool shared = false;
                host::PeriodChoice period;
                while (i + 1 < options.steps.size()) {
                    // Looks at the next entry without taking it, so the first one that is not a
                    // modifier is still there for the main loop to run as a step.
                    const QString next = options.steps[i + 1];
                    if (next == QLatin1String("--shared")) {
                        shared = true;
                        ++i;
                    } else if (next == QLatin1String("--period")) {
                        // Moves on to "--period" itself, so that argument() then returns the text
                        // behind it. For "--save-filter", "N", "--period", "mês atual", i is 1
                        // after the name, 2 here and 3 once the period is read.
                        ++i;
                        const QString text = argument();
                        if (!host::parsePeriod(text, period))
                            throw UsageError{QStringLiteral("--period \"%1\" não é um período: use \"mês atual\", \"mês anterior\", "
                                                            "\"trimestre atual\", \"ano até hoje\" ou \"últimos N dias\" "
                                                            "(N de 1 a %2), ou \"datas fixas\".")
                                                 .arg(text)
                                                 .arg(host::kMaxLastDays)};
                    } else {
                        break;
                    }
                }
                host::filter_actions::save(*form, name, shared, period);
                context.showMessage(host::MessageKind::Information, QStringLiteral("Filtro \"%1\" salvo.").arg(name.simplified()));
            } else if (step == QLatin1String("--filter")) {
                const QString name = argument();
                acted = step + u' ' + name;
                host::filter_actions::apply(*form, name);
            } else if (step == QLatin1String("--filter-code")) {
                const QString code = argument();
                acted = step + u' ' + code;
                host::filter_actions::openCode(*form, code);
            } else if (step == QLatin1String("--list-filters")) {
                const QList<host::StoredFilter> all = host::filter_actions::list(*form);
                const std::optional<host::StoredFilter> current = host::filters::defaultFilter(
                    form->lblCodTela->text().trimmed(), host::Operador());
                QByteArray out;
                // The default is recognised by owner and name together, so a filter of the same
                // name held by another owner is not marked as well.
                for (const host::StoredFilter& f : all)
                    out += host::filter_actions::describe(*form, f, current && current->owner == f.owner && current->name == f.name)
                               .toUtf8() + '\n';
                std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
                std::fflush(stdout);
            } else if (step == QLatin1String("--shared") || step == QLatin1String("--period")) {
                // Reached only when the modifier does not directly follow a --save-filter step,
                // whose own loop takes the ones that do.
                throw UsageError{QStringLiteral("%1 vale para o passo --save-filter NOME, logo depois dele.").arg(step)};
            } else {
                throw UsageError{QStringLiteral("Passo desconhecido: %1").arg(step)};
            }
            // Queued events must run before the count is read, or an error raised by one of them
            // would be charged to the next step. Errors are tested before leftover answers, so a
            // step that failed before opening its picker ends with 1 and not with a complaint
            // about the answer.
            settle();
            if (context.errorsShown > errorsBefore)
                return 1;
            if (!acted.isEmpty() && !context.picks.empty())
                throw unusedAnswers(context.picks, acted);
        }
        // Catches answers with no acting step after them, which the check inside the loop cannot
        // see.
        if (!context.picks.empty())
            throw unusedAnswers(context.picks, QString());
        if (dump && form)
            dumpParams(*form);
    } catch (const UsageError& e) {
        say(e.message);
        return 2;
    } catch (const Refusal& e) {
        // A refusal goes through the same message path as the screen's own errors, unlike a usage
        // error, which is only written to standard error.
        context.showMessage(host::MessageKind::Error, e.message);
        return 1;
    } catch (const host::Exception& e) {
        context.showMessage(host::MessageKind::Error, e.Message());
        return 1;
    }
    return 0;
}

} // namespace hostapp
