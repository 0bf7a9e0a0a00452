# Helpers shared by every folder's CMakeLists.txt.

# talvo_library(<name> [DEPS targets...] [SUBDIRS folders...])
# A static library of every .cpp in the calling folder (and in the listed subfolders). Headers
# are included as "folder/sub/header.h". A library sees only its own folder and the folders of
# the libraries it links: each one publishes a directory in the build tree that holds a single
# link to its own source folder.
function(talvo_library name)
  cmake_parse_arguments(A "" "" "DEPS;SUBDIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${A_SUBDIRS})
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${sub_srcs})
  endforeach()
  add_library(${name} STATIC ${srcs})
  if(TALVO_UNITY_LIBS)
    # A program declares the hooks of the sources it links (base/program_hooks.h): a source that
    # declares one stays out of the groups, so that no program links it for a neighbour's sake.
    foreach(src ${srcs})
      file(STRINGS ${src} declares REGEX "ProgramHook [A-Za-z_0-9]+\\(" LIMIT_COUNT 1)
      if(declares)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    talvo_compile_in_groups(${name} 8)
  endif()
  talvo_publish_folder(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY TALVO_LIBS ${name})
endfunction()

# Compiles <target>'s sources in groups of <size> (one compiler run each): the headers they share
# are read once per group. Names private to a source must then differ within the target. A group
# names its sources by paths relative to itself, so that a clone in another folder gives the same
# group text and the compiler cache serves it (CMake's own grouping writes absolute paths).
function(talvo_compile_in_groups target size)
  get_target_property(sources ${target} SOURCES)
  set(grouped)
  foreach(src ${sources})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(alone ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(path MATCHES "\\.cpp$" AND NOT alone)
      list(APPEND grouped ${path})
    endif()
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/groups)
  set(groups)
  set(text "")
  set(count 0)
  list(LENGTH grouped left)
  foreach(path ${grouped})
    file(RELATIVE_PATH rel ${dir} ${path})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL size OR left EQUAL 0)
      list(LENGTH groups number)
      set(group ${dir}/group_${number}.cpp)
      # Written only when it changed: a new time stamp would compile the group again.
      set(old "")
      if(EXISTS ${group})
        file(READ ${group} old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${group} "${text}")
      endif()
      list(APPEND groups ${group})
      set(text "")
      set(count 0)
    endif()
  endforeach()
  # The grouped sources leave the target, which compiles them through their groups; another
  # target may still compile one of them on its own.
  set(kept)
  foreach(src ${sources})
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path IN_LIST grouped)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${groups})
  # A type private to its source is, in a group, private to a "header" for g++.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Gives <target> (and everything linking it) the include root "<folder relative to src>/...".
function(talvo_publish_folder target folder)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${rel})
    file(CREATE_LINK ${folder} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# talvo_test(<name> [DEPS targets...] [LABELS labels...] [SOURCES files...])
# One GoogleTest program of every .cpp in the calling folder (or of the SOURCES named). Tests on a real X display carry the
# label "xvfb" (such a program has a folder of its own, named xvfb).
function(talvo_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "DEPS;LABELS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${srcs})
  if(TALVO_UNITY_TESTS)
    # A test source is small beside the GoogleTest and Qt headers it reads: larger groups.
    talvo_compile_in_groups(${name} 16)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gmock)
  # No tree path on the command line: the tests ask tree::Source()/Binary() at run time, and
  # the compiler cache serves a clone in another folder.
  # Labelled with the program's name, so that a run can pick whole programs (ctest -L). A
  # TIMEOUT replaces ctest's default limit for programs whose tests run low-priority children.
  set(timeout)
  if(A_TIMEOUT)
    set(timeout TIMEOUT ${A_TIMEOUT})
  endif()
  # Value-parameterized tests are named by their given names alone: gtest's printout of a
  # parameter holds addresses, which would make the names differ from run to run, and ctest keeps
  # each test's cost under its name (the longest tests first needs them the same).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name} ${timeout})
  # Further labels go to the folder's tests (discovered tests take only one label).
  if(A_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${A_LABELS})
  endif()
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(talvo_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
