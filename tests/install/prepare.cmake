# cmake -DBUILD=build/later -DPREFIX=DIR -P prepare.cmake
# Installs the tree into an empty PREFIX as a user does, every component at once.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD} into ${PREFIX} failed")
endif()
