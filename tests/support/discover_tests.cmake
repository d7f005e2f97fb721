# ctray_discover_tests(<target> [CONCURRENCY <pattern>...] [PROPERTIES <name> <value>...]
#                      [any other gtest_discover_tests option...])
#
# Registers the cases of a GoogleTest program with CTest, as gtest_discover_tests does. The cases
# that CONCURRENCY names (GoogleTest filter patterns; `*` for all of them) are those in which
# threads meet: they get the label `concurrency` as well, and `make test-tsan` runs exactly those
# under ThreadSanitizer (`ctest -L concurrency`), after building the target `concurrency_tests`,
# which holds every program that has such cases.
include_guard(GLOBAL)

if(NOT TARGET concurrency_tests)
  add_custom_target(concurrency_tests)
endif()

function(ctray_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "CONCURRENCY;PROPERTIES")
  if(NOT arg_CONCURRENCY)
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} PROPERTIES ${arg_PROPERTIES})
    return()
  endif()
  add_dependencies(concurrency_tests ${target})
  list(JOIN arg_CONCURRENCY ":" concurrency)
  gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "${concurrency}"
                       PROPERTIES ${arg_PROPERTIES} LABELS concurrency)
  if(NOT concurrency STREQUAL "*")
    gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS} TEST_FILTER "-${concurrency}"
                         PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
