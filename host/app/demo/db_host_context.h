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

    // Read on the host's connection (dtmDBGeral), each read through the bounded reader.
    // operatorId empty: the first operator by code. branchOverride empty: the operator's branch,
    // or, when it has none, the first branch of its first company.
    // Fails with host::Exception "Operador 'X' não encontrado." or "Filial 'X' não encontrada.",
    // EServerLost when the server stops answering, EAbort when the operator cancels the wait.
    static std::unique_ptr<DbHostContext> create(const QString& operatorId, const QString& branchOverride, ShowMessage show);
    ~DbHostContext() override;

    QString operador() override;
    void listaEmpresaOper(const QString& operador, QString& empresas) override;
    bool moduFili() override;
    QString filiProc() override;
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
