# The backup store's manifest and journal readers from arbitrary bytes, in memory.
vk_fuzzer(patches_backup_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/patches_backup_store_fuzz.cpp LIBS vkpatches)
