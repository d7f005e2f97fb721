# ctray_discover_tests(<target> [PROPERTIES <name> <value>...] [any other gtest_discover_tests option...])
#
# Registers the cases of a GoogleTest program with CTest, as gtest_discover_tests does, the one way
# every test program here is registered. Each case is named after the folder under tests/ that
# holds the program: `<folder>.<Suite>.<Case>` (`http.ServerTest.ManyClientsAtOnceAreAllAnswered`);
# the tests that are not GoogleTest programs follow the same rule by hand (`e2e.hook_setup.build`).
#
# A program registered while CTRAY_TESTS_UNDER_TSAN is set (tests/CMakeLists.txt sets it around the
# folders of the server rooms) has every case labelled `concurrency`, and belongs to the target
# `concurrency_tests`: `make test-tsan` builds that target and runs `ctest -L concurrency` under
# ThreadSanitizer, so a new case there runs in threads' company without being named anywhere.
include_guard(GLOBAL)

if(NOT TARGET concurrency_tests)
  add_custom_target(concurrency_tests)
endif()

# The first folder under tests/ of the folder being read: "http" for tests/http/.
function(ctray_test_folder_name out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${relative}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(ctray_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  ctray_test_folder_name(folder)
  set(labels)
  if(CTRAY_TESTS_UNDER_TSAN)
    add_dependencies(concurrency_tests ${target})
    set(labels LABELS concurrency)
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${folder}." ${arg_UNPARSED_ARGUMENTS}
                       PROPERTIES ${arg_PROPERTIES} ${labels})
endfunction()
