// Compiled with the include directories of one target: reaching a header the
// target must not see fails here, naming that header.
#include PROBE_HEADER
