#pragma once
#include "host/core/host_global.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace host {

// Base of every failure the host raises; carries the text the user is shown.
class HOST_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Silent abort: the action ends and nothing more is shown.
class HOST_EXPORT EAbort : public Exception {
public:
    EAbort();
    explicit EAbort(QString message);
    ~EAbort() override;
};

// Parameter not found, query or connection failures.
class HOST_EXPORT EDatabaseError : public Exception {
public:
    using Exception::Exception;
    ~EDatabaseError() override;
};

// A text that cannot be converted, for instance a date editor's text that is no date.
class HOST_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
    ~EConvertError() override;
};

} // namespace host
