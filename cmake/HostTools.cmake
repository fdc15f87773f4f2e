# A cross build runs the tools of a native build of the same sources: vkencipher makes the
# enciphered names during the build, and the tests start the Linux peers (the secure-server
# simulator, the meta-server stub) against the Windows programs.
set(VK_HOST_BIN_DIR "" CACHE PATH "bin folder of a native build of this tree (scripts/build-windows.sh passes build/bin)")
foreach(_vk_tool vkencipher vksecsim vkmetastub)
  if(NOT EXISTS "${VK_HOST_BIN_DIR}/${_vk_tool}")
    message(FATAL_ERROR "${_vk_tool} not found in VK_HOST_BIN_DIR (${VK_HOST_BIN_DIR}): build the native tools first (scripts/build-windows.sh does)")
  endif()
  add_executable(${_vk_tool} IMPORTED GLOBAL)
  set_target_properties(${_vk_tool} PROPERTIES IMPORTED_LOCATION "${VK_HOST_BIN_DIR}/${_vk_tool}")
endforeach()
