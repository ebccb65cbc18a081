// Firebird behind the engine interface: connections through Qt's driver, reads through a cursor
// of our own over the client library, on the attachment Qt opened. Qt's driver starts every
// transaction with the default parameters (read-write); a read here runs in a read-only
// snapshot transaction, checks the statement type the engine reports, and can be cancelled.
#include "host/data/firebird.h"
#include "host/data/firebird_client.h"
#include "host/data/read_session_base.h"

#include <cerrno>

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace host::internal {

namespace {

using firebird::internal::client;
using firebird::internal::Status;

// What the engine's codes (and the system's error it passes on) say a failure is.
ReadSessionBase::Fault faultOf(const Status& status)
{
    using Fault = ReadSessionBase::Fault;
    if (status.mentions(isc_dsql_field_err))
        return Fault::MissingColumn;
    if (status.mentions(isc_dsql_relation_err))
        return Fault::MissingTable;
    if (status.mentions(isc_lock_conflict) || status.mentions(isc_deadlock) || status.mentions(isc_lock_timeout))
        return Fault::Locked;
    if (status.mentions(isc_db_corrupt) || status.mentions(isc_bad_db_format))
        return Fault::Damaged;
    // Looked at before the general isc_io_error below, because a failed write can carry both: a
    // full disk reports an I/O error together with ENOSPC, and has to come out as DiskFull rather
    // than DiskError.
    switch (status.systemError()) {
    case ENOSPC:
    case EDQUOT: return Fault::DiskFull;
    case EFBIG: return Fault::FileTooLarge;
    default: break;
    }
    if (status.mentions(isc_io_error))
        return Fault::DiskError;
    return Fault::Other;
}

// Compared with the low byte of a text column's sqlsubtype, which holds its character set; the
// byte above it holds the collation, so readRow() masks with 0xff first.
constexpr short kCharsetOctets = 1;
constexpr short kCharsetUtf8 = 4;
// With the two-byte length in front, the whole value takes 32767 bytes, the largest number that
// fits the signed 16-bit sizes of the descriptor.
constexpr int kMaxVarying = 32765; // bytes of a VARCHAR in a message

// Little-endian integers of the engine's information buffers.
long vaxInteger(const char* p, int length)
{
    // Bytes are joined from the least significant up, whatever the machine's own order: 04 00
    // gives 4.
    unsigned long value = 0;
    for (int i = 0; i < length; ++i)
        value |= static_cast<unsigned long>(static_cast<unsigned char>(p[i])) << (8 * i);
    // Carries the sign of a short integer into the upper bytes: FE FF with length 2 becomes -2,
    // not 65534. A value as wide as long is left out, since shifting by the full width is
    // undefined and its sign bit is already in place.
    if (length > 0 && length < int(sizeof(long)) && (static_cast<unsigned char>(p[length - 1]) & 0x80))
        value |= ~0UL << (8 * length);
    return static_cast<long>(value);
}

// An XSQLDA of n variables.
class Sqlda {
public:
    explicit Sqlda(int n) { resize(n); }
    // Starts over with a zeroed area for n variables: earlier descriptions are lost and pointers
    // taken from da() before the call dangle. At least one variable is kept, so that a statement
    // without parameters still has a valid structure to pass.
    void resize(int n)
    {
        n = std::max(1, n);
        bytes_.reset(new char[XSQLDA_LENGTH(n)]());
        da()->version = SQLDA_VERSION1;
        da()->sqln = static_cast<ISC_SHORT>(n);
    }
    XSQLDA* da() noexcept { return reinterpret_cast<XSQLDA*>(bytes_.get()); }
    const XSQLDA* da() const noexcept { return reinterpret_cast<const XSQLDA*>(bytes_.get()); }
    XSQLVAR& var(int i) noexcept { return da()->sqlvar[i]; }

private:
    std::unique_ptr<char[]> bytes_;
};

// A value of the engine's message buffer, which need not be aligned for it.
template <typename T>
T load(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Days from the engine's day 0 (17 November 1858) to a Julian day number.
constexpr qint64 kIscDateToJulian = 2400001;

// For example, 1 January 1970 is engine day 40587, and 40587 + 2400001 = 2440588, its Julian day.
QDate fromIscDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kIscDateToJulian); }
ISC_DATE toIscDate(const QDate& d) { return ISC_DATE(d.toJulianDay() - kIscDateToJulian); }
// The engine counts time in ten-thousandths of a second, Qt in milliseconds. Noon is 432000000
// there and 43200000 here; anything finer than a millisecond is dropped.
QTime fromIscTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
ISC_TIME toIscTime(const QTime& t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// The exact decimal text of a scaled integer: 123450 at scale -2 is "1234.50".
QString decimalText(qint64 value, int scale)
{
    const bool negative = value < 0;
    // Negated as an unsigned number, because the lowest qint64 has no positive counterpart and
    // negating it as signed would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    const int places = -scale;
    // Small values need zeros so that a digit stands before the point: 5 at scale -2 gets two
    // zeros, "005", and the point then goes in as "0.05".
    if (digits.size() <= places)
        digits.prepend(QString(places - digits.size() + 1, u'0'));
    digits.insert(digits.size() - places, u'.');
    return negative ? QLatin1Char('-') + digits : digits;
}

// Values with decimals become text, so that a NUMERIC keeps its exact digits instead of passing
// through a double. Whole ones become an int, or a qlonglong when wide; a positive scale means
// trailing zeros to restore, so 12 at scale 2 is 1200.
QVariant scaledValue(qint64 value, int scale, bool wide)
{
    if (scale < 0)
        return decimalText(value, scale);
    for (int i = 0; i < scale; ++i)
        value *= 10;
    return wide ? QVariant(qlonglong(value)) : QVariant(int(value));
}

// How a value is sent when the parameter's own type does not fit it: as text, which the engine
// converts to the parameter's type (or refuses in its own words).
QString textOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    // Seventeen significant digits are enough for a double to be read back as the same double.
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 17);
    default: return v.toString();
    }
}

// Goes by the type the variant holds, not by whether it could be converted: a string such as "1.5"
// is not floating and is sent as text.
bool isFloating(const QVariant& v) { return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float; }

class FirebirdSession;

// One prepared SELECT. prepare() runs once and fixes the columns; restart() binds the inputs and
// opens the engine's cursor, as often as needed; fetchRow() then moves one row at a time into
// row_. Statements run on the session's attachment and transaction, so the session has to outlive
// any use of the cursor.
class FirebirdCursor final : public BufferedCursor {
public:
    FirebirdCursor(FirebirdSession& session, QString label);
    ~FirebirdCursor() override;

    // Prepares, checks, describes; then run().
    void prepare(const QString& text, const TParams& params);
    void run() { readAhead(); } // the first execution: restart() comes with the first fetch

protected:
    bool fetchRow() override;
    void restart() override;

private:
    [[noreturn]] void fail(const Status& status);
    void close();
    void bindInputs();
    void setUpOutputs();
    void readRow();
    QVariant readBlob(ISC_QUAD id, bool text);
    ISC_QUAD writeBlob(const QByteArray& bytes);

    FirebirdSession& session_;
    QString label_;
    // Zero until the engine allocates the statement, which is how the destructor knows whether
    // there is one to drop.
    isc_stmt_handle statement_ = 0;
    // One variable each to start with. prepare() enlarges them once the real counts are known.
    Sqlda in_{1}, out_{1};
    std::vector<QVariant> inputs_; // the value of each "?", in order
    QStringList inputNames_;
    // The bytes that the sqldata pointers of in_ refer to. They must stay untouched from
    // bindInputs() until the execute call returns.
    std::vector<QByteArray> inBuffers_;
    // The null indicators that sqlind in in_ points to: -1 for NULL, 0 for a value.
    std::vector<short> inNulls_;
    // A single block holding the current row, with out_ pointing into it. The next fetch
    // overwrites it, so readRow() copies values out.
    std::unique_ptr<char[]> outBuffer_;
    std::vector<short> outNulls_;
    bool executed_ = false; // the engine's cursor is open
};

// One read-only transaction, begun by the constructor and finished by end(), which all cursors of
// the session share and so see the same state of the data. The attachment is borrowed: its handle
// is copied here and never detached, so the connection must stay open for as long as the session.
class FirebirdSession final : public ReadSessionBase {
public:
    FirebirdSession(isc_db_handle db, QString describedAs, const ReadOptions& options, bool server)
        : ReadSessionBase(std::move(describedAs), options, server), db_(db)
    {
        // A snapshot (concurrency) that only reads; it waits for nothing, since it locks nothing.
        // On a server, beginning it waits for an answer too: under the limits.
        static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
        Status status;
        Budget budget;
        if (timed(budget, QString(), [&] {
                return client().startTransaction(status.vector, &tr_, 1, &db_, static_cast<unsigned short>(sizeof tpb),
                                                 tpb);
            })) {
            // Throwing from a constructor skips this class's destructor, so end() will not run for
            // this object; there is no transaction to finish.
            tr_ = 0;
            if (status.connectionLost())
                throwLost(QString(), status.text());
            fail(faultOf(status), QString(), status.text());
        }
    }
    ~FirebirdSession() override
    {
        try {
            end();
        } catch (const Exception&) {
            // Ending a read fails only when the attachment is broken; nothing is lost.
        }
        // Comes after end(), whose commit still runs through watched(). It is done in this body,
        // while db_ exists and interruptEngine() still resolves to this class's version.
        stopWatchdog();
    }

    std::unique_ptr<ReadCursor> execute(const QString& text, const TParams& params, const QString& label) override
    {
        // The checks on the text come first and cost no call to the engine. What passes them is
        // checked again in prepare(), by the statement type the engine itself reports.
        requireOpen();
        refuseUnlessOneSelect(text, label);
        // A read-only transaction does not stop a generator from advancing.
        if (advancesGenerator(text))
            refuse(label, QStringLiteral("o comando avança um gerador (GEN_ID ou NEXT VALUE FOR)"));
        // Owned from the start, so that when prepare() or run() throws, the cursor's destructor
        // drops the statement already allocated.
        auto cursor = std::make_unique<FirebirdCursor>(*this, label);
        cursor->prepare(text, params);
        cursor->run();
        return cursor;
    }

    void end() override
    {
        if (ended_)
            return;
        // Set before anything can throw: if an explicit end() fails, the destructor's own call
        // returns at once instead of trying to finish the transaction a second time.
        ended_ = true;
        if (!tr_)
            return;
        if (isSilent()) {
            // Only a thread nobody waits for comes here (the call it was left in returned): it
            // leaves the engine's handles in order, however long the server takes.
            Status ignored;
            client().rollback(ignored.vector, &tr_);
            tr_ = 0;
            return;
        }
        Status status;
        // A commit that fails leaves the transaction open, hence the rollback below. After a lost
        // connection there is no server to roll back on, so the handle is just forgotten. The
        // rollback has its own Status, to keep the words of the first failure for the report.
        const ISC_STATUS failed = watched(QString(), [&] { return client().commit(status.vector, &tr_); });
        if (failed) {
            Status ignored;
            if (!status.connectionLost())
                client().rollback(ignored.vector, &tr_);
            tr_ = 0;
            fail(faultOf(status), QString(), status.text());
        }
        tr_ = 0;
    }

    // The client library takes handles by address, so these give out pointers to the session's own
    // variables.
    isc_db_handle* db() noexcept { return &db_; }
    isc_tr_handle* tr() noexcept { return &tr_; }

protected:
    // The call in progress then returns with isc_cancelled, which FirebirdCursor::fail() turns
    // into an interruption instead of a database fault.
    void interruptEngine() noexcept override
    {
        // Cancels what runs on the attachment now; "nothing to cancel" when it is idle.
        Status ignored;
        // The library wants the address of a handle; a local copy keeps db_ itself out of reach
        // while another call may be using it.
        isc_db_handle db = db_;
        client().cancelOperation(ignored.vector, &db, fb_cancel_raise);
    }

private:
    isc_db_handle db_;
    isc_tr_handle tr_ = 0;
};

FirebirdCursor::FirebirdCursor(FirebirdSession& session, QString label) : session_(session), label_(std::move(label)) {}

FirebirdCursor::~FirebirdCursor()
{
    // DSQL_drop frees the statement along with any cursor still open on it. The result is ignored
    // because a destructor has no way to report it.
    if (statement_) {
        Status ignored;
        client().freeStatement(ignored.vector, &statement_, DSQL_drop);
    }
}

void FirebirdCursor::fail(const Status& status)
{
    // Tested before the switch because connectionLost() searches the whole vector, while code()
    // gives the first code alone, which may be a more general one.
    if (status.connectionLost())
        session_.throwLost(label_, status.text());
    // No case has a break: the function is [[noreturn]] and relies on each of these calls
    // throwing.
    switch (status.code()) {
    case isc_cancelled: session_.throwInterrupted(label_);
    case isc_read_only_trans: session_.refuse(label_, QStringLiteral("o comando altera o banco de dados"));
    default: session_.fail(faultOf(status), label_, status.text());
    }
}

void FirebirdCursor::prepare(const QString& text, const TParams& params)
{
    // Turns named parameters into "?" markers. Values are copied in marker order, so that
    // inputs_[i] and inputNames_[i] belong to variable i of in_, and a later restart() does not
    // depend on the caller's params.
    const TextParams resolved = resolveParams(text, params, true, true);
    for (const TParam* p : resolved.byPosition) {
        inputs_.push_back(p->Value());
        inputNames_ << p->Name();
    }
    const QByteArray sql = resolved.positional.toUtf8();

    const auto& c = client();
    Status status;
    if (session_.timed(budget_, label_, [&] { return c.allocateStatement(status.vector, session_.db(), &statement_); }))
        fail(status);
    // Length 0 tells the library that the text ends at its null byte, and 3 is the SQL dialect.
    // The same call describes the columns into out_, as far as its single variable goes.
    if (session_.timed(budget_, label_, [&] {
            return c.prepare(status.vector, session_.tr(), &statement_, 0, sql.constData(), 3, out_.da());
        }))
        fail(status);

    // The engine tells what the statement is; only a plain SELECT reads and nothing more.
    const char item[] = {isc_info_sql_stmt_type};
    // The answer is the item's byte, a two-byte length and then the value: with length 4, the type
    // is in bytes 3 to 6.
    char answer[16] = {};
    if (session_.timed(budget_, label_,
                       [&] { return c.sqlInfo(status.vector, &statement_, sizeof item, item, sizeof answer, answer); }))
        fail(status);
    // Stays -1 when the answer is not in the expected form, so that a statement of unknown type is
    // refused rather than run.
    long type = -1;
    if (answer[0] == isc_info_sql_stmt_type) {
        const int length = int(vaxInteger(answer + 1, 2));
        if (length > 0 && length <= 4)
            type = vaxInteger(answer + 3, length);
    }
    // SELECT ... FOR UPDATE and EXECUTE PROCEDURE have types of their own and are refused here as
    // well.
    if (type != isc_info_sql_stmt_select)
        session_.refuse(label_, QStringLiteral("o comando altera o banco de dados"));

    // sqld is the number of columns the query has, sqln the number there was room for. With five
    // columns and room for one, the area grows to five and is described again; with one column,
    // the description from prepare is already complete.
    if (out_.da()->sqld > out_.da()->sqln) {
        out_.resize(out_.da()->sqld);
        if (c.describe(status.vector, &statement_, SQLDA_VERSION1, out_.da()))
            fail(status);
    }
    in_.resize(int(inputs_.size()));
    if (c.describeBind(status.vector, &statement_, SQLDA_VERSION1, in_.da()))
        fail(status);
    // The engine counted a different number of markers than the named parameters produced, as
    // happens when the text holds a bare "?", which has no value to send.
    if (in_.da()->sqld != ISC_SHORT(inputs_.size()))
        throw EDatabaseError(QStringLiteral("Parâmetro '?': use parâmetros com nome, da forma :NOME."));
    // Last, because it stores pointers in out_, which another resize() would throw away.
    setUpOutputs();
}

void FirebirdCursor::setUpOutputs()
{
    XSQLDA* da = out_.da();
    const int n = da->sqld;
    std::size_t size = 0;
    // Offsets are worked out first and turned into pointers afterwards, since the block can be
    // allocated only when its full size is known.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        std::size_t bytes = 0;
        // The lowest bit of sqltype says whether the column may be null; the remaining bits are
        // the type.
        switch (v.sqltype & ~1) {
        case SQL_VARYING: bytes = std::size_t(v.sqllen) + 2; break;
        case SQL_TEXT: bytes = std::size_t(v.sqllen); break;
        case SQL_SHORT: bytes = 2; break;
        case SQL_LONG:
        case SQL_FLOAT:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: bytes = 4; break;
        case SQL_INT64:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
        case SQL_TIMESTAMP:
        case SQL_BLOB: bytes = 8; break;
        case SQL_BOOLEAN: bytes = 1; break;
        case SQL_ARRAY:
            throw EDatabaseError(QStringLiteral("A coluna \"%1\" da consulta %2 é um ARRAY, que esta aplicação não lê.")
                                     .arg(QString::fromUtf8(v.aliasname, v.aliasname_length), label_));
        default:
            // A type of a later engine version: read as the engine's text of it.
            v.sqltype = SQL_VARYING | 1;
            v.sqllen = 128;
            v.sqlsubtype = kCharsetUtf8;
            // 128 bytes of text plus the two of the length in front.
            bytes = 130;
            break;
        }
        v.sqltype |= 1; // every column may be null: the engine fills sqlind
        // Starts each column on a multiple of 8. A SMALLINT, a VARCHAR of 10 bytes and a BIGINT
        // land at 0, 8 and 24: the text ends at 8 + 12 = 20, which is rounded up.
        size = (size + 7) & ~std::size_t(7);
        offsets[std::size_t(i)] = size;
        size += bytes;
    }
    outBuffer_.reset(new char[std::max<std::size_t>(size, 1)]());
    outNulls_.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        v.sqldata = outBuffer_.get() + offsets[std::size_t(i)];
        // Points into the vector, so outNulls_ must not change size after this loop.
        v.sqlind = &outNulls_[std::size_t(i)];
        // Falls back to the column's own name when the engine gives no alias.
        names_ << (v.aliasname_length > 0 ? QString::fromUtf8(v.aliasname, v.aliasname_length)
                                          : QString::fromUtf8(v.sqlname, v.sqlname_length));
    }
    row_.assign(std::size_t(n), QVariant());
}

// Stores the bytes as a new blob in the session's transaction and returns its id, which is what a
// blob parameter carries. Creation, segments and closing run as one timed step; empty input writes
// no segment and still gives a valid, empty blob.
ISC_QUAD FirebirdCursor::writeBlob(const QByteArray& bytes)
{
    const auto& c = client();
    Status status;
    ISC_QUAD id{};
    const ISC_STATUS failed = session_.timed(budget_, label_, [&]() -> ISC_STATUS {
        isc_blob_handle blob = 0;
        if (c.createBlob(status.vector, session_.db(), session_.tr(), &blob, &id, 0, nullptr))
            return status.vector[1];
        // A segment's length is an unsigned 16-bit number, so long data goes in pieces: 70000
        // bytes are sent as 32768, 32768 and 4464.
        constexpr qsizetype chunk = 32768;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            const auto length = static_cast<unsigned short>(std::min(chunk, bytes.size() - at));
            if (c.putSegment(status.vector, &blob, length, bytes.constData() + at)) {
                // A separate Status, so that discarding the half-written blob does not overwrite
                // the error about to be reported.
                Status ignored;
                c.cancelBlob(ignored.vector, &blob);
                return status.vector[1];
            }
        }
        return c.closeBlob(status.vector, &blob) ? status.vector[1] : 0;
    });
    if (failed)
        fail(status);
    return id;
}

// Describes each value to the engine in the form that suits it best, changing the type in in_
// where needed, and leaves conversion to the parameter's real type to the engine.
void FirebirdCursor::bindInputs()
{
    XSQLDA* da = in_.da();
    const int n = da->sqld;
    inBuffers_.assign(std::size_t(n), QByteArray());
    inNulls_.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& var = da->sqlvar[i];
        const QVariant& value = inputs_[std::size_t(i)];
        QByteArray& buffer = inBuffers_[std::size_t(i)];
        short& isNull = inNulls_[std::size_t(i)];
        // On a later execution this is the type the previous binding left, not the engine's first
        // description. That works because inputs_ does not change: the same value takes a branch
        // that sends it in the same form again.
        const short described = short(var.sqltype & ~1);

        const auto asText = [&](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            if (described == SQL_BLOB) {
                // A blob of our own rather than a text the engine would turn into a new blob
                // each time it evaluates the parameter (for every row, in a WHERE).
                const ISC_QUAD id = writeBlob(utf8);
                buffer = QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
                var.sqltype = SQL_BLOB | 1;
                var.sqllen = sizeof(ISC_QUAD);
                return;
            }
            // The limit is in bytes of UTF-8, not characters: 20000 letters "ã" make 40000 bytes
            // and are refused. Blob parameters have already returned above and are not bound by
            // it.
            if (utf8.size() > kMaxVarying)
                throw EDatabaseError(QStringLiteral("Parâmetro '%1': o texto de %2 bytes é longo demais para ele; "
                                                    "use CAST(:%1 AS BLOB SUB_TYPE TEXT).")
                                         .arg(inputNames_.value(i))
                                         .arg(utf8.size()));
            // The engine converts text to the parameter's type.
            buffer.resize(2 + utf8.size());
            // A VARCHAR value is a two-byte length followed by the text, and sqllen counts the
            // text alone: "abc" takes 5 bytes in the buffer with sqllen 3.
            const auto length = static_cast<ISC_USHORT>(utf8.size());
            std::memcpy(buffer.data(), &length, 2);
            std::memcpy(buffer.data() + 2, utf8.constData(), std::size_t(utf8.size()));
            var.sqltype = SQL_VARYING | 1;
            var.sqllen = static_cast<ISC_SHORT>(utf8.size());
            var.sqlsubtype = kCharsetUtf8;
        };
        // Does not touch sqlscale: the caller makes sure that the number and the scale in the
        // descriptor agree.
        const auto asInt64 = [&](qint64 scaled) {
            buffer = QByteArray(reinterpret_cast<const char*>(&scaled), sizeof scaled);
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = sizeof scaled;
        };
        const auto as = [&](auto native, short type) {
            buffer = QByteArray(reinterpret_cast<const char*>(&native), sizeof native);
            var.sqltype = static_cast<ISC_SHORT>(type | 1);
            var.sqllen = sizeof native;
        };

        if (isNullValue(value)) {
            // The indicator alone makes it NULL, so an empty VARCHAR serves for any parameter
            // type. The two zero bytes are its length, there so that sqldata points at something
            // valid.
            isNull = -1;
            var.sqltype = SQL_VARYING | 1;
            var.sqllen = 0;
            var.sqlsubtype = kCharsetUtf8;
            buffer = QByteArray(2, '\0');
        } else if (value.metaType().id() == QMetaType::QByteArray) {
            // Bytes travel as a blob whatever type was described, which avoids both the VARCHAR
            // limit and any reading of them as UTF-8.
            const ISC_QUAD id = writeBlob(value.toByteArray());
            as(id, SQL_BLOB);
        } else {
            switch (described) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                double unit = 1;
                // The power of ten that the scale stands for: 100 at scale -2, so that 12.34 is
                // sent as 1234 with that scale. Below 9.0e18 the product fits a qint64; larger,
                // infinite or NaN values go as text.
                for (int k = 0; k < -var.sqlscale; ++k)
                    unit *= 10;
                // A whole number is sent unscaled: 12 for a NUMERIC(9,2) goes as 12 at scale 0,
                // and the engine does the scaling, with no risk of overflow here.
                if (isWholeNumber(value)) {
                    var.sqlscale = 0;
                    asInt64(value.toLongLong());
                } else if (isFloating(value) && std::isfinite(value.toDouble())
                           && std::fabs(value.toDouble() * unit) < 9.0e18) {
                    asInt64(std::llround(value.toDouble() * unit)); // keeps the described scale
                } else {
                    asText(textOf(value));
                }
                break;
            }
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                // Sent as a double for a FLOAT parameter too; the engine narrows it.
                if (isWholeNumber(value) || isFloating(value))
                    as(value.toDouble(), SQL_DOUBLE);
                else
                    asText(textOf(value));
                break;
            case SQL_TYPE_DATE:
                // A date with a time loses the time here. An invalid date is sent as text, so that
                // the engine judges it.
                if (value.metaType().id() == QMetaType::QDate && value.toDate().isValid())
                    as(toIscDate(value.toDate()), SQL_TYPE_DATE);
                else if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
                    as(toIscDate(value.toDateTime().date()), SQL_TYPE_DATE);
                else
                    asText(textOf(value));
                break;
            case SQL_TIMESTAMP: {
                // Stays invalid for values of other types, which then go as text. A plain date
                // becomes the first moment of that day, and the date and time are sent as they
                // read, without converting the time zone.
                QDateTime at;
                if (value.metaType().id() == QMetaType::QDateTime)
                    at = value.toDateTime();
                else if (value.metaType().id() == QMetaType::QDate)
                    at = value.toDate().startOfDay();
                if (at.isValid())
                    as(ISC_TIMESTAMP{toIscDate(at.date()), toIscTime(at.time())}, SQL_TIMESTAMP);
                else
                    asText(textOf(value));
                break;
            }
            case SQL_TYPE_TIME:
                if (value.metaType().id() == QMetaType::QTime && value.toTime().isValid())
                    as(toIscTime(value.toTime()), SQL_TYPE_TIME);
                else
                    asText(textOf(value));
                break;
            case SQL_BOOLEAN:
                if (isWholeNumber(value))
                    as(static_cast<char>(value.toLongLong() != 0), SQL_BOOLEAN);
                else
                    asText(textOf(value));
                break;
            default: asText(textOf(value)); break;
            }
        }
        // Taken after the branches above, since they replace the buffer's storage and would leave
        // an earlier pointer dangling.
        var.sqldata = buffer.data();
        var.sqlind = &isNull;
    }
}

// Closes the engine's cursor but keeps the prepared statement, so that restart() can execute it
// again. The flag is cleared first, so a failure is not met twice; failures other than a lost
// connection are ignored, since the rows are no longer wanted.
void FirebirdCursor::close()
{
    if (executed_) {
        executed_ = false;
        Status status;
        if (session_.timed(budget_, label_, [&] { return client().freeStatement(status.vector, &statement_, DSQL_close); })
            && status.connectionLost())
            fail(status);
    }
}

void FirebirdCursor::restart()
{
    // A statement whose cursor is still open cannot be executed again, so the old one goes first.
    close();
    bindInputs(); // afresh each time: a blob sent with one execution is not sent again
    const auto& c = client();
    Status status;
    if (session_.timed(budget_, label_, [&] {
            return c.execute(status.vector, session_.tr(), &statement_, SQLDA_VERSION1, in_.da());
        }))
        fail(status);
    executed_ = true;
}

bool FirebirdCursor::fetchRow()
{
    if (!executed_)
        restart();
    Status status;
    const ISC_STATUS rc = session_.timed(budget_, label_, [&] {
        return client().fetch(status.vector, &statement_, SQLDA_VERSION1, out_.da());
    });
    // 100 is the library's end-of-rows answer, not an error. Closing here also clears executed_,
    // so a further fetchRow() would run the query again from its first row.
    if (rc == 100) {
        close();
        return false;
    }
    if (rc != 0)
        fail(status);
    readRow();
    return true;
}

QVariant FirebirdCursor::readBlob(ISC_QUAD id, bool text)
{
    const auto& c = client();
    Status status;
    isc_blob_handle blob = 0;
    QByteArray bytes;
    // At most this many bytes of a blob are kept. With a bound of 40000, the first segment may
    // give 32768 bytes and the second is cut to 7232.
    const qsizetype most = session_.textBytes();
    const ISC_STATUS failed = session_.timed(budget_, label_, [&]() -> ISC_STATUS {
        if (c.openBlob(status.vector, session_.db(), session_.tr(), &blob, &id, 0, nullptr))
            return status.vector[1];
        char segment[32768];
        bool enough = false; // of a long blob only its start is kept
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS rc = c.getSegment(status.vector, &blob, &got, sizeof segment, segment);
            // isc_segment means that the segment is longer than the buffer: the bytes received are
            // good and the next call brings the rest. Other non-zero codes end the loop, the
            // normal end of the blob among them.
            if (rc != 0 && rc != isc_segment)
                break;
            bytes.append(segment, std::min<qsizetype>(got, most - bytes.size()));
            if (bytes.size() >= most) {
                enough = true;
                break;
            }
        }
        // Tells a normal end from a failure. The blob is closed in both cases, with a Status of
        // its own so that a read error survives to be reported.
        const bool ended = enough || status.code() == isc_segstr_eof;
        Status closing;
        c.closeBlob(closing.vector, &blob);
        return ended ? 0 : status.vector[1];
    });
    if (failed)
        fail(status);
    if (text) // a character cut in two lies past the bound, in what is not shown
        return QString::fromUtf8(bytes);
    return bytes;
}

void FirebirdCursor::readRow()
{
    const XSQLDA* da = out_.da();
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR& v = da->sqlvar[i];
        QVariant& cell = row_[std::size_t(i)];
        // A negative indicator means NULL, and then the bytes in the buffer have no meaning.
        if (*v.sqlind < 0) {
            cell = QVariant();
            continue;
        }
        const char* data = v.sqldata;
        const short charset = short(v.sqlsubtype & 0xff);
        switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            const auto length = load<ISC_USHORT>(data);
            cell = charset == kCharsetOctets ? QVariant(QByteArray(data + 2, length))
                                             : QVariant(QString::fromUtf8(data + 2, length));
            break;
        }
        case SQL_TEXT: {
            if (charset == kCharsetOctets) {
                // Binary CHAR values keep their full size, since trailing bytes may be data.
                cell = QByteArray(data, v.sqllen);
                break;
            }
            // CHAR values come padded with blanks to the column's size in bytes; the blanks are
            // not part of the value (the engine ignores them in comparisons too).
            qsizetype length = v.sqllen;
            while (length > 0 && data[length - 1] == ' ')
                --length;
            cell = QString::fromUtf8(data, length);
            break;
        }
        case SQL_SHORT: cell = scaledValue(load<qint16>(data), v.sqlscale, false); break;
        case SQL_LONG: cell = scaledValue(load<qint32>(data), v.sqlscale, false); break;
        case SQL_INT64: cell = scaledValue(load<qint64>(data), v.sqlscale, true); break;
        case SQL_FLOAT: cell = double(load<float>(data)); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: cell = load<double>(data); break;
        case SQL_TYPE_DATE: cell = fromIscDate(load<ISC_DATE>(data)); break;
        case SQL_TYPE_TIME: cell = fromIscTime(load<ISC_TIME>(data)); break;
        case SQL_TIMESTAMP: {
            const auto ts = load<ISC_TIMESTAMP>(data);
            cell = QDateTime(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time));
            break;
        }
        case SQL_BOOLEAN: cell = bool(*data != 0); break;
        // The buffer holds just the blob's id; the contents take further calls to the engine for
        // each row. Subtype 1 is text, and others are returned as raw bytes.
        case SQL_BLOB: cell = readBlob(load<ISC_QUAD>(data), v.sqlsubtype == 1); break;
        default: cell = QVariant(); break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

class FirebirdEngine final : public DatabaseEngine {
public:
    Engine kind() const noexcept override { return Engine::Firebird; }
    bool available() const override { return firebird::available(); }

    QSqlDatabase open(const ConnectionSettings& settings, const QString& connectionName) const override
    {
        QSqlDatabase db = firebird::open(settings, connectionName);
        try {
            setUpSchema(db);
        } catch (...) {
            // Qt wants no QSqlDatabase object left on a connection when it is removed, so the
            // local one is closed and emptied first. The name is then free for another attempt.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
        return db;
    }

    void setUpSchema(QSqlDatabase& db) const override { firebird::setupSchema(db); }

    std::unique_ptr<ReadSession> beginRead(const QSqlDatabase& db, const QString& describedAs,
                                           const ReadOptions& options) const override
    {
        // The handle's type is checked before its bytes are read as isc_db_handle, since another
        // driver would give a different type. Zero means that there is no attachment.
        const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>()
            || *static_cast<const isc_db_handle*>(handle.constData()) == 0)
            throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
        // Checked before a session exists, because its constructor calls through the library's
        // function pointers straight away.
        if (!client().loaded())
            throw EDatabaseError(QStringLiteral("A biblioteca cliente do Firebird (fbclient) não está instalada."));
        // Over the network a call can wait for ever for a server that stopped answering.
        const bool server = !db.hostName().isEmpty();
        return std::make_unique<FirebirdSession>(*static_cast<const isc_db_handle*>(handle.constData()), describedAs,
                                                 options, server);
    }

    // Qt's driver hands the values of CHAR(n) columns on a UTF8 connection padded with blanks to
    // 4n characters, where other engines give them as stored.
    bool padsChar(const QSqlQuery& query, int column) const override
    {
        return (query.record().field(column).typeID() & ~1) == SQL_TEXT; // nullable or not
    }
};

} // namespace

const DatabaseEngine& firebirdEngine()
{
    // Built on the first call and shared from then on; the engine has no data of its own, so one
    // object serves all connections.
    static const FirebirdEngine engine;
    return engine;
}

} // namespace host::internal
