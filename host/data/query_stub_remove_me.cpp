// Temporary: replaced by the query component's implementation.
#include "host/data/query.h"
namespace host {
TADOIBStringField::TADOIBStringField(QObject* owner) : QObject(owner) {}
TDataSource::TDataSource(QObject* owner) : QObject(owner) {}
TADOIBQuery::TADOIBQuery(QObject* owner) : QObject(owner) {}
TADOIBQuery::~TADOIBQuery() = default;
}
