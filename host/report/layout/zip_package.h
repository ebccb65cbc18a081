#pragma once
#include "host/core/host_global.h"

#include <QByteArray>

#include <memory>

namespace host {

class AtomicOutput;

// A zip package (the container of a workbook) written front to back into an AtomicOutput's
// temporary as its parts come, in constant memory: a part may be streamed of any length, its
// text deflated in pieces on worker threads (each piece primed with the text before it, so the
// stream is one) and written in order, while the caller goes on making the next. A streamed part
// may leave room at its start for what is known only at its end (a sheet's column widths and
// extent), filled before the part ends.
//
// finish() writes the directory and reads the file back: every entry's headers and the CRC of
// the bytes it holds on disk must be those the writer made, or the output fails with a reason.
// Parts above 4 GiB, or more than 65,535 of them, are refused with a message.
class HOST_EXPORT ZipPackage {
public:
    struct Options {
        int level = -1;   // zlib's, for streamed parts; -1: 3 when threads deflate, else 1 (whole parts take 6)
        int workers = -1; // deflating threads besides the caller's; -1: from the processors
    };
    explicit ZipPackage(AtomicOutput& out, Options options);
    explicit ZipPackage(AtomicOutput& out) : ZipPackage(out, Options{}) {}
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // A whole part.
    void add(const QByteArray& name, const QByteArray& data);

    // A streamed part: begin(), then text appended to text() (handed on by spill() whenever it
    // has grown), then end(). One streamed part at a time, and no add() meanwhile.
    void begin(const QByteArray& name);
    QByteArray& text() noexcept;
    void spill()
    {
        if (text().size() >= kPiece)
            handOn();
    }
    // Room for exactly size bytes here, filled by fill() before end(). Once per part.
    void reserve(qsizetype size);
    void fill(const QByteArray& bytes); // bytes.size() must be the reserved size
    void end();

    void finish();

    static constexpr qsizetype kPiece = 1 << 18;

private:
    void handOn();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace host
