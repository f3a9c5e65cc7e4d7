# brivane_layer(<target> [SHARED] [OUTPUT_NAME name] [PUBLIC deps...] [PRIVATE deps...])
# One library per folder; its sources are every .cpp/.c in the folder (not below),
# and the folder itself is the public include directory. The repository root is on
# the include path too, so headers of other layers are named by their folder:
#   #include "libs/core/greferenced.h"
function(brivane_layer target)
  cmake_parse_arguments(L "SHARED" "OUTPUT_NAME" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # An empty layer still builds, so a folder can exist before its first source.
  set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_layer.cpp)
  if(NOT EXISTS ${_stub})
    file(WRITE ${_stub} "// layer ${target}\n")
  endif()
  list(APPEND _src ${_stub})
  if(L_SHARED)
    add_library(${target} SHARED ${_src})
  else()
    add_library(${target} STATIC ${_src})
  endif()
  target_include_directories(${target} PUBLIC
    ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  if(L_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# brivane_test(<name> [RUN_SERIAL] deps...): one GoogleTest executable from every
# .cpp in the current test folder; its cases are listed when ctest runs (so GL
# cases are listed under the same xvfb-run as they run). RUN_SERIAL keeps other
# tests off the shared X screen while these run (they read the screen back).
function(brivane_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "" "" ${ARGN})
  set(_serial FALSE)
  if(T_RUN_SERIAL)
    set(_serial TRUE)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${T_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    BRIVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    BRIVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRIVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "BRIVANE_ANNOUNCE_ADDRESS=127.0.0.1;QT_QPA_PLATFORM=xcb"
               TIMEOUT 300 RUN_SERIAL ${_serial})
endfunction()
