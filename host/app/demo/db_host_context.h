#pragma once
#include "host/core/services.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

namespace host::demo {

// The host context of the application, read from its database: the operator, the companies it
// may use, the per-branch mode, the branch being worked on and its processing date.
class DbHostContext : public host::HostContext {
public:
    using ShowMessage = std::function<void(host::MessageKind, const QString&)>;

    // Read on the host's connection (dtmDBGeral), each read through the bounded reader. The
    // signed-in operator: operatorId on a database file, the connection's user on a server.
    // branchOverride empty: the operator's branch, or, when it has none, the first branch of its
    // first company; else a branch the operator holds (its own in per-branch mode).
    // Fails with host::Exception "Operador 'X' não encontrado.", "Filial 'X' não encontrada." or
    // saying why the branch may not be chosen, EServerLost when the server stops answering,
    // EAbort when the operator cancels the wait.
    static std::unique_ptr<DbHostContext> create(const QString& operatorId, const QString& branchOverride, ShowMessage show);
    ~DbHostContext() override;

    QString operador() override;
    void listaEmpresaOper(const QString& operador, QString& empresas) override;
    bool moduFili() override;
    QString filiProc() override;
    // 0 when the branch or its date is missing; a stored value that is no date fails with a
    // host::Exception naming the branch and the value.
    TDateTime dataProc(const QString& filial) override;
    void showMessage(host::MessageKind kind, const QString& text) override;

    // For report headers.
    QString operatorName() const { return operatorName_; }
    QString companyName() const { return companyName_; } // of the processing branch
    QString branchName() const { return branchName_; }

private:
    DbHostContext() = default;

    QString operator_, operatorName_, branch_, branchName_, companyName_;
    bool perBranch_ = false;
    ShowMessage show_;
};

} // namespace host::demo
