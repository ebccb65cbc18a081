#pragma once
// The failures a handler may meet that no rule of ours raises, each with what the event guard
// shows for it: the tests of every kind of guarded slot run through them.

#include "host/core/exceptions.h"

#include <QString>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace testing_support {

struct UnexpectedFailure {
    const char* what;
    std::function<void()> raise;
    QString shown;
};

inline const std::vector<UnexpectedFailure>& unexpectedFailures()
{
    static const std::vector<UnexpectedFailure> failures = {
        {"runtime_error", [] { throw std::runtime_error("Serviço indisponível"); }, QStringLiteral("Serviço indisponível")},
        {"bad_alloc", [] { throw std::bad_alloc(); }, QStringLiteral("Memória insuficiente para concluir a operação.")},
        {"host_exception", [] { throw host::EDatabaseError(QStringLiteral("Tabela inexistente")); },
         QStringLiteral("Tabela inexistente")},
    };
    return failures;
}

} // namespace testing_support
