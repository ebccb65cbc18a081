/*
 * Gives free functions access to one process-wide HostContext, which must be installed before they
 * are called, since hostContext throws without it. List picking has two further globals: an answer
 * that stands in for the context's picker, and an observer told of accepted selections.
 */
#include "host/core/services.h"

#include "host/core/exceptions.h"

#include <QStringList>
#include <QWidget>

namespace host {

namespace {
HostContext* g_context = nullptr;
ListAnswer g_answer;
ListPickedObserver g_picked;
}

// Keeps the answer it replaces and puts it back on destruction, so scopes may nest but must end in
// reverse order. An empty answer in an inner scope brings the context's picker back for its
// lifetime.
ListAnswerScope::ListAnswerScope(ListAnswer answer) : previous_(std::move(g_answer)) { g_answer = std::move(answer); }
ListAnswerScope::~ListAnswerScope() { g_answer = std::move(previous_); }

void setListPickedObserver(ListPickedObserver observer) { g_picked = std::move(observer); }

HostContext::~HostContext() = default;

bool HostContext::pesquisaLista(TDataSource*, const QString&, const QString& caption, bool, QString&)
{
    // Names only the part of the caption before the first " | ": "Filiais | Todas" is reported as
    // "Filiais".
    throw Exception(QStringLiteral("Não há seletor de listas para \"%1\" neste contexto.")
                        .arg(caption.section(QStringLiteral(" | "), 0, 0).trimmed()));
}

HostContext* setHostContext(HostContext* context)
{
    HostContext* old = g_context;
    g_context = context;
    return old;
}

HostContext& hostContext()
{
    if (!g_context)
        throw Exception(QStringLiteral("O contexto do sistema hospedeiro não foi instalado."));
    return *g_context;
}

QString Operador() { return hostContext().operador(); }
void ListaEmpresaOper(const QString& operador, QString& empresas) { hostContext().listaEmpresaOper(operador, empresas); }
bool ModuFili() { return hostContext().moduFili(); }
QString FiliProc() { return hostContext().filiProc(); }
TDateTime DataProc(const QString& filial) { return hostContext().dataProc(filial); }

bool PesquisaLista(TDataSource* source, const QString& keyField, const QString& caption, bool flag, QString& selection)
{
    // When an answer is set, no context is needed and flag is not passed on.
    const bool picked = g_answer ? g_answer(source, keyField, caption, selection)
                                 : hostContext().pesquisaLista(source, keyField, caption, flag, selection);
    // A cancelled pick is not reported.
    if (picked && g_picked)
        g_picked(selection);
    return picked;
}

void MensErro(const QString& text, bool abort)
{
    hostContext().showMessage(MessageKind::Error, text);
    if (abort)
        throw EAbort();
}

const QStringList& NomesSemana()
{
    static const QStringList names = {
        QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"), QStringLiteral("Quarta"),
        QStringLiteral("Quinta"),  QStringLiteral("Sexta"),   QStringLiteral("Sábado"),
    };
    return names;
}

QString NomeSemana(TDateTime date)
{
    // Written as a negation so that NaN, which compares false with everything, leaves here too.
    if (!(date > 0))
        return {};
    const int w = DayOfWeek(date);
    // DayOfWeek gives 0 for infinity or a day beyond toQDate's range; otherwise 1 maps to index 0,
    // "Domingo".
    return w >= 1 && w <= 7 ? NomesSemana().at(w - 1) : QString();
}

bool EmptyString(const QString& text)
{
    for (QChar c : text) {
        if (!(c.isSpace() || c == u'/' || c == u'.' || c == u'-' || c == u':' || c == u'_'))
            return false;
    }
    return true;
}

void SetChildEnabled(QWidget* container, bool enabled)
{
    if (!container)
        return;
    // The search is recursive, so nested widgets are set as well, and enabling also turns on those
    // that had been disabled one by one.
    for (QWidget* child : container->findChildren<QWidget*>())
        child->setEnabled(enabled);
}

} // namespace host
