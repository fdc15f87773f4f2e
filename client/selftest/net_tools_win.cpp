#include "client/selftest/net_tools.h"

namespace vk {

// Makes SystemDiagnostics return the Windows diagnostics in this build.
const Diagnostics& SystemDiagnostics() { return kWindowsDiagnostics; }

}  // namespace vk
