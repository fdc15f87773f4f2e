# mplayer.ini's lines and the browser lines from arbitrary bytes, in memory.
vk_fuzzer(servers_mplayer_ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/servers_mplayer_ini_fuzz.cpp LIBS vkservers)
