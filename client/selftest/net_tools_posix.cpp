/*
 * Makes SystemDiagnostics return the Linux diagnostics in this build.
 */
#include "client/selftest/net_tools.h"

namespace vk {

const Diagnostics& SystemDiagnostics() { return kLinuxDiagnostics; }

}  // namespace vk
