#pragma once

#include <QString>

#include <functional>

namespace tuxelan::ReadErrors {

// A drive's reader tells here when reading a file failed because the medium could
// not be read (EIO: a scratched or dirty disc, a failing drive), from any thread. A
// file that is merely absent or damaged is not such an error. The first in a run
// goes to the handler, on the thread that reported it; every one is logged.
void report(const QString &disc, const QString &file);

// Whom the first error goes to; an empty handler stops listening. Setting a handler
// starts a new run: its first error goes to it.
void setHandler(std::function<void(const QString &disc, const QString &file)> handler);

} // namespace tuxelan::ReadErrors
