#include "host/core/atomic_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <dirent.h>
#include <pthread.h>
#include <sys/file.h>
#include <ctime>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {

EOutputError::~EOutputError() = default;

namespace {

// ---------------------------------------------------------------- cleanup on a signal

// The temporaries in progress, for the signal handler. Only lock-free atomics and fixed
// buffers, since the handler may run at any moment on any thread.
struct CleanupSlot {
    enum State : int { Free, Busy, File, Folder };
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
constexpr int kSlots = 64;
CleanupSlot g_slots[kSlots];

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];

// Empties a scratch folder (one level, as libraries use them) and removes it, with system
// calls alone. A library on another thread may be making a file in it just then: a few rounds.
void removeFolderFromHandler(const char* path)
{
    for (int round = 0; round < 8; ++round) {
        if (::rmdir(path) == 0 || errno != ENOTEMPTY)
            return;
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        alignas(8) char buffer[4096];
        for (long n; (n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;)
            for (long at = 0; at < n;) {
                struct Entry {
                    ino64_t inode;
                    off64_t next;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                if (!(e->name[0] == '.' && (e->name[1] == 0 || (e->name[1] == '.' && e->name[2] == 0))))
                    ::unlinkat(fd, e->name, 0);
                at += e->length;
            }
        ::close(fd);
    }
}

extern "C" void removeTemporariesAndDie(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    for (int pass = 0; pass < 2; ++pass) // files first, then the scratch folders
        for (CleanupSlot& s : g_slots) {
            const int state = s.state.load(std::memory_order_acquire);
            if (pass == 0 && state == CleanupSlot::File)
                ::unlink(s.path);
            else if (pass == 1 && state == CleanupSlot::Folder)
                removeFolderFromHandler(s.path);
        }
    std::size_t i = 0;
    while (i < std::size(kSignals) && kSignals[i] != sig)
        ++i;
    if (i < std::size(kSignals)) {
        const struct sigaction& before = g_previous[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction) {
                before.sa_sigaction(sig, info, context);
                errno = savedErrno;
                return;
            }
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
            errno = savedErrno;
            return;
        }
    }
    // The end the signal would have given: the parent sees the process killed by it.
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

void installCleanupHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction now {};
            if (::sigaction(kSignals[i], nullptr, &now) != 0)
                continue;
            // A signal the process ignores (nohup) stays ignored.
            if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)
                continue;
            g_previous[i] = now;
            struct sigaction ours {};
            ours.sa_sigaction = removeTemporariesAndDie;
            ours.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&ours.sa_mask);
            for (int s : kSignals)
                sigaddset(&ours.sa_mask, s);
            ::sigaction(kSignals[i], &ours, nullptr);
        }
    });
}

int registerForCleanup(const QByteArray& path, CleanupSlot::State kind)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = CleanupSlot::Free;
        if (g_slots[i].state.compare_exchange_strong(expected, CleanupSlot::Busy, std::memory_order_acq_rel)) {
            std::memcpy(g_slots[i].path, path.constData(), std::size_t(path.size()) + 1);
            g_slots[i].state.store(kind, std::memory_order_release);
            return i;
        }
    }
    return -1; // more outputs at once than slots: this one is still removed on failure, just not on a signal
}

void unregisterForCleanup(int& slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(CleanupSlot::Free, std::memory_order_release);
    slot = -1;
}

// Holds back the termination signals on this thread, so that a temporary is never created
// without being registered.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals)
            sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~TerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

// ---------------------------------------------------------------- small helpers

mode_t currentUmask()
{
    // Read, not set: setting it, even for an instant, would race with other threads creating files.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

QString randomPart()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return s;
}

bool writeAll(int fd, const char* data, qint64 size, int& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString systemReason(int error, const QString& folder)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("sem permissão para gravar na pasta \"%1\"").arg(folder);
    case EROFS: return QStringLiteral("o disco é somente leitura");
    case EFBIG: return QStringLiteral("o arquivo passaria do tamanho máximo permitido para um arquivo");
    case EIO: return QStringLiteral("erro de leitura ou gravação no disco");
    case ENOENT: return QStringLiteral("a pasta \"%1\" não existe").arg(folder);
    case ENOTDIR: return QStringLiteral("o caminho \"%1\" não é uma pasta").arg(folder);
    case EISDIR: return QStringLiteral("é uma pasta");
    case ENAMETOOLONG: return QStringLiteral("o nome é longo demais");
    case ELOOP: return QStringLiteral("há links simbólicos demais no caminho");
    case EMFILE:
    case ENFILE: return QStringLiteral("há arquivos abertos demais");
    case ENOMEM: return QStringLiteral("memória insuficiente");
    case ETXTBSY:
    case EBUSY: return QStringLiteral("o arquivo está em uso");
    default: {
        const char* name = ::strerrorname_np(error);
        return QStringLiteral("erro do sistema %1").arg(name ? QString::fromLatin1(name) : QString::number(error));
    }
    }
}

// A name of our temporaries: ".NAME.XXXXXX.tmp", or a scratch folder ".NAME.XXXXXX.YYYYYY.d".
bool isRandomPart(QByteArrayView part)
{
    if (part.size() != 6)
        return false;
    for (const char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool isTemporaryName(QByteArrayView name)
{
    return name.size() > 12 && name.startsWith('.') && name.endsWith(".tmp") && name[name.size() - 11] == '.'
           && isRandomPart(name.sliced(name.size() - 10, 6));
}

// The temporary whose scratch folder this is; empty when the name is no scratch folder's.
QByteArray temporaryOfScratch(QByteArrayView name)
{
    if (name.size() <= 17 || !name.startsWith('.') || !name.endsWith(".d") || name[name.size() - 9] != '.'
        || !isRandomPart(name.sliced(name.size() - 8, 6)))
        return {};
    const QByteArrayView stem = name.first(name.size() - 9);
    if (stem.size() < 8 || stem[stem.size() - 7] != '.' || !isRandomPart(stem.last(6)))
        return {};
    return stem.toByteArray() + ".tmp";
}

// Removes what killed outputs left in the folder: a temporary of the user's whose lock no live
// process holds (a writer holds its temporary's lock from before it has a name), and a scratch
// folder whose temporary is gone. Where the lock cannot be taken first (no nameless files), a
// temporary must also be a few seconds old, since its writer locks it just after naming it.
void sweepStaleTemporaries(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const int probe = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool lockedFromTheStart = probe >= 0;
    if (probe >= 0)
        ::close(probe);
    std::vector<QByteArray> scratches;
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (const dirent* e = ::readdir(listing)) {
            const QByteArrayView name(e->d_name);
            if (isTemporaryName(name)) {
                const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                struct stat held {}, named {};
                const bool ours = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid();
                const bool old = lockedFromTheStart || ::time(nullptr) - held.st_mtime >= 3;
                if (ours && old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
                    && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
                    ::unlinkat(dir, e->d_name, 0);
                ::close(fd);
            } else if (!temporaryOfScratch(name).isEmpty()) {
                scratches.push_back(name.toByteArray());
            }
        }
        ::closedir(listing);
    }
    for (const QByteArray& name : scratches) {
        struct stat st {}, temp {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::fstatat(dir, temporaryOfScratch(name).constData(), &temp, AT_SYMLINK_NOFOLLOW) == 0)
            continue; // its output is alive, or its temporary is still to be swept
        QDir(QFile::decodeName(folder + '/' + name)).removeRecursively();
    }
    ::close(dir);
}

} // namespace

bool isWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

// ---------------------------------------------------------------- the output

// Writes to the temporary's descriptor through a buffer; keeps the first failure's errno.
class OutputDevice : public QIODevice {
public:
    explicit OutputDevice(int fd) : fd_(fd)
    {
        buffer_.reserve(kBuffer);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    int failedWith() const { return error_; }
    bool flushBuffer()
    {
        if (error_)
            return false;
        if (!buffer_.isEmpty() && !writeAll(fd_, buffer_.constData(), buffer_.size(), error_)) {
            setErrorString(QString::fromLocal8Bit(std::strerror(error_)));
            return false;
        }
        buffer_.clear();
        return true;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (error_)
            return -1;
        if (buffer_.size() + size > kBuffer) {
            if (!flushBuffer())
                return -1;
            if (size >= kBuffer) {
                if (!writeAll(fd_, data, size, error_)) {
                    setErrorString(QString::fromLocal8Bit(std::strerror(error_)));
                    return -1;
                }
                return size;
            }
        }
        buffer_.append(data, size);
        return size;
    }

private:
    static constexpr qsizetype kBuffer = 1 << 18;
    int fd_;
    int error_ = 0;
    QByteArray buffer_;
};

struct AtomicOutput::Private {
    QByteArray real;    // the target with its links followed
    QByteArray folder;  // where the real target lies
    QByteArray temp, scratch;
    int fd = -1;
    int tempSlot = -1, scratchSlot = -1;
    bool existed = false;
    struct stat before {};
    std::unique_ptr<OutputDevice> device;
    bool done = false;

    void removeScratch()
    {
        if (scratch.isEmpty())
            return;
        // A library's scratch files are normally gone already; whatever is left goes too.
        QDir(QFile::decodeName(scratch)).removeRecursively();
        unregisterForCleanup(scratchSlot);
        scratch.clear();
    }
};

AtomicOutput::AtomicOutput(const QString& target) : target_(target), d(std::make_unique<Private>())
{
    if (target.trimmed().isEmpty())
        fail(QStringLiteral("o nome do arquivo está vazio"));
    installCleanupHandlers();

    // Follow the links to the file they name; the temporary goes beside it, so the rename
    // replaces that file and leaves the link in place.
    QByteArray path = QFile::encodeName(target);
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT)
                fail(errno);
            break; // a new file (a missing folder shows when the temporary is made)
        }
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISDIR(st.st_mode))
                fail(EISDIR);
            if (!S_ISREG(st.st_mode))
                fail(QStringLiteral("não é um arquivo comum"));
            d->existed = true;
            d->before = st;
            // As the shell refuses to overwrite it: the user made it read-only.
            if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
                throw EOutputError(QStringLiteral("Não foi possível gravar: o arquivo \"%1\" está protegido contra gravação "
                                                  "(tire a proteção ou escolha outro nome). O arquivo anterior foi mantido.")
                                       .arg(QDir::toNativeSeparators(target)));
            break;
        }
        if (hops >= 40)
            fail(ELOOP);
        // The kernel's rule for links in shared folders, whatever the system's setting: in a
        // sticky folder anyone may write in (/tmp), a link is followed only when it is the
        // user's own or the folder owner's. Another user's link there may point at a file of
        // the user's that the replacement would clobber.
        struct stat folder {};
        if (::stat(parentOf(path).constData(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH)
            && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
            fail(QStringLiteral("é um link simbólico de outro usuário numa pasta compartilhada, e ele não é seguido (o "
                                "arquivo a que ele aponta não é alterado); escolha outro nome"));
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
        if (n < 0)
            fail(errno);
        const QByteArray to(link, qsizetype(n));
        path = to.startsWith('/') ? to : parentOf(path) + '/' + to;
    }
    d->real = path;
    d->folder = parentOf(path);

    // The name part is cut so that the temporary's name stays within the system's limit.
    QString base = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    while (QFile::encodeName(base).size() > 200)
        base.chop(1);
    sweepStaleTemporaries(d->folder);
    {
        TerminationSignalsHeld held;
        // Nameless first where the file system allows it, locked, then named: a sweeper never
        // finds the temporary of a live output without its lock.
        int unnamed = ::open(d->folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamed >= 0 && ::flock(unnamed, LOCK_EX | LOCK_NB) != 0) {
            ::close(unnamed);
            unnamed = -1;
        }
        for (int attempt = 0; attempt < 100 && d->fd < 0; ++attempt) {
            const QByteArray temp = d->folder + "/." + QFile::encodeName(base) + '.' + randomPart().toLatin1() + ".tmp";
            if (unnamed >= 0) {
                const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) != 0) {
                    if (errno == EEXIST)
                        continue;
                    // No /proc, or a file system that refuses: the named way below.
                    ::close(unnamed);
                    unnamed = -1;
                    --attempt;
                    continue;
                }
                d->fd = unnamed;
            } else {
                // Private while being written; it gets its final mode on commit.
                const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0) {
                    if (errno == EEXIST)
                        continue;
                    fail(errno);
                }
                ::flock(fd, LOCK_EX | LOCK_NB); // held until the descriptor closes, or the process ends
                d->fd = fd;
            }
            d->temp = temp;
            d->tempSlot = registerForCleanup(temp, CleanupSlot::File);
        }
    }
    if (d->fd < 0)
        fail(EEXIST);
    d->device = std::make_unique<OutputDevice>(d->fd);
}

AtomicOutput::~AtomicOutput() { discard(); }

QString AtomicOutput::realTarget() const { return QFile::decodeName(d->real); }
QString AtomicOutput::temporaryPath() const { return QFile::decodeName(d->temp); }

QString AtomicOutput::scratchDirectory()
{
    if (d->scratch.isEmpty()) {
        TerminationSignalsHeld held;
        for (int attempt = 0; attempt < 100 && d->scratch.isEmpty(); ++attempt) {
            const QByteArray dir = d->temp.left(d->temp.size() - 4) + '.' + randomPart().toLatin1() + ".d";
            if (::mkdir(dir.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                fail(errno);
            }
            d->scratch = dir;
            d->scratchSlot = registerForCleanup(dir, CleanupSlot::Folder);
        }
        if (d->scratch.isEmpty())
            fail(EEXIST);
    }
    return QFile::decodeName(d->scratch);
}

QIODevice& AtomicOutput::device() { return *d->device; }

void AtomicOutput::write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

void AtomicOutput::write(const char* data, qint64 size)
{
    if (d->device->write(data, size) != size)
        fail(d->device->failedWith() ? d->device->failedWith() : EIO);
}

void AtomicOutput::commit(const std::function<void(const QString&)>& check)
{
    if (d->done)
        fail(QStringLiteral("a gravação já foi encerrada"));
    if (!d->device->flushBuffer())
        fail(d->device->failedWith());
    // A library that wrote by name must have written the file this object made.
    struct stat ours {}, named {};
    if (::fstat(d->fd, &ours) != 0 || ::stat(d->temp.constData(), &named) != 0 || ours.st_ino != named.st_ino ||
        ours.st_dev != named.st_dev)
        fail(QStringLiteral("o arquivo temporário \"%1\" foi removido ou trocado durante a gravação")
                 .arg(QDir::toNativeSeparators(temporaryPath())));
    if (check)
        check(temporaryPath());

    // The identity of the file it replaces, or what the umask gives a new file. Best effort:
    // a file system without modes or a foreign owner does not make the content wrong.
    if (d->existed) {
        if ((d->before.st_uid != ours.st_uid || d->before.st_gid != ours.st_gid) &&
            ::fchown(d->fd, d->before.st_uid, d->before.st_gid) != 0 && ::fchown(d->fd, uid_t(-1), d->before.st_gid) != 0) {
            // someone else's file or group: the new one stays ours
        }
        // After fchown, which clears set-id bits.
        ::fchmod(d->fd, d->before.st_mode & 07777);
    } else {
        ::fchmod(d->fd, 0666 & ~currentUmask());
    }
    // Delayed allocation and network file systems report a full disk here, not on write().
    if (::fsync(d->fd) != 0)
        fail(errno);
    if (::rename(d->temp.constData(), d->real.constData()) != 0)
        fail(errno);
    unregisterForCleanup(d->tempSlot);
    d->temp.clear();
    ::close(d->fd);
    d->fd = -1;
    d->removeScratch();
    d->done = true;
    // The rename itself lasts once the folder is on disk.
    const int dir = ::open(d->folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void AtomicOutput::discard()
{
    if (!d)
        return;
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    if (!d->temp.isEmpty()) {
        ::unlink(d->temp.constData());
        unregisterForCleanup(d->tempSlot);
        d->temp.clear();
    }
    d->removeScratch();
    d->done = true;
}

EOutputError AtomicOutput::failure(int error) const
{
    const QString file = QDir::toNativeSeparators(target_);
    const QString kept = d && d->existed ? QStringLiteral(" O arquivo anterior foi mantido.") : QString();
    if (error == ENOSPC || error == EDQUOT)
        return EOutputError(QStringLiteral("Não há espaço no disco para gravar o arquivo \"%1\".%2").arg(file, kept));
    QString folder = d && !d->folder.isEmpty() ? QFile::decodeName(d->folder) : QFileInfo(target_).absolutePath();
    return EOutputError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.%3")
                            .arg(file, systemReason(error, QDir::toNativeSeparators(folder)), kept));
}

EOutputError AtomicOutput::failure(const QString& reason) const
{
    const QString kept = d && d->existed ? QStringLiteral(" O arquivo anterior foi mantido.") : QString();
    return EOutputError(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.%3").arg(QDir::toNativeSeparators(target_), reason, kept));
}

void AtomicOutput::fail(int error) const { throw failure(error); }
void AtomicOutput::fail(const QString& reason) const { throw failure(reason); }

int AtomicOutput::likelyCause(qint64 biggest) const
{
    struct statvfs fs {};
    if (!d->folder.isEmpty() && ::statvfs(d->folder.constData(), &fs) == 0) {
        const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        if (blocks * fs.f_frsize < 64 * 1024)
            return ENOSPC;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        struct stat st {};
        qint64 size = biggest;
        if (d->fd >= 0 && ::fstat(d->fd, &st) == 0)
            size = std::max<qint64>(size, st.st_size);
        if (size >= qint64(limit.rlim_cur))
            return EFBIG;
    }
    return 0;
}

} // namespace host
