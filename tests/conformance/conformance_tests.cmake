# End-to-end cases: each file in cases/ is one ctest that runs kestrin-host of this tree (with the
# plug-in beside it) through kestrin-host-check and compares its JSON lines and exit statuses.
add_executable(kestrin-host-check ${CMAKE_CURRENT_LIST_DIR}/check.cpp)
target_compile_options(kestrin-host-check PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(kestrin-host-check PRIVATE nlohmann_json::nlohmann_json)

file(GLOB conformance_cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.json)
foreach(case ${conformance_cases})
  get_filename_component(name ${case} NAME_WE)
  add_test(NAME conformance.${name}
    COMMAND kestrin-host-check
      --host $<TARGET_FILE:kestrin-host>
      --generation ${KESTRIN_GENERATION}
      --source ${CMAKE_SOURCE_DIR}
      --tree ${CMAKE_BINARY_DIR}
      ${case})
endforeach()

# A plug-in with a deliberate reference-count defect, beside the real one, for the case that shows
# how kestrin-host reports an audit fault.
add_library(kestrin_faulty SHARED ${CMAKE_CURRENT_LIST_DIR}/faulty_plugin.cpp)
target_include_directories(kestrin_faulty PRIVATE ${KESTRIN_HOST_INCLUDE_DIRS})
target_compile_options(kestrin_faulty PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(kestrin_faulty PRIVATE velbrook dunmere)
set_target_properties(kestrin_faulty PROPERTIES CXX_VISIBILITY_PRESET hidden)

# kestrin-host's reading of inputs and writing of outputs, on their own.
kestrin_add_test(conformance_files_test ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp)
target_link_libraries(conformance_files_test PRIVATE kestrin_program)
