# vellora_add_test(NAME target SOURCES ... LIBS ... [GL])
#
# Builds one GoogleTest executable and registers its tests with CTest.
# GL tests run twice: in the default context (Mesa answers an ES 2 request
# with ES 3.2) and in a strict ES 2.0 context, so nothing ES 3-only slips in.
#
# Properties are given one value each: gtest_discover_tests flattens lists,
# which would silently drop an environment entry.
function(vellora_add_test)
  cmake_parse_arguments(T "GL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vellora_test_support GTest::gtest_main GTest::gmock vellora_warnings)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_NAME}")
  if(T_GL)
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      TEST_SUFFIX ".ES2"
      PROPERTIES ENVIRONMENT "MESA_GLES_VERSION_OVERRIDE=2.0" LABELS "es2")
  endif()
endfunction()
