#pragma once
// Inside host/data only: the engines as the connection code that picks them knows them.
namespace host {
class DatabaseEngine;
}

namespace host::internal {

// The engine objects, one of each kind.
const DatabaseEngine& sqliteEngine();
const DatabaseEngine& firebirdEngine();

// Counts an engine call this process gave up waiting for.
void noteAbandoned() noexcept;

} // namespace host::internal
