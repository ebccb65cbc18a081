#pragma once
#include "host/core/datetime.h"
#include "host/core/host_global.h"

#include <QString>
#include <functional>

class QWidget;

namespace host {

class TDataSource;

enum class MessageKind { Error, Warning, Information };

// What the host's services depend on: who is working, on which branch, how messages are shown
// and how lists are picked. The host application installs one read from its database; tests
// install a fake that records messages and scripts the picker.
class HOST_EXPORT HostContext {
public:
    virtual ~HostContext();
    virtual QString operador() = 0;
    virtual void listaEmpresaOper(const QString& operador, QString& empresas) = 0;
    virtual bool moduFili() = 0;
    virtual QString filiProc() = 0;
    virtual TDateTime dataProc(const QString& filial) = 0;
    // The list picker. The host's picker dialog is host/widgets' (runListPicker), which the
    // application's context opens; a context that has none fails here.
    virtual bool pesquisaLista(TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                               QString& selection);
    virtual void showMessage(MessageKind kind, const QString& text) = 0;
    // What a printed report names in its header; the operator's identifier and nothing by default.
    virtual QString operatorName() { return operador(); }
    virtual QString companyName() { return {}; }
    virtual QString branchName() { return {}; }
};

// Installs the context (not owned); nullptr removes it. Returns the one installed before.
HOST_EXPORT HostContext* setHostContext(HostContext* context);
// The installed context; fails with host::Exception when none is installed.
HOST_EXPORT HostContext& hostContext();

HOST_EXPORT QString Operador();
HOST_EXPORT void ListaEmpresaOper(const QString& operador, QString& empresas);
HOST_EXPORT bool ModuFili();
HOST_EXPORT QString FiliProc();
HOST_EXPORT TDateTime DataProc(const QString& filial);
HOST_EXPORT bool PesquisaLista(TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                               QString& selection);

// A list the host answers itself instead of asking the operator (a remembered filter being
// applied): while a scope is alive, PesquisaLista calls its answer in place of the context's
// picker. The answer writes the selection and returns true, or returns false as a cancel does.
using ListAnswer = std::function<bool(TDataSource* source, const QString& keyField, const QString& caption, QString& selection)>;
class HOST_EXPORT ListAnswerScope {
public:
    explicit ListAnswerScope(ListAnswer answer);
    ~ListAnswerScope();
    ListAnswerScope(const ListAnswerScope&) = delete;
    ListAnswerScope& operator=(const ListAnswerScope&) = delete;

private:
    ListAnswer previous_;
};

// Told of every list picked and accepted, whoever answered it (the operator, the batch, a
// remembered filter): how the host learns what a screen's lists hold. One observer; nullptr
// removes it.
using ListPickedObserver = std::function<void(const QString& selection)>;
HOST_EXPORT void setListPickedObserver(ListPickedObserver observer);

// Shows text as an error; with abort true it then ends the user action by throwing EAbort, which
// the event guard swallows. With abort false it returns.
HOST_EXPORT void MensErro(const QString& text, bool abort);

// Portuguese weekday name of a date value, Sunday first. A value of 0 (no date entered) or
// below (no valid date), or one that is not finite, has no weekday and gives "".
HOST_EXPORT QString NomeSemana(TDateTime date);
HOST_EXPORT const QStringList& NomesSemana(); // "Domingo" … "Sábado"

// True when the text holds nothing but blanks, the mask placeholder '_' and the separators of a
// date or time mask ('/', '.', '-', ':'); so a date editor's "  /  /    " counts as empty.
HOST_EXPORT bool EmptyString(const QString& text);

// Enables or disables every widget inside the container (not the container itself).
HOST_EXPORT void SetChildEnabled(QWidget* container, bool enabled);

} // namespace host
