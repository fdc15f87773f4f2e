# Client application: a server check through the check thread and its hand-over against the
# same check run inline on the main thread.
vk_bench(app_check_thread_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_check_thread_bench.cpp LIBS vkclientapp)
# The client's memory over 100,000 connect-and-close cycles of strangers, against its size
# after the first 10,000.
vk_bench(app_memory_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_memory_bench.cpp LIBS vkclientapp)
