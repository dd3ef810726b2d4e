# Helpers that keep the per-directory build files short.
#
# brindlemark_library(NAME DIRS dir... [EXCLUDE regex...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#   A static library of every .cpp below the given directories (relative to
#   the source root). Include paths are rooted at the source root, so headers
#   are included as "engine/model/IAsset.h". A directory without sources gives
#   an interface library, so a subsystem can be wired before it has code.
function(brindlemark_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -Wall -Wextra $<$<BOOL:${BRINDLEMARK_WERROR}>:-Werror>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# brindlemark_test(NAME DIRS dir... LIBS ...)
#   One GoogleTest executable of every .cpp below the given test directories,
#   registered with CTest test by test. Nothing is made when there are no sources.
function(brindlemark_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE -Wall -Wextra $<$<BOOL:${BRINDLEMARK_WERROR}>:-Werror>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "BRINDLEMARK_SOURCE_DIR=${PROJECT_SOURCE_DIR};BRINDLEMARK_RESOURCES_DIR=${PROJECT_SOURCE_DIR}/resources;QT_QPA_PLATFORM=offscreen")
endfunction()
