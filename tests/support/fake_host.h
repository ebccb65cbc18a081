#pragma once
#include "host/core/services.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace testing_support {

// A host context for tests: fixed operator and branch, recorded messages, a scripted picker.
class FakeHost : public host::HostContext {
public:
    struct Message {
        host::MessageKind kind;
        QString text;
    };
    struct PickerCall {
        QString keyField, caption, selectionOnEntry;
        QStringList keysOffered; // values of the key field, in row order
    };

    FakeHost();
    ~FakeHost() override;

    QString operatorId = QStringLiteral("1");
    QString empresasOper = QStringLiteral("_01_02_03_");
    bool perBranch = false;
    QString branch = QStringLiteral("0101");
    host::TDateTime processingDate = 46000; // 10/12/2025
    // When set, the named service throws host::Exception with this text.
    std::map<QString, QString> failing;
    // When set, runs as every service is entered, with its name: it may throw whatever a test needs.
    std::function<void(const QString& service)> onEnter;

    // The picker: by default leaves the selection as it is. Return value is the picker's.
    std::function<bool(host::TDataSource*, const QString&, const QString&, QString&)> picker;

    std::vector<Message> messages;
    std::vector<PickerCall> pickerCalls;
    std::vector<QString> calls; // service names, in call order

    QString operador() override;
    void listaEmpresaOper(const QString& op, QString& empresas) override;
    bool moduFili() override;
    QString filiProc() override;
    host::TDateTime dataProc(const QString& filial) override;
    bool pesquisaLista(host::TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                       QString& selection) override;
    void showMessage(host::MessageKind kind, const QString& text) override;

    QStringList messageTexts() const;
    void clearRecords();

private:
    void enter(const QString& service);
    host::HostContext* previous_ = nullptr;
};

} // namespace testing_support
