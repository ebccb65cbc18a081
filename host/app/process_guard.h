#pragma once
// What the process does about its surroundings before anything else: a file-size limit, a reader
// of its output that went away, a standard stream it was started without.
#include <QString>

namespace hostapp {

// A file-size limit (ulimit -f, a service's LimitFSIZE) makes a write fail with EFBIG, which the
// outputs say in words and survive, instead of killing the process without a word (SIGXFSZ). A
// standard output or error whose reader went away (2>&1 | head -1, a log collector that died)
// makes a write fail with EPIPE instead of ending the run (SIGPIPE). A standard stream the
// process was started without (>&-) gets /dev/null in its place, so that no file opened later
// takes its number and receives what was meant for the terminal; standardStreamClosed() tells.
// Call first thing in main.
void guardProcess() noexcept;

// Whether the standard stream (0, 1 or 2) was closed when the process started.
bool standardStreamClosed(int fd) noexcept;

// Writes bytes to standard output whole, flushed; fails with host::Exception saying why the
// output asked for (what, e.g. "os parâmetros pedidos com --dump-params") could not be written.
void writeStandardOutput(const QByteArray& bytes, const QString& what);

} // namespace hostapp
