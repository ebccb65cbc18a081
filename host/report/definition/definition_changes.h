#pragma once
// What differs between two versions of a definition, in the words of the one who edits it.
#include "host/core/host_global.h"
#include "host/report/definition/report_definition.h"

#include <QStringList>

namespace host {

// The parts of after that differ from before, in the order a file holds them: the title and
// the orientation with both values ("título: \"A\" → \"B\""), each query by its name (new,
// removed or changed), then the parts of the layout by name ("as colunas", "o gráfico"…).
// Empty when the two would be written alike.
HOST_EXPORT QStringList definitionChanges(const ReportDefinition& before, const ReportDefinition& after);

} // namespace host
