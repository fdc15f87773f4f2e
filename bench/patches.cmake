# Patch switcher: Turn ON of a 1 GiB patch against cp of the same files, Turn OFF, and the
# window's longest answer delay during both.
vk_bench(patches_switch_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/patches_switch_bench.cpp LIBS vkpatches)
