# Add each named folder that has a CMakeLists.txt, so subsystems can land one by one.
function(vk_add_subdirs_if_present)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Add every child folder of the current one that has a CMakeLists.txt.
function(vk_add_all_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Include every *.cmake fragment of the current folder (one per subsystem).
macro(vk_include_fragments)
  file(GLOB _vk_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _vk_fragments)
  foreach(_vk_fragment ${_vk_fragments})
    include(${_vk_fragment})
  endforeach()
endmacro()

# vk_test(NAME SOURCES... LIBS lib...) : a GoogleTest executable registered with CTest.
function(vk_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE VK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VK_BINARY_DIR="${PROJECT_BINARY_DIR}"
    VK_EXE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
  vk_register_tests(${name})
endfunction()

# Registers a GoogleTest executable with CTest: each test on its own, or under Wine (where
# listing the tests of every executable is slow) one entry for the whole executable, run
# through the cross-compiling emulator. Extra arguments go to gtest_discover_tests.
function(vk_register_tests name)
  cmake_parse_arguments(R "" "TEST_PREFIX" "PROPERTIES" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${R_TEST_PREFIX}${name} COMMAND ${name})
    set_tests_properties(${R_TEST_PREFIX}${name} PROPERTIES TIMEOUT 600 ${R_PROPERTIES})
  else()
    set(_prefix)
    if(R_TEST_PREFIX)
      set(_prefix TEST_PREFIX ${R_TEST_PREFIX})
    endif()
    gtest_discover_tests(${name} ${_prefix} DISCOVERY_TIMEOUT 60 ${R_UNPARSED_ARGUMENTS} PROPERTIES TIMEOUT 300 ${R_PROPERTIES})
  endif()
endfunction()

# vk_fuzzer(NAME SOURCES... LIBS lib...) : a libFuzzer target; its seeds live in fuzz/corpus/NAME.
function(vk_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VK_FUZZERS ${name})
endfunction()

# vk_bench(NAME SOURCES... LIBS lib...) : a benchmark executable in build/bench.
function(vk_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Sources that differ between the systems sit beside the shared ones as NAME_posix.cpp and
# NAME_win.cpp; vk_system_sources(VAR files...) keeps the shared files and this system's own.
function(vk_system_sources var)
  set(kept)
  foreach(f ${ARGN})
    if(WIN32 AND f MATCHES "_posix\\.cpp$")
      continue()
    elseif(NOT WIN32 AND f MATCHES "_win\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# vk_version_resource(TARGET [DESCRIPTION text]) : on Windows, a version resource (made with
# windres) whose FileVersion is the project version, as the program's own version check and
# Explorer read it. Nothing elsewhere.
function(vk_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(V "" "DESCRIPTION" "" ${ARGN})
  set(VK_RC_NAME ${target})
  set(VK_RC_DESCRIPTION "${V_DESCRIPTION}")
  if(NOT VK_RC_DESCRIPTION)
    set(VK_RC_DESCRIPTION ${target})
  endif()
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
