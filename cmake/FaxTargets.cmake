# Helpers shared by every folder's CMakeLists.txt.

# Libraries that the fax_all interface target links, in the order given.
set(FAX_ALL_LIBRARIES "" CACHE INTERNAL "")
function(fax_register_library name)
  set(FAX_ALL_LIBRARIES ${FAX_ALL_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that a new tool or test area needs no edit of its parent.
function(fax_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# fax_add_test(NAME n SOURCES ... [LIBS ...] [LABEL unit|e2e] [THREADS] [PLATFORM_INTERNALS]
#              [PROGRAMS MACRO=target ...] [TIMEOUT seconds] [SLOW Suite.Test=seconds ...])
# One GoogleTest executable registered with ctest, each test case labelled. THREADS also labels
# it "threads": ./build.sh test builds those executables again under ThreadSanitizer and runs them.
# PROGRAMS names the programs the tests run, each as a macro for the sources: the program's path
# in this build, or in the build that FAX_PROGRAMS_BUILD names when the tests run
# (tests/support/program_under_test.h); it labels the tests "programs", which ./build.sh test runs
# again against the release build's programs.
# Every test case has a timeout: TIMEOUT seconds (FAX_TEST_TIMEOUT unless given), and SLOW gives
# the named cases longer ones, so that a hang fails its own test in minutes rather than the whole
# run at CI's limit.
# PLATFORM_INTERNALS tests the platform's own internal functions: the executable links the
# platform's objects statically and nothing else of the system. Under FAX_THREAD_TESTS_ONLY (the
# ThreadSanitizer preset) the other executables are left out of the default build and of ctest,
# so that preset builds whole at the cost of the threaded tests only.
function(fax_add_test)
  cmake_parse_arguments(T "THREADS;PLATFORM_INTERNALS" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;PROGRAMS;SLOW" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${FAX_TEST_TIMEOUT})
  endif()
  if(T_PROGRAMS)
    set(T_LABEL "${T_LABEL};programs")
  endif()
  if(T_THREADS)
    set(T_LABEL "${T_LABEL};threads")
    set_property(GLOBAL APPEND PROPERTY FAX_THREAD_TESTS ${T_NAME})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(FAX_THREAD_TESTS_ONLY AND NOT T_THREADS)
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(T_PLATFORM_INTERNALS)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} platform_internals GTest::gtest GTest::gmock GTest::gtest_main fax_warnings
                          fax_test_build)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} fax_test_support fax_all GTest::gtest GTest::gmock GTest::gtest_main fax_warnings
                          fax_test_build)
  endif()
  foreach(program IN LISTS T_PROGRAMS)
    string(REGEX MATCH "^([A-Z_]+)=(.+)$" matched "${program}")
    if(NOT matched)
      message(FATAL_ERROR "fax_add_test(${T_NAME}): PROGRAMS takes MACRO=target, not ${program}")
    endif()
    target_compile_definitions(${T_NAME} PRIVATE "${CMAKE_MATCH_1}=ProgramUnderTest(\"$<TARGET_FILE:${CMAKE_MATCH_2}>\")")
    add_dependencies(${T_NAME} ${CMAKE_MATCH_2})
  endforeach()
  if(FAX_THREAD_TESTS_ONLY AND NOT T_THREADS)
    return()
  endif()
  # Labels are set by a script that ctest reads after the discovered tests, because a label list
  # passed through gtest_discover_tests loses its separators.
  gtest_discover_tests(${T_NAME} TEST_LIST ${T_NAME}_TESTS DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${T_TIMEOUT})
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  set(slow "")
  foreach(entry IN LISTS T_SLOW)
    string(REGEX MATCH "^(.+)=([0-9]+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "fax_add_test(${T_NAME}): SLOW takes Suite.Test=seconds, not ${entry}")
    endif()
    # ctest ignores properties of a test it does not have: a case renamed or removed stops ctest
    # with this message instead of silently taking the default.
    string(APPEND slow "  list(FIND ${T_NAME}_TESTS \"${CMAKE_MATCH_1}\" at)\n"
      "  if(at LESS 0)\n    message(FATAL_ERROR \"${T_NAME} has no test ${CMAKE_MATCH_1} to give its own timeout\")\n  endif()\n"
      "  set_tests_properties(\"${CMAKE_MATCH_1}\" PROPERTIES TIMEOUT ${CMAKE_MATCH_2})\n")
  endforeach()
  file(WRITE ${label_script}
    "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABEL}\")\n${slow}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# With FAX_LEAN_START (the release preset) a library or program of the engine's processes is
# linked for a short start, which is most of the run of a JBIG coder on a short page or of a job
# without pages:
# - it carries the parts of the C++ runtime it uses, hidden, as each module on Windows carries its
#   own runtime: loading libstdc++.so costs a process about 1,700 symbol relocations, more than the
#   rest of such a run. Nothing of the runtime crosses a module's boundary (the exports are C
#   functions; memory is malloc's); each module unwinds only its own frames. The sanitizer builds
#   keep the shared runtime, whose operator new the sanitizers and the out-of-memory tests replace
#   for the whole process;
# - its run path in the build tree is relative ($ORIGIN), so the loader searches the library
#   folder under one name, not under two;
# - its relative relocations are packed (DT_RELR), a few hundred bytes to read in place of tens of
#   kilobytes.
function(fax_lean_start target)
  if(FAX_LEAN_START)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      -Wl,--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a -Wl,-z,pack-relative-relocs)
    set_target_properties(${target} PROPERTIES BUILD_RPATH_USE_ORIGIN ON)
  endif()
endfunction()
