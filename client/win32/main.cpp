// WDNplyr on Windows: the player client with its windows, or without them on --headless, with
// the control language on the standard handles as on every system.
#include <cstring>

#include "client/headless/headless.h"
#include "client/win32/console.h"
#include "client/win32/front_end.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0) {
            vk::win32::UseParentConsole();
            return vk::RunHeadless(argc, argv);
        }

    vk::RouterPortMapper router;  // outlives the client, which removes its mappings at the end
    vk::WindowedOptions options;
    options.portMapper = &router;
    vk::win32::WindowedClient client(options);
    client.endOnStopRequests();
    if (!client.start()) {
        client.shutdown();
        return client.exitCode();
    }
    return client.run();
}
