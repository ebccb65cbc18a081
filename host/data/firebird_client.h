#pragma once
// Inside host/data only: the Firebird client library's C API, loaded at run time so that the
// host runs (on SQLite) where Firebird is not installed. Qt's driver links the same library, so
// both share one client state and the attachment Qt opened can be used here.
#include <QString>

#include <ibase.h>

namespace host::firebird::internal {

struct Client {
    decltype(&isc_attach_database) attach = nullptr;
    decltype(&isc_create_database) create = nullptr;
    decltype(&isc_detach_database) detach = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&isc_start_transaction) startTransaction = nullptr;
    decltype(&isc_commit_transaction) commit = nullptr;
    decltype(&isc_rollback_transaction) rollback = nullptr;
    decltype(&isc_dsql_allocate_statement) allocateStatement = nullptr;
    decltype(&isc_dsql_prepare) prepare = nullptr;
    decltype(&isc_dsql_sql_info) sqlInfo = nullptr;
    decltype(&isc_dsql_describe) describe = nullptr;
    decltype(&isc_dsql_describe_bind) describeBind = nullptr;
    decltype(&isc_dsql_execute) execute = nullptr;
    decltype(&isc_dsql_fetch) fetch = nullptr;
    decltype(&isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&isc_dsql_execute_immediate) executeImmediate = nullptr;
    decltype(&isc_create_blob2) createBlob = nullptr;
    decltype(&isc_put_segment) putSegment = nullptr;
    decltype(&isc_open_blob2) openBlob = nullptr;
    decltype(&isc_get_segment) getSegment = nullptr;
    decltype(&isc_close_blob) closeBlob = nullptr;
    decltype(&isc_cancel_blob) cancelBlob = nullptr;
    decltype(&fb_cancel_operation) cancelOperation = nullptr;

    bool loaded() const;
};

// The library, loaded once for the life of the process; loaded() false when it is missing.
const Client& client();

struct Status {
    ISC_STATUS_ARRAY vector{};
    bool failed() const { return vector[0] == isc_arg_gds && vector[1] != 0; }
    ISC_STATUS code() const { return failed() ? vector[1] : 0; }

    // Whether the engine says the file does not exist: an errno from a local engine, the
    // system's words for it from a server.
    bool fileMissing() const;

    // Whether the engine says the connection to the server dropped (read or write failed on it,
    // the server shut it down): any of those codes anywhere in the vector.
    bool connectionLost() const;

    // Whether the engine says another process has the file open with an engine of its own (the
    // embedded engine opens a file for one process at a time).
    bool heldElsewhere() const;

    // Whether the code is anywhere in the vector.
    bool mentions(ISC_STATUS code) const;
    // The system's error (errno) the vector carries, from a local engine or as a server words
    // it (ENOSPC, EFBIG, ...); 0 when none.
    int systemError() const;

    // Whether another transaction stood in the way: its locks (a conflict, a wait that timed
    // out, a deadlock) or a row it stored first (a duplicate in a unique index).
    bool otherTransaction() const;

    // The engine's words, its lines joined by " - ". A string argument of the status vector
    // that holds secret (a password) is left out of the words (shown as "(omitido)"), so that
    // neither the secret nor where it occurs can be read from them.
    QString text(const QString& secret = QString()) const;
};

} // namespace host::firebird::internal
