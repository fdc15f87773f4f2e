#pragma once
// What the window tests of both front ends start the client from: ports that change nothing on
// the machine, the game folder a client needs to reach "Ready to enter Lobby", the patch areas
// the switcher shows, the windows in their order of creation, and the options that tie these
// together. A front end's test adds only its own look-ups and its box answerer.
#include <string>
#include <utility>
#include <vector>

#include "client/app/windowed_client.h"
#include "platform/priority.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "tests/core_checks/game_folder.h"

namespace vk::test {

class QuietPriority final : public ProcessPriority {
public:
    std::string SetPriorityClass(PriorityClass c) override {
        switch (c) {
        case PriorityClass::Idle: return "Chged priority to Idle";
        case PriorityClass::Normal: return "Chged priority to Normal";
        case PriorityClass::High: return "Chged priority to High";
        case PriorityClass::Realtime: return "Chged priority to Realtime";
        }
        return "";
    }
};

class NoShell final : public Shell {
public:
    int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return 42;
    }
};

// The game, the companion program and this client (`client`: the program's file name), with the
// terrain files the start-up checks and the settings that keep the router unasked.
inline GameFolder& ClientGame(GameFolder& game, const std::string& client,
                              const std::string& mplayerIni = "[MetaServers]\r\nServer=meta.example\r\n"
                                                              "[KnownServers]\r\nPort=2947\r\n") {
    game.file("volkarmmp.exe", "MZ game")
        .file("wdnhelp.exe", "MZ companion")
        .file(client, "MZ client")
        .file("mplayer.ini", mplayerIni)
        // The program started by these tests asks no router of the machine's network.
        .file("WDNplyr-settings.txt", "PortMapping=off\r\n");
    for (int i = 0; i < 5; ++i)
        game.file("data\\volkar" + std::to_string(i) + ".ted", "terrain " + std::to_string(i));
    return game;
}

// Patches of every area for the switcher: two FM/DM patches and two others in data\multi, one
// each in data\simpatch and data\3dpatch, beside the game's own files.
inline GameFolder& PatchAreas(GameFolder& game) {
    return game.file("data\\vk.vol", "original vk.vol")
        .file("data\\vkshell.vol", "original vkshell.vol")
        .file("data\\multi\\fmparam3.dat", "original fmparam3")
        .file("data\\multi\\Camel 1917\\fmparam3.dat", "camel flight model")
        .file("data\\multi\\Camel 1917\\readme.txt", "The Camel as flown in 1917")
        .file("data\\multi\\Fokker DVII\\fmparam3.dat", "fokker flight model")
        .file("data\\multi\\Fokker DVII\\wingj1.dat", "fokker wings")
        .file("data\\multi\\Autumn skins\\plane.bmp", "autumn")
        .file("data\\multi\\Clouds\\sky.bmp", "clouds")
        .file("data\\simpatch\\Sounds\\engine.wav", "engine")
        .file("data\\3dpatch\\Glide textures\\tex.bmp", "glide");
}

// The windows in their order of creation, with their captions once the client listens.
inline const std::vector<std::pair<FormId, std::string>>& WindowsInOrder() {
    static const std::vector<std::pair<FormId, std::string>> windows = {
        {FormId::Main, "VK sec Player listening....."},  // the caption Listen gives
        {FormId::About, "About"},
        {FormId::RelConfig, "Relevant config files found by the server"},
        {FormId::LastError, "Last error information"},
        {FormId::MetaBrowser, "Meta Browser"},
        {FormId::ServerInfo, "Server Info"},
        {FormId::BlockedIPs, "Blocked (Bogus?) Servers "},
        {FormId::Hidden, "Hidden list....."},
        {FormId::GetUrl, "get Patch"},
        {FormId::SelfTest, "Self Test "},
        {FormId::PatchSwitcher, "VK3d Patch Switcher for MMP + SP"},
        {FormId::PatchInfo, "Info on patch"},
        {FormId::XpForm, "XP VK3d kickstarter"},
        {FormId::StatusInfo, "Status Information"},
        {FormId::MplayerEdit, "Mplayer edit (manual)"},
    };
    return windows;
}

// The ports of a window test and the client's options over them.
struct ClientPorts {
    FixedProcesses processes;
    NoShell noShell;
    QuietPriority priority;
    NoPortMapper noPortMapper;

    // This client (`client`, named as the system names the running program) and its companion
    // are running.
    void running(const std::string& root, const std::string& client) {
        processes.table = {{1, {root + client}}, {2, {root + "wdnhelp.exe"}}};
    }
    WindowedOptions options(const GameFolder& game, Shell* shell = nullptr) {
        WindowedOptions o;
        o.gameFolder = game.root();
        o.shell = shell ? shell : &noShell;
        o.processes = &processes;
        o.priority = &priority;
        o.portMapper = &noPortMapper;  // no router of the machine's network is asked
        return o;
    }
};

}  // namespace vk::test
