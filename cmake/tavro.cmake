# Each package is one static library named tavro_<name>, built from every .cpp in
# its folder. DEPS names other packages of ours (without the prefix); LIBS names
# outside libraries (imported targets).
function(tavro_package)
  cmake_parse_arguments(P "" "NAME" "DEPS;LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM P_DEPS PREPEND tavro_)
  if(_srcs)
    add_library(tavro_${P_NAME} STATIC ${_srcs})
    target_include_directories(tavro_${P_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tavro_${P_NAME} PUBLIC ${P_DEPS} ${P_LIBS})
  else()  # headers only, so far
    add_library(tavro_${P_NAME} INTERFACE)
    target_include_directories(tavro_${P_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tavro_${P_NAME} INTERFACE ${P_DEPS} ${P_LIBS})
  endif()
endfunction()

# Test files parse the same large headers (GoogleTest, Qt); compiled a few to a
# unit they build in about half the time. Helpers in one folder's files must
# then not share a name.
function(tavro_test_batches TARGET)
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# One GoogleTest executable per test folder, from every .cpp in it. E2E marks a
# test that runs the built program; ENVIRONMENT holds VAR=VALUE pairs its
# tests run with.
function(tavro_test)
  cmake_parse_arguments(T "E2E" "NAME" "DEPS;LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()  # a test folder still being written
  endif()
  add_executable(test_${T_NAME} ${_srcs})
  tavro_test_batches(test_${T_NAME})
  list(TRANSFORM T_DEPS PREPEND tavro_)
  target_link_libraries(test_${T_NAME} PRIVATE ${T_DEPS} ${T_LIBS} tavro_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main)
  # End-to-end tests run the built program (its path: tavro::test::TavroBinary()).
  if(T_E2E)
    add_dependencies(test_${T_NAME} tavro tavro-nativa)
  endif()
  gtest_discover_tests(test_${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(tavro_add_subdirs)
  file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(c IN LISTS _children)
    if(IS_DIRECTORY ${c} AND EXISTS ${c}/CMakeLists.txt)
      add_subdirectory(${c})
    endif()
  endforeach()
endfunction()

# A program run at build time to make sources. It runs on the build machine
# only, so it is built without sanitizers or a fuzzing engine's coverage.
function(tavro_build_tool NAME)
  add_executable(${NAME} ${ARGN})
  target_compile_options(${NAME} PRIVATE -fno-sanitize=all)
  target_link_options(${NAME} PRIVATE -fno-sanitize=all)
  if(TAVRO_FUZZ_ENGINE STREQUAL "afl")
    target_compile_options(${NAME} PRIVATE -fno-sanitize-coverage=trace-pc,trace-cmp)
  endif()
endfunction()
