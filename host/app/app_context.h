#pragma once
#include "host/app/demo/db_host_context.h"

#include <QStringList>
#include <deque>
#include <memory>

namespace hostapp {

// The application's host context: operator, branch and processing date from the database;
// messages as dialogs, or one line each on standard error in batch mode, where the list picker
// is answered by the --pick steps.
class AppContext final : public host::HostContext {
public:
    struct PickAnswer {
        bool accept = true;
        QStringList keys;
    };

    // Fails with host::Exception naming an unknown operator or branch.
    AppContext(const QString& operatorId, const QString& branch, bool batch);
    ~AppContext() override;

    QString operador() override { return db_->operador(); }
    void listaEmpresaOper(const QString& op, QString& empresas) override { db_->listaEmpresaOper(op, empresas); }
    bool moduFili() override { return db_->moduFili(); }
    QString filiProc() override { return db_->filiProc(); }
    host::TDateTime dataProc(const QString& filial) override { return db_->dataProc(filial); }
    bool pesquisaLista(host::TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                       QString& selection) override;
    void showMessage(host::MessageKind kind, const QString& text) override;
    QString operatorName() override { return db_->operatorName(); }
    QString companyName() override { return db_->companyName(); }
    QString branchName() override { return db_->branchName(); }

    std::deque<PickAnswer> picks; // batch: answers for the next pickers, in order
    int errorsShown = 0;

private:
    std::unique_ptr<host::demo::DbHostContext> db_;
    bool batch_;
};

} // namespace hostapp
