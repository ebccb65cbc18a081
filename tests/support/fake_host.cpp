/*
 * Stands in for the host while a test runs: it installs itself on construction and puts the
 * previous context back on destruction. The service methods pass through enter(), which records
 * the call and may throw, and then answer from fields the test sets.
 */
#include "tests/support/fake_host.h"

#include "host/core/exceptions.h"

namespace testing_support {

FakeHost::FakeHost() { previous_ = host::setHostContext(this); }
FakeHost::~FakeHost() { host::setHostContext(previous_); }

// The call is recorded before a scripted failure is thrown, so tests can also count calls that
// failed.
void FakeHost::enter(const QString& service)
{
    calls.push_back(service);
    if (onEnter)
        onEnter(service);
    const auto it = failing.find(service);
    if (it != failing.end())
        throw host::Exception(it->second);
}

QString FakeHost::operador()
{
    enter(QStringLiteral("Operador"));
    return operatorId;
}

void FakeHost::listaEmpresaOper(const QString&, QString& empresas)
{
    enter(QStringLiteral("ListaEmpresaOper"));
    empresas = empresasOper;
}

bool FakeHost::moduFili()
{
    enter(QStringLiteral("ModuFili"));
    return perBranch;
}

QString FakeHost::filiProc()
{
    enter(QStringLiteral("FiliProc"));
    return branch;
}

host::TDateTime FakeHost::dataProc(const QString&)
{
    enter(QStringLiteral("DataProc"));
    return processingDate;
}

bool FakeHost::pesquisaLista(host::TDataSource* source, const QString& keyField, const QString& caption, bool,
                             QString& selection)
{
    enter(QStringLiteral("PesquisaLista"));
    // The selection is noted before the picker can change it, so the record shows what the screen
    // passed in.
    pickerCalls.push_back({keyField, caption, selection, {}});
    if (picker)
        return picker(source, keyField, caption, selection);
    return false;
}

void FakeHost::showMessage(host::MessageKind kind, const QString& text) { messages.push_back({kind, text}); }

QStringList FakeHost::messageTexts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

void FakeHost::clearRecords()
{
    messages.clear();
    pickerCalls.clear();
    calls.clear();
}

} // namespace testing_support
