#include "host/report/layout/zip_package.h"

#include "host/core/atomic_output.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <future>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// What one piece of a part became: its text's CRC and length, and the same of the bytes it packs to.
struct Sums {
    quint32 crc = 0;
    qint64 length = 0;
    quint32 packedCrc = 0;
    qint64 packed = 0;
};

struct Packed {
    QByteArray bytes;
    Sums sums;
};

quint32 crcOf(const char* p, qint64 n)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt step = uInt(std::min<qint64>(n, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), step);
        p += step;
        n -= step;
    }
    return quint32(crc);
}

// A piece of a part's text as raw deflate. Primed with the text before it (at most the 32 KiB a
// match may reach back), so that the pieces read on as one stream; a piece that is not the last
// ends on a byte boundary (a sync flush), where the next one starts.
Packed deflatePiece(const QByteArray& text, const QByteArray& primer, int level, bool last)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    if (!primer.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(primer.constData()), uInt(primer.size()));
    Packed p;
    p.bytes.resize(qsizetype(deflateBound(&z, uLong(text.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    qsizetype done = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(p.bytes.data() + done);
        z.avail_out = uInt(p.bytes.size() - done);
        const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        done = p.bytes.size() - qsizetype(z.avail_out);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw std::bad_alloc();
        }
        if ((last && status == Z_STREAM_END) || (!last && z.avail_in == 0 && z.avail_out > 0))
            break;
        p.bytes.resize(p.bytes.size() * 2);
    }
    deflateEnd(&z);
    p.bytes.truncate(done);
    p.sums = {crcOf(text.constData(), text.size()), text.size(), crcOf(p.bytes.constData(), p.bytes.size()), p.bytes.size()};
    return p;
}

// Deflate's stored blocks holding these bytes as they are, none of them the last block.
QByteArray storedBlocks(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype at = 0; at < bytes.size() || (at == 0 && bytes.isEmpty());) {
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, 0xFFFF);
        out.append('\0'); // not final, stored; the rest of the byte is padding
        put16(out, quint32(n));
        put16(out, quint32(~n & 0xFFFF));
        out.append(bytes.constData() + at, n);
        at += n;
        if (bytes.isEmpty())
            break;
    }
    return out;
}

qsizetype storedSize(qsizetype n) { return n + 5 * std::max<qsizetype>(1, (n + 0xFFFE) / 0xFFFF); }

struct Entry {
    QByteArray name;
    quint16 method = 8;
    quint32 crc = 0, packedCrc = 0;
    qint64 size = 0, packed = 0;
    qint64 offset = 0; // of its local header
};

constexpr quint32 kLocal = 0x04034b50u, kCentral = 0x02014b50u, kEnd = 0x06054b50u;
constexpr quint16 kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01 00:00

// What a local header and a directory record both say of an entry, from the version it needs
// to the length of its extra field.
void putCommon(QByteArray& h, const Entry& e)
{
    put16(h, 20);
    put16(h, 0);
    put16(h, e.method);
    put16(h, kDosTime);
    put16(h, kDosDate);
    put32(h, e.crc);
    put32(h, quint32(e.packed));
    put32(h, quint32(e.size));
    put16(h, quint32(e.name.size()));
    put16(h, 0);
}

QByteArray localHeader(const Entry& e)
{
    QByteArray h;
    put32(h, kLocal);
    putCommon(h, e);
    h.append(e.name);
    return h;
}

} // namespace

struct ZipPackage::Private {
    AtomicOutput& out;
    Options options;
    int fd = -1;
    qint64 written = 0; // bytes in the file, the buffer included
    QByteArray buffer;
    std::vector<Entry> entries;
    std::unique_ptr<QThreadPool> pool;

    // The streamed part.
    bool streaming = false;
    Entry current;
    QByteArray text, primer;
    bool primed = false; // whether the next piece may be primed with the text before it
    std::vector<Sums> pieces;
    struct Pending {
        std::future<Packed> packed;
        std::size_t piece = 0;
    };
    std::deque<Pending> pending;
    qsizetype reserved = -1;     // its size, once reserved
    std::size_t reservedPiece = 0;
    qint64 reservedAt = -1;      // where its stored blocks lie in the file, once written
    bool filled = false;

    Private(AtomicOutput& o, Options opts) : out(o), options(opts) {}

    ~Private()
    {
        if (pool)
            pool->waitForDone(); // the tasks own what they read; only their results are dropped
        if (fd >= 0)
            ::close(fd);
    }

    [[noreturn]] void failWrite(int error) const
    {
        if (!isWriteError(error))
            if (const int cause = out.likelyCause())
                out.fail(cause);
        out.fail(error);
    }

    void writeAll(const char* p, qint64 n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, std::size_t(std::min<qint64>(n, 1 << 30)));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                failWrite(w < 0 ? errno : EIO);
            p += w;
            n -= w;
        }
    }
    void flush()
    {
        writeAll(buffer.constData(), buffer.size());
        buffer.clear();
    }
    void put(const char* p, qint64 n)
    {
        if (buffer.size() + n > (1 << 18)) {
            flush();
            if (n >= (1 << 18)) {
                writeAll(p, n);
                written += n;
                return;
            }
        }
        buffer.append(p, qsizetype(n));
        written += n;
    }
    void put(const QByteArray& b) { put(b.constData(), b.size()); }
    void writeAt(qint64 at, const QByteArray& b)
    {
        flush();
        for (qsizetype done = 0; done < b.size();) {
            const ssize_t w = ::pwrite(fd, b.constData() + done, std::size_t(b.size() - done), off_t(at + done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                failWrite(w < 0 ? errno : EIO);
            done += w;
        }
    }

    void tooLarge() const
    {
        out.fail(QStringLiteral("uma parte da planilha passaria de 4 GB; exporte o relatório em CSV ou restrinja o filtro"));
    }

    // Writes the packed pieces that are ready, in order; all of them, or enough to keep the
    // pieces in the works to a few per thread.
    void drain(bool all)
    {
        const std::size_t most = pool ? std::size_t(2 * pool->maxThreadCount() + 1) : 0;
        while (!pending.empty()) {
            Pending& front = pending.front();
            if (!all && pending.size() <= most && front.packed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                break;
            Packed p;
            try {
                p = front.packed.get();
            } catch (const std::bad_alloc&) {
                pending.pop_front();
                out.fail(QStringLiteral("memória insuficiente para compactar a planilha"));
            }
            if (front.piece == reservedPiece && reserved >= 0 && reservedAt < 0)
                reservedAt = written;
            pieces[front.piece] = p.sums;
            put(p.bytes);
            pending.pop_front();
        }
    }

    void queue(QByteArray piece, bool last)
    {
        const std::size_t index = pieces.size();
        pieces.push_back({});
        QByteArray before = primed ? primer : QByteArray();
        // What the next piece may reach back into: the tail of the text so far.
        if (piece.size() >= 32768)
            primer = piece.right(32768);
        else
            primer = (primer + piece).right(32768);
        primed = true;
        const int level = options.level;
        if (pool) {
            auto promise = std::make_shared<std::promise<Packed>>();
            pending.push_back({promise->get_future(), index});
            pool->start([promise, piece = std::move(piece), before = std::move(before), level, last] {
                try {
                    promise->set_value(deflatePiece(piece, before, level, last));
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
            drain(false);
        } else {
            std::promise<Packed> done;
            try {
                done.set_value(deflatePiece(piece, before, level, last));
            } catch (...) {
                done.set_exception(std::current_exception());
            }
            pending.push_back({done.get_future(), index});
            drain(true);
        }
    }
};

ZipPackage::ZipPackage(AtomicOutput& out, Options options) : d(std::make_unique<Private>(out, options))
{
    int workers = d->options.workers;
    if (workers < 0)
        // One thread keeps up with the rows; a second covers slower cores.
        workers = std::min(QThread::idealThreadCount() - 1, 2);
    if (workers > 0) {
        d->pool = std::make_unique<QThreadPool>();
        d->pool->setMaxThreadCount(workers);
    }
    // A 67 MB sheet (100,000 entries) takes zlib 0.26 s at level 1 (9.5 MB), 0.39 s at 3 (8.6 MB)
    // and 1.15 s at 6 (7.3 MB): as much as writing the rows costs, which a machine busy with other
    // work, or of two cores, pays in the time the user waits even on threads. Level 3 on threads,
    // level 1 on the caller's thread alone.
    d->options.level = std::clamp(d->options.level < 0 ? (workers > 0 ? 3 : 1) : d->options.level, 1, 9);
    d->fd = ::open(QFile::encodeName(out.temporaryPath()).constData(), O_WRONLY | O_CLOEXEC);
    if (d->fd < 0)
        out.fail(errno);
    d->buffer.reserve(1 << 18);
    d->text.reserve(kPiece + (1 << 16));
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::add(const QByteArray& name, const QByteArray& data)
{
    if (d->streaming)
        d->out.fail(QStringLiteral("parte \"%1\" começada dentro de outra").arg(QString::fromUtf8(name)));
    if (data.size() > 0xFFFFFFFFll)
        d->tooLarge();
    if (d->entries.size() >= 0xFFFF)
        d->out.fail(QStringLiteral("a planilha teria partes demais"));
    Entry e;
    e.name = name;
    e.offset = d->written;
    Packed p = deflatePiece(data, {}, 6, true);
    e.crc = p.sums.crc;
    e.size = p.sums.length;
    e.packed = p.sums.packed;
    e.packedCrc = p.sums.packedCrc;
    d->put(localHeader(e));
    d->put(p.bytes);
    d->entries.push_back(e);
}

void ZipPackage::begin(const QByteArray& name)
{
    if (d->streaming)
        d->out.fail(QStringLiteral("parte \"%1\" começada dentro de outra").arg(QString::fromUtf8(name)));
    if (d->entries.size() >= 0xFFFF)
        d->out.fail(QStringLiteral("a planilha teria partes demais"));
    d->streaming = true;
    d->current = Entry{};
    d->current.name = name;
    d->current.offset = d->written;
    d->put(localHeader(d->current)); // its sums and sizes are written over at the end
    d->text.clear();
    d->primer.clear();
    d->primed = false;
    d->pieces.clear();
    d->reserved = -1;
    d->reservedAt = -1;
    d->filled = false;
}

QByteArray& ZipPackage::text() noexcept { return d->text; }

void ZipPackage::handOn()
{
    if (d->text.isEmpty())
        return;
    QByteArray piece = std::move(d->text);
    d->text = QByteArray();
    d->text.reserve(kPiece + (1 << 16));
    d->queue(std::move(piece), false);
}

void ZipPackage::reserve(qsizetype size)
{
    if (!d->streaming || d->reserved >= 0 || size < 0)
        d->out.fail(QStringLiteral("espaço reservado fora de uma parte"));
    handOn();
    // Stored blocks of spaces for now, in line with the packed pieces; the next piece may not
    // reach back into what will be written over.
    d->reserved = size;
    d->reservedPiece = d->pieces.size();
    d->pieces.push_back({});
    QByteArray placeholder = storedBlocks(QByteArray(size, ' '));
    std::promise<Packed> ready;
    ready.set_value(Packed{placeholder, Sums{0, size, 0, placeholder.size()}});
    d->pending.push_back({ready.get_future(), d->reservedPiece});
    d->primer.clear();
    d->primed = false;
    d->drain(false);
}

void ZipPackage::fill(const QByteArray& bytes)
{
    if (d->reserved < 0 || d->filled || bytes.size() != d->reserved)
        d->out.fail(QStringLiteral("o espaço reservado na parte \"%1\" não confere").arg(QString::fromUtf8(d->current.name)));
    d->drain(true);
    const QByteArray blocks = storedBlocks(bytes);
    if (blocks.size() != storedSize(bytes.size()) || d->reservedAt < 0)
        d->out.fail(QStringLiteral("o espaço reservado na parte \"%1\" não confere").arg(QString::fromUtf8(d->current.name)));
    d->writeAt(d->reservedAt, blocks);
    d->pieces[d->reservedPiece] = {crcOf(bytes.constData(), bytes.size()), bytes.size(), crcOf(blocks.constData(), blocks.size()),
                                   blocks.size()};
    d->filled = true;
}

void ZipPackage::end()
{
    if (!d->streaming)
        d->out.fail(QStringLiteral("fim de uma parte que não começou"));
    if (d->reserved >= 0 && !d->filled)
        d->out.fail(QStringLiteral("o espaço reservado na parte \"%1\" ficou vazio").arg(QString::fromUtf8(d->current.name)));
    QByteArray piece = std::move(d->text);
    d->text = QByteArray();
    d->queue(std::move(piece), true); // the last piece ends the stream, even when empty
    d->drain(true);
    Entry& e = d->current;
    uLong crc = crc32(0L, Z_NULL, 0), packedCrc = crc32(0L, Z_NULL, 0);
    for (const Sums& s : d->pieces) {
        crc = crc32_combine(crc, s.crc, z_off_t(s.length));
        packedCrc = crc32_combine(packedCrc, s.packedCrc, z_off_t(s.packed));
        e.size += s.length;
        e.packed += s.packed;
    }
    e.crc = quint32(crc);
    e.packedCrc = quint32(packedCrc);
    if (e.size > 0xFFFFFFFFll || e.packed > 0xFFFFFFFFll || d->written > 0xFFFFFFFFll)
        d->tooLarge();
    d->writeAt(e.offset, localHeader(e));
    d->entries.push_back(e);
    d->streaming = false;
    d->pieces.clear();
    d->primer.clear();
}

void ZipPackage::finish()
{
    if (d->streaming)
        end();
    QByteArray directory;
    for (const Entry& e : d->entries) {
        put32(directory, kCentral);
        put16(directory, 20); // made by: MS-DOS, 2.0
        putCommon(directory, e);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, quint32(e.offset));
        directory.append(e.name);
    }
    const qint64 directoryAt = d->written;
    QByteArray tail;
    put32(tail, kEnd);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, quint32(d->entries.size()));
    put16(tail, quint32(d->entries.size()));
    put32(tail, quint32(directory.size()));
    put32(tail, quint32(directoryAt));
    put16(tail, 0);
    if (directoryAt + directory.size() + tail.size() > 0xFFFFFFFFll)
        d->tooLarge();
    d->put(directory);
    d->put(tail);
    d->flush();
    if (::close(d->fd) != 0) {
        d->fd = -1;
        d->failWrite(errno);
    }
    d->fd = -1;

    // Read back from the disk: the file as long as what was written, its directory and every
    // local header the ones made here, and each entry's bytes those that were packed (their CRC).
    // The text's own CRC is the one zlib's output was made from, so nothing is inflated again.
    const int in = ::open(QFile::encodeName(d->out.temporaryPath()).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        d->out.fail(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    const auto readAt = [&](qint64 at, qint64 n, char* to) {
        for (qint64 done = 0; done < n;) {
            const ssize_t r = ::pread(in, to + done, std::size_t(n - done), off_t(at + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            done += r;
        }
        return true;
    };
    const auto problem = [&](const QString& what) {
        if (const int cause = d->out.likelyCause())
            d->out.fail(cause);
        d->out.fail(QStringLiteral("a planilha gravada ficou incompleta (%1)").arg(what));
    };
    struct stat st {};
    if (::fstat(in, &st) != 0 || qint64(st.st_size) != d->written)
        problem(QStringLiteral("o arquivo gravado está cortado"));
    QByteArray back(directory.size() + tail.size(), Qt::Uninitialized);
    if (!readAt(directoryAt, back.size(), back.data()) || back != directory + tail)
        problem(QStringLiteral("o índice do arquivo compactado está danificado"));
    std::vector<char> block(1 << 20);
    for (const Entry& e : d->entries) {
        const QByteArray header = localHeader(e);
        QByteArray got(header.size(), Qt::Uninitialized);
        const auto damaged = [&] { problem(QStringLiteral("a parte \"%1\" está incompleta").arg(QString::fromUtf8(e.name))); };
        if (!readAt(e.offset, got.size(), got.data()) || got != header)
            damaged();
        uLong crc = crc32(0L, Z_NULL, 0);
        for (qint64 at = e.offset + header.size(), left = e.packed; left > 0;) {
            const qint64 n = std::min<qint64>(left, qint64(block.size()));
            if (!readAt(at, n, block.data()))
                damaged();
            crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()), uInt(n));
            at += n;
            left -= n;
        }
        if (quint32(crc) != e.packedCrc)
            damaged();
    }
}

} // namespace host
