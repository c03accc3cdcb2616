// Names for files of the caller's own under the temporary directory.
#pragma once

#include <string>

namespace harness {

// A path under the temporary directory (/tmp or $TMPDIR), not yet there:
// "<dir>/parag-<what>-<pid>-<n>".
std::string uniqueTempPath(const std::string &what);

} // namespace harness
