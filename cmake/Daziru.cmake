# Headers parsed once per target instead of once per file (DAZIRU_PRECOMPILED_HEADERS, off by
# default: see CMakeLists.txt). They are named in angle brackets so the generated header reads the
# same in every checkout. A file still includes what it uses.
set(DAZIRU_PCH_STD <algorithm> <cmath> <filesystem> <functional> <map> <memory> <optional> <string>
  <string_view> <vector>)
set(DAZIRU_PCH_CORE ${DAZIRU_PCH_STD} <QLocale> <QObject> <QString> <QTimer>)
set(DAZIRU_PCH_VIEWS ${DAZIRU_PCH_CORE} <QAbstractButton> <QFontMetricsF> <QHBoxLayout> <QImage>
  <QMouseEvent> <QPainter> <QPointer> <QVBoxLayout> <QVariantAnimation> <QWidget>)

function(daziru_precompile target)
  if(DAZIRU_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # A header restored by ccache into a fresh clone is newer than the time Clang would stamp
      # into the precompiled header, which Clang would then refuse.
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
endfunction()

# One static library per folder: every .cpp below the folder (optionally excluding some
# subfolders) builds into it, and includes are rooted at the repository.
function(daziru_library name)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;LINK;PRIVATE_LINK" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  daziru_precompile(${name} ${DAZIRU_PCH_STD})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/DaziruSuites.cmake)

# One GoogleTest program per library: every .cpp in tests/<folder>. CTest runs it once per suite.
function(daziru_test name)
  cmake_parse_arguments(ARG "" "DIR" "LINK;ENV;SUITE_TIMEOUTS;SUITE_ENV;SPLIT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(DAZIRU_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${DAZIRU_TEST_UNITY_BATCH_SIZE})
  endif()
  if(DAZIRU_SANITIZE OR DAZIRU_TSAN)
    # The sanitizers still check every access, and the code under test keeps its optimisation;
    # optimising the test bodies themselves cost the sanitizer builds two to three times the time.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(DAZIRU_SANITIZE)
    # The undefined-behaviour checks guard the code under test, which keeps them; on the test
    # bodies (assertion macros, fixtures) they cost about a sixth of the programs' compile time.
    # The address checks stay: a test reading through a reference its model let go is a fault.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} DaziruTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  daziru_precompile(${name} ${DAZIRU_PCH_STD} <gtest/gtest.h> <gmock/gmock.h>)
  set(exclude)
  if(DAZIRU_TSAN AND DAZIRU_TSAN_SKIP)
    set(exclude EXCLUDE "${DAZIRU_TSAN_SKIP}")
  endif()
  daziru_test_suites(${name} ENV ${ARG_ENV} ${exclude} SUITE_TIMEOUTS ${ARG_SUITE_TIMEOUTS}
    SUITE_ENV ${ARG_SUITE_ENV} SPLIT ${ARG_SPLIT})
endfunction()
