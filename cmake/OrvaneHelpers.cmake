# Shared build settings and helpers for every target of the project.

add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(ORVANE_WERROR)
  target_compile_options(orvane_warnings INTERFACE -Werror)
endif()
target_compile_definitions(orvane_warnings INTERFACE
  QT_NO_FOREACH
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DEPRECATED_WARNINGS)

if(ORVANE_SANITIZE)
  string(REPLACE ";" "," _san "${ORVANE_SANITIZE}")
  # Line tables are all a sanitizer report needs; compressed (as in every
  # tree), they keep the trees of 150 statically linked test programs to a
  # few gigabytes.
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -g1 -gz)
  add_link_options(-fsanitize=${_san} -gz)
  if(_san MATCHES "address" AND NOT ORVANE_BUILD_FUZZ)
    # Each test program links the whole player. Unoptimised and
    # position-independent, the sanitizers' data on every check and its
    # relocations made 200 MB programs and a 12 GB tree, more than some
    # build machines have free: -O1 (as the sanitizer's own documentation
    # advises) and test programs at fixed addresses (orvane_add_test) keep
    # each to about a third of that. (The fuzz tree keeps every branch of
    # the code as written for the fuzzers to reach.)
    add_compile_options(-O1)
    set(ORVANE_FIXED_TEST_PROGRAMS ON)
  endif()
  if(_san MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
else()
  add_compile_options(-gz)
  add_link_options(-gz)
  # Every tree without a sanitizer is hardened as Debian builds its packages:
  # a guard on every frame with a local array or an address taken, checked
  # string and memory calls where the sizes are known (only with the
  # optimiser, which finds them), and relocations made read-only before the
  # program runs. A write past a frame then ends the program in that frame.
  # Executables are position-independent (-pie with
  # CMAKE_POSITION_INDEPENDENT_CODE, see check_pie_supported below).
  add_compile_options(-fstack-protector-strong)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>"
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro,-z,now)
endif()
include(CheckPIESupported)
check_pie_supported()

# The fuzz build instruments every target, libraries included, so that
# libFuzzer sees the edges of the code under test and not only the harness's.
if(ORVANE_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# orvane_add_test(NAME name SOURCES a.cpp ... LIBS lib ... LABELS runtime [slow] [xvfb]
#                 [ENV VAR=value ...] [TIMEOUT seconds] [SHARDS n])
# SHARDS n runs the program as n tests name_0 .. name_<n-1>, each with a
# GoogleTest shard of the cases, so that a long program does not hold the
# end of a parallel run. The time-out (default 300 s) also ranks the tests:
# ctest starts the ones with the longest first.
# Widget tests get QT_QPA_PLATFORM=offscreen unless they carry the xvfb label
# (those get QT_XCB_GL_INTEGRATION=none).
function(orvane_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(ORVANE_TEST_LABELS)
    set(_keep FALSE)
    foreach(l IN LISTS T_LABELS)
      if(l MATCHES "^(${ORVANE_TEST_LABELS})$")
        set(_keep TRUE)
      endif()
    endforeach()
    if(NOT _keep)
      return()
    endif()
  endif()
  foreach(l IN LISTS T_LABELS)
    if(ORVANE_SKIP_TEST_LABELS AND l MATCHES "^(${ORVANE_SKIP_TEST_LABELS})$")
      return()
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main orvane_warnings)
  if(ORVANE_FIXED_TEST_PROGRAMS)
    set_target_properties(${T_NAME} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_link_options(${T_NAME} PRIVATE -no-pie)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  math(EXPR _cost "${T_TIMEOUT} / ${T_SHARDS}")
  # The time-out only stops a hung program. A sanitized build runs the same
  # cases several times slower, and slower still on a loaded machine, so its
  # programs get four times as long before they count as hung.
  if(ORVANE_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_shard RANGE ${_last})
    set(_test ${T_NAME})
    set(_shard_env "")
    if(T_SHARDS GREATER 1)
      set(_test ${T_NAME}_${_shard})
      set(_shard_env "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${_shard}")
    endif()
    if("xvfb" IN_LIST T_LABELS)
      # Each display test gets an X server of its own, so that they can run
      # side by side (ctest -j) without seeing each other's windows.
      add_test(NAME ${_test} COMMAND ${PROJECT_SOURCE_DIR}/scripts/own-display.sh $<TARGET_FILE:${T_NAME}>)
    else()
      add_test(NAME ${_test} COMMAND ${T_NAME})
    endif()
    # Each test gets a scratch folder of its own: programs running side by
    # side must not clear or rewrite each other's files.
    set(_tmp "${CMAKE_BINARY_DIR}/test-tmp/${_test}")
    file(MAKE_DIRECTORY "${_tmp}")
    set(_env "ORVANE_TEST_TMP=${_tmp}" "ORVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts" ${_shard_env}
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/sanitizer/lsan.supp:print_suppressions=0"
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
    if(NOT "xvfb" IN_LIST T_LABELS)
      list(APPEND _env "QT_QPA_PLATFORM=offscreen")
    else()
      # On a display of its own: no session bus to autolaunch and no GLX driver to load
      # (both leave allocations behind that the leak checker reports); a test
      # that needs either sets it again in its ENV.
      list(APPEND _env "DBUS_SESSION_BUS_ADDRESS=disabled:" "QT_XCB_GL_INTEGRATION=none")
    endif()
    list(APPEND _env ${T_ENV})
    set_tests_properties(${_test} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${_env}"
      TIMEOUT ${T_TIMEOUT} COST ${_cost})
  endforeach()
  add_dependencies(orvane_tests ${T_NAME})
endfunction()

# orvane_install_program(target ...): programs `cmake --install` puts in bin/.
function(orvane_install_program)
  set_property(GLOBAL APPEND PROPERTY ORVANE_INSTALL_PROGRAMS ${ARGN})
endfunction()

# orvane_add_bench(NAME name SOURCES ... LIBS ...)
function(orvane_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark orvane_warnings)
endfunction()

# orvane_add_fuzzer(NAME name SOURCES ... LIBS ...): libFuzzer target, clang only.
# Its seeds live in fuzz/corpus/<name>/ and its dictionary in fuzz/<name>.dict
# beside the CMakeLists.txt that adds it (both optional).
function(orvane_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVANE_BUILD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} orvane_warnings)
  set_property(TARGET ${F_NAME} PROPERTY ORVANE_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZERS ${F_NAME})
  add_dependencies(orvane_fuzzers ${F_NAME})
endfunction()

# Adds every folder below tests/ that holds a CMakeLists.txt, depth first.
function(orvane_add_test_dirs root)
  file(GLOB_RECURSE _lists RELATIVE ${root} ${root}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(f IN LISTS _lists)
    get_filename_component(d ${f} DIRECTORY)
    # Only add folders whose parent does not add them itself.
    get_filename_component(parent ${d} DIRECTORY)
    if(parent STREQUAL "" OR NOT EXISTS ${root}/${parent}/CMakeLists.txt)
      add_subdirectory(${root}/${d} ${CMAKE_BINARY_DIR}/tests/${d})
    endif()
  endforeach()
endfunction()
