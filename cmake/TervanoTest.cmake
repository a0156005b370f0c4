# tervano_add_test(NAME SOURCES a.cpp [b.cpp] LIBS lib... [WIDGETS])
# One executable per unit; widget tests run on the offscreen platform.
#
# Built for Windows, the tests run under Wine (see scripts/windows/wine-run.sh) on the
# Windows platform plugin, the one the program uses there, on the script's own headless
# display; the folders the tests are told about are named as Wine sees them (Z: is /).
if(WIN32)
  set(tervano_test_support_system windows)
else()
  set(tervano_test_support_system posix)
endif()
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(tervano_test_root "Z:")
else()
  set(tervano_test_root "")
endif()

function(tervano_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  # Helpers shared by several test folders: "support/testfiles.h"; those that differ between
  # systems: "system/asnobody.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/tests/support/${tervano_test_support_system})
  target_compile_definitions(${name} PRIVATE
    TERVANO_SOURCE_DIR="${tervano_test_root}${PROJECT_SOURCE_DIR}"
    TERVANO_SHARED_FIXTURES="${tervano_test_root}${PROJECT_SOURCE_DIR}/../shared/fixtures"
    TERVANO_BIN_DIR="${tervano_test_root}${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "LC_ALL=C.UTF-8")
  if(T_WIDGETS)
    if(NOT WIN32)
      list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS widgets)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# Wine's prefix, display and server are prepared once before the tests and stopped after them.
function(tervano_add_wine_fixture)
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR))
    return()
  endif()
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 script)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 1 state)
  add_test(NAME wine-start COMMAND bash ${script} --start ${state})
  add_test(NAME wine-stop COMMAND bash ${script} --stop ${state})
  set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
