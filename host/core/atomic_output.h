#pragma once
#include "host/core/exceptions.h"
#include "host/core/host_global.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

class QIODevice;

namespace host {

// A file that could not be written; the message names the file and the cause, in words.
class HOST_EXPORT EOutputError : public Exception {
public:
    using Exception::Exception;
    ~EOutputError() override;
};

// One file written whole, or not at all: the earlier file of that name stays as it was until
// the new one is complete.
//
// The content goes to a hidden temporary (".NAME.XXXXXX.tmp") beside the real target (a
// symbolic link is followed, so the link stays and what it points to is replaced), and
// commit() makes it the target: flushed, synced to disk, with the mode (and, where allowed,
// owner and group) of the file it replaces, or the mode the umask gives a new file, then
// renamed over the target. Anything short of commit() — a failure, an exception, the object
// going away — removes the temporary; so does SIGTERM, SIGINT or SIGHUP (the process then ends
// as the signal would have ended it). Only SIGKILL or a power cut can leave a temporary
// behind, and it is hidden.
//
// Content is written either through device()/write(), or by a library that writes to a path
// of its own: it is handed temporaryPath(), and scratchDirectory() for any scratch files.
// Every failure is an EOutputError naming the target as given.
class HOST_EXPORT AtomicOutput {
public:
    explicit AtomicOutput(const QString& target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const QString& target() const { return target_; }
    // The file the target names once symbolic links are followed.
    QString realTarget() const;
    QString temporaryPath() const;
    // A hidden folder beside the target, made on first use, removed with the temporary.
    QString scratchDirectory();

    // Buffered writes to the temporary. The device keeps its first failure; write() throws it
    // at once, commit() at the latest.
    QIODevice& device();
    void write(const QByteArray& bytes);
    void write(const char* data, qint64 size);

    // Runs check on the finished temporary (it throws to refuse it), then puts it in place.
    void commit(const std::function<void(const QString& temporaryPath)>& check = {});
    // Removes the temporary; the target stays as it was.
    void discard();

    // The failure of writing the target for a system error (errno), or for a reason in words.
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const QString& reason) const;
    EOutputError failure(int error) const;
    EOutputError failure(const QString& reason) const;

    // For a library that fails without saying why: ENOSPC when the target's file system is
    // full, EFBIG when the temporary or a size the caller read (biggest) has reached the
    // process's file size limit, else 0.
    int likelyCause(qint64 biggest = 0) const;

    struct Private;

private:
    QString target_;
    std::unique_ptr<Private> d;
};

// Whether errno after a library's failed write is worth naming as its cause: the errors a
// write itself gives (a full disk, a size limit, an I/O error, a read-only disk).
HOST_EXPORT bool isWriteError(int error);

} // namespace host
