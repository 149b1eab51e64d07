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
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vellora_test_support vellora_test_main GTest::gmock vellora_warnings)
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

# vellora_add_display_test(NAME target SOURCES ... LIBS ... SCREEN WxHxD
#                          [ES2] [DEPENDS target...] [ENVIRONMENT VAR=value...])
#
# A GoogleTest executable that needs a display server. It runs in an Xvfb of
# its own (screen SCREEN) with a session bus of its own (no other running
# Vellora to hand a photograph to), once with GDK's default GLX and once with
# EGL (what tablets and phones use); with ES2 also in a strict ES 2.0 context.
# Parallel `xvfb-run -a` can pick the same display number, so they run one at
# a time. Any GTK or GLib critical logged while they run fails them.
find_program(VELLORA_XVFB_RUN xvfb-run REQUIRED)
find_program(VELLORA_DBUS_RUN_SESSION dbus-run-session REQUIRED)
function(vellora_add_display_test)
  cmake_parse_arguments(T "ES2" "NAME;SCREEN" "SOURCES;LIBS;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vellora_display_test_support vellora_display_test_main vellora_warnings)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  # -noreset: the server must not reset when its last client leaves (a test
  # that quits the application and starts it again would find no display
  # while the server regenerates).
  set(command ${VELLORA_XVFB_RUN} -a -s "-screen 0 ${T_SCREEN} -noreset" ${VELLORA_DBUS_RUN_SESSION} -- $<TARGET_FILE:${T_NAME}>)
  set(environment
    "VELLORA_TEST_RESOURCES=${PROJECT_SOURCE_DIR}/apps/Vellora/resources"
    "GTK_A11Y=test" "NO_AT_BRIDGE=1" "GSETTINGS_BACKEND=memory" ${T_ENVIRONMENT})
  set(variants default egl)
  if(T_ES2)
    list(APPEND variants es2)
  endif()
  foreach(variant ${variants})
    set(test ${T_NAME})
    set(env ${environment})
    set(labels "${T_NAME};display")
    if(variant STREQUAL "egl")
      set(test ${T_NAME}.egl)
      list(APPEND env "GDK_DEBUG=gl-egl")
    elseif(variant STREQUAL "es2")
      set(test ${T_NAME}.es2)
      list(APPEND env "GDK_DEBUG=gl-egl" "MESA_GLES_VERSION_OVERRIDE=2.0")
      list(APPEND labels "es2")
    endif()
    add_test(NAME ${test} COMMAND ${command})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}"
      RESOURCE_LOCK vellora_display TIMEOUT 300)
  endforeach()
endfunction()
