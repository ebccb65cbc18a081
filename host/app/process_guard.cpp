/*
 * Readies signals and standard streams at the start of the process, and turns a failed write to
 * standard output into an exception with a readable reason. guardProcess fills g_closed;
 * standardStreamClosed reads it and writeStandardOutput asks it before writing. Until guardProcess
 * has run, every stream counts as open.
 */
#include "host/app/process_guard.h"

#include "host/core/exceptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hostapp {

namespace {

bool g_closed[3] = {false, false, false};

QString why(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("não há espaço no disco");
    case EFBIG: return QStringLiteral("passaria do tamanho máximo permitido para um arquivo");
    case EPIPE: return QStringLiteral("o programa que a lia terminou");
    case EBADF: return QStringLiteral("ela está fechada");
    case EIO: return QStringLiteral("erro de leitura ou gravação no dispositivo");
    case EROFS: return QStringLiteral("o disco é somente leitura");
    default: {
        const char* name = ::strerrorname_np(error);
        return QStringLiteral("erro do sistema %1").arg(name ? QString::fromLatin1(name) : QString::number(error));
    }
    }
}

} // namespace

void guardProcess() noexcept
{
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        g_closed[fd] = true;
        // open takes the lowest free number, so going up from 0 it normally lands on fd itself;
        // dup2 covers the other case.
        const int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (taken >= 0 && taken != fd) {
            ::dup2(taken, fd);
            ::close(taken);
        }
    }
}

bool standardStreamClosed(int fd) noexcept { return fd >= 0 && fd <= 2 && g_closed[fd]; }

void writeStandardOutput(const QByteArray& bytes, const QString& what)
{
    const QString head = QStringLiteral("Não foi possível escrever %1 na saída padrão: %2.");
    // With /dev/null in the stream's place the write would succeed and the loss go unnoticed.
    if (standardStreamClosed(STDOUT_FILENO))
        throw host::Exception(head.arg(what, why(EBADF)));
    // Cleared so that an older error is not reported as this one's cause.
    errno = 0;
    const std::size_t written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    // fwrite may merely fill the buffer; a full disk can first show in fflush.
    if (std::fflush(stdout) != 0 || written != std::size_t(bytes.size()) || std::ferror(stdout)) {
        const int error = errno ? errno : EIO;
        std::clearerr(stdout);
        throw host::Exception(head.arg(what, why(error)));
    }
}

} // namespace hostapp
