#include "host/core/exceptions.h"
#include "host/core/services.h"

namespace host {

// Replaced by the picker dialog.
bool HostContext::pesquisaLista(TDataSource*, const QString&, const QString&, bool, QString&)
{
    throw Exception(QStringLiteral("Seletor de lista indisponível."));
}

} // namespace host
