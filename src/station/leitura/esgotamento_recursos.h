#pragma once

#include <exception>

namespace esteira::station {

// True when the failure is the process or the database running out of a resource: too many open
// files (EMFILE, ENFILE) or no memory, in a statement, a device or the cycle itself. It passes
// once some are freed, so the line waits and tries again as it does for a database outage,
// instead of stopping.
bool esgotamentoRecursos(const std::exception& e);

}  // namespace esteira::station
