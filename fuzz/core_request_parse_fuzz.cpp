// ParseRequest over arbitrary requests, with the lists it reads already filled, so that the
// handlers' own cutting of the request (id?, check=, srvinf: sub-rules) meets every shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/conversation_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vk::fuzz::ConversationFixture f;
    vk::test::Harness& h = f.h;
    h.state.resultList.add("acspecs1.dat=2|123|1");
    h.state.checks.relevantFiles.add("data\\acspecs1.dat");
    h.state.checks.tedResults.add("volkar0.ted=5|1|1");
    h.conv->Sockets1SessionAvailable(3);
    std::string request(reinterpret_cast<const char*>(data), size);
    std::string answer = h.conv->ParseRequest(request);
    // A request is never answered with more than a few hundred bytes beyond the result text.
    if (answer.size() > 4096) __builtin_trap();
    f.reset();
    return 0;
}
