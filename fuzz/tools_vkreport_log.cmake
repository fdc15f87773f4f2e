# vkreport's reader of VKST event logs, and the pages it makes, from arbitrary bytes in memory.
if(TARGET vkreport_lib)
  vk_fuzzer(tools_vkreport_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tools_vkreport_log_fuzz.cpp LIBS vkreport_lib)
endif()
