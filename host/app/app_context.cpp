/*
 * Shows messages and gets list choices in one of two ways, fixed at construction: Qt dialogs for a
 * user, or standard error and prepared answers in batch mode. In batch mode each list request
 * takes one answer from the front of picks, which must be filled beforehand in the order the lists
 * will open. Errors are counted in both modes, so a caller can tell afterwards whether any were
 * shown.
 */
#include "host/app/app_context.h"

#include "host/core/exceptions.h"
#include "host/data/database.h"
#include "host/data/query.h"
#include "host/widgets/list_picker.h"
#include "host/widgets/picked_list_hint.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace hostapp {

AppContext::AppContext(const QString& operatorId, const QString& branch, bool batch)
    : db_(host::demo::DbHostContext::create(operatorId, branch, {})), batch_(batch)
{
}

AppContext::~AppContext() = default;

void AppContext::showMessage(host::MessageKind kind, const QString& text)
{
    if (kind == host::MessageKind::Error)
        ++errorsShown;
    if (batch_) {
        const char* prefix = kind == host::MessageKind::Error     ? "Erro"
                             : kind == host::MessageKind::Warning ? "Aviso"
                                                                  : "Informação";
        QString line = text;
        // Line breaks become spaces so that each message stays on one line of the output.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s: %s\n", prefix, line.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    // With no active window this is null, and the dialog opens without a parent.
    QWidget* parent = QApplication::activeWindow();
    switch (kind) {
    case host::MessageKind::Error: QMessageBox::critical(parent, QStringLiteral("Erro"), text); break;
    case host::MessageKind::Warning: QMessageBox::warning(parent, QStringLiteral("Aviso"), text); break;
    case host::MessageKind::Information: QMessageBox::information(parent, QStringLiteral("Informação"), text); break;
    }
}

bool AppContext::pesquisaLista(host::TDataSource* source, const QString& keyField, const QString& caption, bool flag,
                               QString& selection)
{
    if (!batch_) {
        if (!host::runListPicker(source, keyField, caption, flag, selection, QApplication::activeWindow()))
            return false;
        host::showPickedList(source, keyField, caption, selection);
        return true;
    }
    // The picker's name is the caption's part before " | " (after it, what to say of an empty list).
    const QString name = caption.section(QStringLiteral(" | "), 0, 0).trimmed();
    // Batch mode has nobody to ask, so a list without a prepared answer is an error, not a wait.
    if (picks.empty())
        throw host::Exception(QStringLiteral("O seletor \"%1\" abriu sem resposta: informe --pick CHAVES ou --pick-cancel.")
                                  .arg(name));
    // Copied before pop_front, which destroys the element. A cancelling answer is used up too, and
    // leaves selection untouched.
    const PickAnswer answer = picks.front();
    picks.pop_front();
    if (!answer.accept)
        return false;
    host::TADOIBQuery* query = source ? source->DataSet : nullptr;
    if (!query || !query->Active())
        throw host::Exception(QStringLiteral("O seletor \"%1\" não tem linhas para mostrar.").arg(name));
    const int keyColumn = [&] {
        const auto& fields = query->Fields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i]->FieldName.compare(keyField, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        // The lambda returns -1 when no column has the key's name, compared without regard to
        // case.
        return -1;
    }();
    if (keyColumn < 0)
        throw host::Exception(QStringLiteral("O campo '%1' não existe na lista \"%2\".").arg(keyField, caption));
    // Marked exactly as asked, in the order the rows are offered, as the picker writes them.
    QStringList marked;
    QStringList missing = answer.keys;
    for (int row = 0; row < query->RecordCount(); ++row) {
        const QString key = query->value(row, keyColumn);
        // removeAll returns how many it took out, so a key repeated in later rows is marked once.
        // Asked for 3, 1, 9 with rows 1, 2, 3, marked becomes 1, 3 and the 9 left in missing
        // raises the error below.
        if (missing.removeAll(key) > 0)
            marked << key;
    }
    if (!missing.isEmpty())
        throw host::Exception(QStringLiteral("A lista \"%1\" não oferece: %2.").arg(name, missing.join(QStringLiteral(", "))));
    // Assigned only after every check has passed, so a failure leaves the caller's text as it was.
    selection = host::selectionText(marked);
    return true;
}

} // namespace hostapp
