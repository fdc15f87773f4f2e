# GoogleTest for the Windows build: Debian's sources, built by the cross compiler, under the
# names find_package(GTest) gives on Linux.
set(VK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(_vk_lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_vk_lib})
    add_library(GTest::${_vk_lib} ALIAS ${_vk_lib})
  endif()
  target_compile_options(${_vk_lib} PRIVATE -Wno-error)
endforeach()
