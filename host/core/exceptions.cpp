/*
 * Builds the host's exceptions; the base encodes its message as UTF-8 once, so the pointer what()
 * returns lives as long as the exception.
 */
#include "host/core/exceptions.h"

namespace host {

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
Exception::~Exception() = default;

EAbort::EAbort() : Exception(QStringLiteral("Operação abortada")) {}
EAbort::EAbort(QString message) : Exception(std::move(message)) {}
EAbort::~EAbort() = default;

EDatabaseError::~EDatabaseError() = default;
EConvertError::~EConvertError() = default;

} // namespace host
