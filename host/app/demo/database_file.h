#pragma once
#include <QString>
#include <functional>

namespace host::demo {

// Makes a database file appear at `path` whole or not at all, and only once.
//
// When `path` is missing, `build` is called with a hidden temporary name in the same folder
// (".NAME.build-XXXXXX", an empty file of this call's own) and must leave a complete, closed
// database there. The temporary is then flushed to disk and renamed to `path`; a file that
// appeared at `path` in the meantime is never replaced (this call's temporary goes instead).
// While building, an exclusive lock on ".NAME.lock" beside it is held: a second caller waits
// for the first and then takes its file, and a build killed half-way leaves only its temporary,
// which the next caller removes. The kernel releases the lock of a process that dies.
// On failure only this call's own files are removed and the failure (host::Exception) goes on.
// The folder is created when missing. True when this call built the file, false when it found it.
bool buildFileOnce(const QString& path, const std::function<void(const QString& temporary)>& build);

// Test-only: when the environment variable HOST_TEST_DEMO_PAUSE is set, writes
// "host-test: EVENT" to standard error and, with waitForInput, waits for a line on standard
// input before going on, so that a test can stop a first start at a known point. Nothing happens
// without the variable.
void testPoint(const char* event, bool waitForInput);

} // namespace host::demo
