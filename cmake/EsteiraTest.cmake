# esteira_add_test(<name> LABEL <subsystem> [DATABASE] SOURCES ... LIBS ...)
#
# Builds one GoogleTest program and registers it with CTest under the subsystem's label.
# DATABASE registers it twice, once per engine: "<name>.sqlite" and "<name>.postgres" (label pg);
# the program learns its engine from ESTEIRA_TEST_ENGINE. The PostgreSQL run needs the server
# that scripts/test starts (ESTEIRA_TEST_PG names it).
function(esteira_add_test name)
  cmake_parse_arguments(T "DATABASE" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(env "QT_QPA_PLATFORM=offscreen")
  if(T_DATABASE)
    add_test(NAME ${name}.sqlite COMMAND ${name})
    set_tests_properties(${name}.sqlite PROPERTIES LABELS "${T_LABEL}"
      ENVIRONMENT "${env};ESTEIRA_TEST_ENGINE=sqlite")
    add_test(NAME ${name}.postgres COMMAND ${name})
    set_tests_properties(${name}.postgres PROPERTIES LABELS "${T_LABEL};pg"
      ENVIRONMENT "${env};ESTEIRA_TEST_ENGINE=postgres")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}")
  endif()
endfunction()
