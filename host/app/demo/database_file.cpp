#include "host/app/demo/database_file.h"

#include "host/core/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::demo {

namespace {

// What the user is told about a failed file operation, in their words where we know the cause.
QString reason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão de gravação na pasta");
    case ENOSPC:
        return QStringLiteral("não há espaço no disco");
    case EDQUOT:
        return QStringLiteral("a cota de disco foi excedida");
    case EFBIG:
        return QStringLiteral("o arquivo excede o tamanho permitido");
    case EROFS:
        return QStringLiteral("o disco é somente leitura");
    case EIO:
        return QStringLiteral("erro de entrada e saída no disco");
    case ENOENT:
        return QStringLiteral("a pasta não existe");
    case ENOTDIR:
        return QStringLiteral("o caminho não é uma pasta");
    default:
        return QStringLiteral("erro %1 do sistema (%2)").arg(error).arg(qt_error_string(error));
    }
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool flushToDisk(const QByteArray& path, int flags)
{
    const Descriptor fd(::open(path.constData(), flags | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    int rc;
    do
        rc = ::fsync(fd.get());
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// The SQLite engine may leave these beside a database it was writing.
const char* const kSideFiles[] = {"", "-journal", "-wal", "-shm"};

void removeWithSideFiles(const QString& file)
{
    for (const char* side : kSideFiles)
        ::unlink(QFile::encodeName(file + QLatin1String(side)).constData());
}

constexpr int kRandomLength = 6;

// A temporary of ours: the prefix, six letters or digits, and at most an engine's side suffix.
bool isOurTemporary(const QString& entry, const QString& prefix)
{
    if (!entry.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(entry).mid(prefix.size());
    if (rest.size() < kRandomLength)
        return false;
    for (int i = 0; i < kRandomLength; ++i) {
        const QChar c = rest[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    const QStringView side = rest.mid(kRandomLength);
    for (const char* s : kSideFiles)
        if (side == QLatin1String(s))
            return true;
    return false;
}

// Only called with the lock held: no live build of this file has a temporary now, so whatever
// carries our pattern was left by a build that died.
void removeStaleTemporaries(const QString& folder, const QString& prefix)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (!isOurTemporary(entry, prefix))
            continue;
        const QByteArray file = QFile::encodeName(folder + QLatin1Char('/') + entry);
        struct stat st {};
        if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(file.constData());
    }
}

// Creates a fresh temporary of this call's own (the process's umask applies to its mode).
QString createTemporary(const QString& folder, const QString& prefix, const QString& shown)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < kRandomLength; ++i)
            name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw EDatabaseError(QStringLiteral("Não foi possível criar o banco de dados '%1': %2.")
                                     .arg(shown, reason(errno)));
    }
    throw EDatabaseError(
        QStringLiteral("Não foi possível criar o banco de dados '%1': nenhum nome temporário livre na pasta.").arg(shown));
}

// Puts the temporary in place without ever replacing a file there. 0, EEXIST or the error.
int publish(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the no-replace rename: a hard link fails the same way on a taken name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Neither: the lock keeps the other starts out, so a free name stays free until the rename.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

void testPoint(const char* event, bool waitForInput)
{
    if (!qEnvironmentVariableIsSet("HOST_TEST_DEMO_PAUSE"))
        return;
    std::fprintf(stderr, "host-test: %s\n", event);
    std::fflush(stderr);
    if (waitForInput) {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return;
    }
}

bool buildFileOnce(const QString& path, const std::function<void(const QString& temporary)>& build)
{
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    if (QFileInfo::exists(target) || info.isSymLink())
        return false;
    if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("Não foi possível criar a pasta '%1' do banco de dados '%2'.")
                                 .arg(QDir::toNativeSeparators(folder), path));

    // Without a lock (a file system that has none) the no-replace rename alone keeps files safe;
    // only stale temporaries then stay, as nobody can tell them from a live build's.
    const Descriptor lock(::open(QFile::encodeName(folder + QStringLiteral("/.") + name + QStringLiteral(".lock")).constData(),
                                 O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    bool locked = false;
    if (lock.get() >= 0) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            locked = true;
        } else if (errno == EWOULDBLOCK) {
            testPoint("aguardando outra criação", false);
            int rc;
            do
                rc = ::flock(lock.get(), LOCK_EX);
            while (rc != 0 && errno == EINTR);
            locked = rc == 0;
        }
    }
    // The start we waited for may have made it.
    if (QFileInfo::exists(target))
        return false;

    const QString prefix = QLatin1Char('.') + name + QStringLiteral(".build-");
    if (locked)
        removeStaleTemporaries(folder, prefix);

    const QString temporary = createTemporary(folder, prefix, path);
    const QByteArray from = QFile::encodeName(temporary);
    try {
        build(temporary);
    } catch (...) {
        removeWithSideFiles(temporary);
        throw;
    }
    if (!flushToDisk(from, O_RDONLY)) {
        const int error = errno;
        removeWithSideFiles(temporary);
        throw EDatabaseError(QStringLiteral("Não foi possível gravar o banco de dados '%1' no disco: %2.")
                                 .arg(path, reason(error)));
    }
    const int published = publish(from, QFile::encodeName(target));
    if (published != 0) {
        removeWithSideFiles(temporary);
        if (published == EEXIST)
            return false; // someone else's file is there now: it stays, and it is the one to use
        throw EDatabaseError(QStringLiteral("Não foi possível pôr o banco de dados '%1' no lugar: %2.")
                                 .arg(path, reason(published)));
    }
    // The new name must survive a crash too.
    flushToDisk(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace host::demo
