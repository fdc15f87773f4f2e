# The headless client's control language from arbitrary lines, against a window in memory.
vk_fuzzer(headless_control_language SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/headless_control_language_fuzz.cpp LIBS vkheadless)
