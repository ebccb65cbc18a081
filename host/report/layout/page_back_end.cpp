/*
 * Defaults for back ends that cannot draw on an ended page, and the page-number wording back ends
 * can share.
 */
#include "host/report/layout/page_back_end.h"

namespace host {

PageBackEnd::~PageBackEnd() = default;
bool PageBackEnd::drawsLate() const { return false; }
void PageBackEnd::beginLatePage(int) {}
void PageBackEnd::endLatePage() {}

QString pageNumberText(int page, int pages) { return QStringLiteral("Página %1 de %2").arg(page).arg(pages); }

} // namespace host
