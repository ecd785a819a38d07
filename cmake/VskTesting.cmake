# vsk_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI])
# One GoogleTest executable, registered with CTest test by test. GUI tests run
# on Qt's offscreen platform so that no display is needed. The sample folder
# reaches the tests through tests/support/samples.h: VSK_SAMPLES_DIR in the
# environment of ctest overrides the one configured here.
find_package(GTest REQUIRED)
set(VSK_SAMPLES_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../shared/samples" CACHE PATH "Read-only sample data files")

function(vsk_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT VSK_BUILD_GUI)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE VSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/VskTestFolder.cmake)
