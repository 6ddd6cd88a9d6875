# The layer check (cmake/CheckLayers.cmake over the rules of
# cmake/LayerRules.cmake) runs before anything is compiled, and again
# whenever a source file of a checked folder or a rule changes. The lowest
# library depends on it, so that no build of anything, not even of a single
# target, gets past a forbidden include.
set(NOVU_LAYER_FOLDERS "")
macro(novu_layer folder)
  list(APPEND NOVU_LAYER_FOLDERS ${folder})
endmacro()
include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
list(REMOVE_DUPLICATES NOVU_LAYER_FOLDERS)

set(novu_layer_sources "")
foreach(folder IN LISTS NOVU_LAYER_FOLDERS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/${folder}/*.hpp ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND novu_layer_sources ${found})
endforeach()

set(novu_layer_stamp ${CMAKE_BINARY_DIR}/layer-check.stamp)
add_custom_command(OUTPUT ${novu_layer_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P
          ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${novu_layer_stamp}
  DEPENDS ${novu_layer_sources} ${CMAKE_SOURCE_DIR}/cmake/LayerRules.cmake
          ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking what each layer includes")
add_custom_target(novu_layer_check DEPENDS ${novu_layer_stamp})
