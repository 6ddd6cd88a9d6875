# novu_refuse_qt(target dir): the target's folder is plain C++ (and POSIX);
# the build stops when any file in it pulls in Qt.
function(novu_refuse_qt target dir)
  add_custom_target(${target}_no_qt
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
    COMMENT "Checking that ${dir} includes no Qt header")
  add_dependencies(${target} ${target}_no_qt)
endfunction()
