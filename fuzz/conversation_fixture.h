#pragma once
// One conversation for the whole fuzzing run, over the tests' doubles of its ports, with the
// virtual clock. Its game folder does not exist: the handlers still cut and check every request,
// and every file they would read or write is simply not there, so no input touches the disk.
// reset(), at the end of each input, puts back what the input changed and frees what it
// allocated: memory an input leaves behind makes libFuzzer search for leaks after it, which
// costs more than the input itself.
#include <string>

#include "tests/core_conv/harness.h"

namespace vk::fuzz {

inline constexpr const char* kNoGameFolder = "/nonexistent-vkfuzz/game/";

struct ConversationFixture {
    ConversationFixture() : h(kNoGameFolder) {}
    void reset() {
        Conversation& c = *h.conv;
        for (int socket : c.connections().sockets()) c.CloseConnection(socket);
        c.conversationSocket = -1;
        c.clockCheck = {};
        c.currentServerAddress.clear();
        c.fileStatus = 0;
        c.downloadAddress.clear();
        // What an input can make grow; the rest is overwritten by the next input anyway.
        h.state.resultList.clear();
        h.state.checks = {};
        h.state.verdict = false;
        h.state.foregroundChecks = true;
        h.sockets = test::FakeSockets{};
        h.connection.calls = {};
        h.dialogs.shown = {};
        h.dialogs.answers = {};
        h.shell.calls = {};
        h.priority.calls = {};
        h.main.Memo1.Clear();
        h.errors.cfgerrors.Clear();
        h.selfTest.Memo.Clear();
        h.serverInfo.servinfo.Clear();
        h.blocked.srvlist.items = {};
    }
    test::Harness h;
};

}  // namespace vk::fuzz
