# Shared build settings and helpers for the engine's libraries, tests and tools.

set(ILVAR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(ILVAR_WERROR)
  list(APPEND ILVAR_WARNINGS -Werror)
endif()

# Bit-exact float results are compared between code paths: no fused multiply-add contraction.
add_compile_options(-ffp-contract=off)

# Every program and the shared engine link with lld where the compiler takes it: the builds link a
# few hundred programs (the player, the tools, the test programs, the benchmarks), and lld links
# each several times faster than the default linker, with the same options (split debug
# information, compressed debug sections, the sanitizers' runtimes). ILVAR_LLD=OFF, or a compiler
# without it, keeps the default linker.
option(ILVAR_LLD "Link with lld where the compiler accepts it" ON)
if(ILVAR_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ILVAR_HAVE_LLD)
  if(ILVAR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Debug information stays in a .dwo file beside each object, and the linked programs' remaining
# debug sections (the name indexes split debug information keeps) are compressed: the statically
# linked test programs (some two hundred of them, each linking most of the engine) then take a few
# gigabytes instead of over twenty. gdb and perf read both.
# Sanitizer builds keep their line tables in the programs: the sanitizers' own symbolizer reads no
# .dwo files, and their reports name files and lines.
# The address-sanitizer build leaves its programs' debug sections as they are: its leak check at
# every exit symbolizes (to match the suppressions), which would first inflate the whole line
# table of a statically linked player or tool, a large part of each short run. It links few
# programs statically (the tests take the shared engine).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(ILVAR_SANITIZE STREQUAL "")
    add_compile_options(-gsplit-dwarf)
  endif()
  if(NOT ILVAR_SANITIZE STREQUAL "address")
    add_link_options(-Wl,--compress-debug-sections=zlib)
  endif()
endif()

# Sanitizer builds compile at -Og with line tables only (after the build type's -O2 -g, so these
# win): reports keep their functions, files and lines, and the instrumented code compiles in well
# under half the time, which keeps the sanitizer passes of CI short. (-O1 runs the instrumented
# engine about a tenth faster, the player's heaviest scenes included, but takes half as long again
# to compile it: the passes GCC leaves out at -Og, scalar replacement and dead-store elimination
# among them, are much of the work on instrumented code.)
if(NOT ILVAR_SANITIZE STREQUAL "")
  add_compile_options(-Og -g1)
endif()
# The engine, the player and the tools keep the build type's full debug information, for a
# debugger. ILVAR_FULL_DEBUG=OFF gives them line tables only (backtraces, perf and crash reports
# keep their files, lines and functions), which compiles a quarter faster: CI builds so.
option(ILVAR_FULL_DEBUG "Compile the engine, the player and the tools with full debug information" ON)
if(NOT ILVAR_FULL_DEBUG AND ILVAR_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-g1)
endif()
if(ILVAR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Executables are linked at a fixed address. The instrumented data (the sanitizers' records of
  # every global and every checked operation, some fifty megabytes in the player) then needs no
  # relocating at each start, which would write every page of it: most of a short run's start-up.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # The engine's global new/delete replacement is switched off under ASan.
  add_compile_definitions(ILVAR_NO_ALLOCATOR_REPLACEMENT=1 ILVAR_SANITIZER_BUILD=1)
elseif(ILVAR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ILVAR_NO_ALLOCATOR_REPLACEMENT=1 ILVAR_SANITIZER_BUILD=1 ILVAR_TSAN_BUILD=1)
elseif(NOT ILVAR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ILVAR_SANITIZE must be '', 'address' or 'thread'")
endif()

# Fuzz builds: coverage feedback from every library a target links, not only from the target's own
# file (without it the fuzzer cannot tell one input's path through a parser from another's).
if(ILVAR_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Build cost. The test programs (a few hundred) link the engine as one shared library instead of a
# static copy each (ilvar_add_engine_library); the player, the tools and the benchmarks stay
# statically linked. The test sources compile with one precompiled header of GoogleTest and the
# standard library (ilvar_add_test_pch).
# The sanitizer builds link their tests the same way (a global defined both in a test program and
# in the shared engine would be an ODR violation the address sanitizer stops on: the tests link no
# engine library of their own). The thread-sanitizer pass builds only a few suites, but they take
# nearly every library: one shared engine costs less than a static copy in each.
option(ILVAR_SHARED_TESTS "Link the test programs against the engine as one shared library" ON)
option(ILVAR_PCH "Compile the test sources with a shared precompiled header" ON)

# The test programs' own sources compile without optimisation (the engine they test keeps its
# build type's, or the address-sanitizer build's -Og): half their compile time is code generation,
# which buys a test nothing, and the sanitizer checks unoptimised code as well.
set(ILVAR_TEST_COMPILE_OPTIONS ${ILVAR_WARNINGS})
# A test whose definitions the precompiled header cannot serve (a library's -D_REENTRANT, say)
# parses its headers itself: GCC then warns that the header was not used, which is no fault.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND ILVAR_TEST_COMPILE_OPTIONS -Wno-error=invalid-pch)
endif()
# The thread-sanitizer build keeps -Og and no precompiled header for its few suites: at -O0 with
# the header, test_logging's script callback no longer saw the main thread as the main thread.
if(NOT ILVAR_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND ILVAR_TEST_COMPILE_OPTIONS -O0)
endif()
# The address-sanitizer build checks the test sources' memory accesses, and undefined behaviour in
# the engine, the player and the tools only: the undefined-behaviour checks (and their records,
# which the address sanitizer pads as globals of their own) cost a test source at -O0 a third of
# its compile time, and a test's own code is no part of what the pass checks. An engine header's
# inline function compiled into a test source goes unchecked there; the engine's own copy keeps
# its checks.
if(ILVAR_SANITIZE STREQUAL "address")
  list(APPEND ILVAR_TEST_COMPILE_OPTIONS -fno-sanitize=undefined)
endif()
# The test sources keep line tables only (file, line and function in backtraces and sanitizer
# reports; no local variables for a debugger): full debug information costs a fifth of their
# compile time. ILVAR_TEST_FULL_DEBUG=ON gives them the build type's.
option(ILVAR_TEST_FULL_DEBUG "Compile the test sources with full debug information" OFF)
if(NOT ILVAR_TEST_FULL_DEBUG AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND ILVAR_TEST_COMPILE_OPTIONS -g1)
endif()

if(ILVAR_SHARED_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The libraries' objects also go into the shared engine. Calls inside one file still bind (and
  # inline) there: nothing in the engine is meant to be replaced by a program's own definition
  # except the global operator new and delete, which no engine file defines.
  add_compile_options(-fno-semantic-interposition)
endif()

# The engine's libraries compile in batches of neighbouring sources (ilvar_add_library): each
# header the sources of an area share is then parsed, and its templates instantiated, once a batch
# instead of once a source, which makes a library three to five times cheaper to build. File-local
# names must therefore differ between the sources of an area (a clash fails the build); a library
# whose sources cannot follow that sets ILVAR_BATCH_SIZE 1 on its target. Batches of 8 keep the
# rebuild after one edit short. OFF compiles every source on its own.
option(ILVAR_BATCH_SOURCES "Compile the engine's libraries in batches of sources" ON)
set(ILVAR_BATCH_SIZE 8 CACHE STRING "Sources a batch holds at most")

# ilvar_write_batches(<out> <folder> <size> <sources...>)
# <out>: the .cpp sources grouped by <size>, in their order, as generated sources in <folder> that
# include them (a source of its own when its group would hold only it), then the other sources as
# they were. A batch file is written only when its text changes, so that configuring again
# rebuilds nothing.
function(ilvar_write_batches out folder size)
  set(result)
  set(group)
  set(batch 0)
  set(pending ${ARGN})
  list(APPEND pending "")
  foreach(source IN LISTS pending)
    if(NOT source STREQUAL "" AND NOT source MATCHES "\\.cpp$")
      list(APPEND result ${source})
      continue()
    endif()
    if(NOT source STREQUAL "")
      list(APPEND group ${source})
    endif()
    list(LENGTH group count)
    if(count EQUAL 0 OR (count LESS size AND NOT source STREQUAL ""))
      continue()
    endif()
    if(count EQUAL 1)
      list(APPEND result ${group})
    else()
      set(text "// Generated: these sources compile as one.\n")
      foreach(member IN LISTS group)
        # By the path under the project's root (every library's include folder), so that the text
        # is the same in every checkout and the compiler cache serves them all.
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${member})
        if(relative MATCHES "^\\.\\./")
          set(relative ${member})
        endif()
        string(APPEND text "#include \"${relative}\"\n")
      endforeach()
      set(file ${folder}/batch_${batch}.cpp)
      _ilvar_write_if_changed(${file} "${text}")
      list(APPEND result ${file})
      math(EXPR batch "${batch} + 1")
    endif()
    set(group)
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Run at the end of the folder that defines library <name> (its sources' properties are set by
# then): its sources become batches unless it asks for one source at a time. A source with
# properties of its own (definitions, options, include folders) compiles on its own.
function(_ilvar_batch_library name)
  get_target_property(size ${name} ILVAR_BATCH_SIZE)
  if(NOT size)
    set(size ${ILVAR_BATCH_SIZE})
  endif()
  if(size LESS 2)
    return()
  endif()
  get_target_property(sources ${name} SOURCES)
  get_target_property(source_dir ${name} SOURCE_DIR)
  set(batchable)
  set(alone)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    set(own FALSE)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(own)
      list(APPEND alone ${source})
    else()
      list(APPEND batchable ${source})
    endif()
  endforeach()
  ilvar_write_batches(batched ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches ${size} ${batchable})
  set_property(TARGET ${name} PROPERTY SOURCES ${batched} ${alone})
  # The warning about a class that uses a type of the unnamed namespace is meant for headers, which
  # a batch's sources become.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# ilvar_add_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per engine area; includes resolve from the project root ("Runtime/Utilities/File.h").
function(ilvar_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ILVAR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  # Libraries of the tests, benchmarks and fuzz targets are no part of the engine.
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT where MATCHES "^(Tests|bench|fuzz)(/|$)")
    set_property(GLOBAL APPEND PROPERTY ILVAR_ENGINE_LIBRARIES ${name})
    if(ILVAR_BATCH_SOURCES)
      # (A deferred call's arguments are read when it runs: the name goes in as text.)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _ilvar_batch_library [[${name}]])")
    endif()
    if(ILVAR_SHARED_TESTS)
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
  endif()
endfunction()

# ilvar_add_engine_library(): after every engine library, before the tests.
# ilvar_engine: every engine library, each object of each, in one shared library (whole archives:
# the objects that only register themselves from static initialisers, class registrations and
# their like, are kept). The test programs link it in place of the engine's static libraries (see
# ilvar_link_tests_to_engine).
function(ilvar_add_engine_library)
  if(NOT ILVAR_SHARED_TESTS)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY ILVAR_ENGINE_LIBRARIES)
  set(archives)
  foreach(library IN LISTS libraries)
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  _ilvar_write_if_changed(${CMAKE_BINARY_DIR}/ilvar_engine_empty.cpp "// The engine's objects come from its libraries.\n")
  add_library(ilvar_engine SHARED ${CMAKE_BINARY_DIR}/ilvar_engine_empty.cpp)
  add_dependencies(ilvar_engine ${libraries})
  # The archives again, as link targets, for their own dependencies (system and external libraries).
  target_link_libraries(ilvar_engine PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive ${libraries})
  set_target_properties(ilvar_engine PROPERTIES LINK_DEPENDS "${archives}")
endfunction()

# Executables allocate through the engine's memory manager: the global new/delete replacement is
# linked in as an object file (sanitizer builds keep the system allocator and link the sanitizers'
# suppressions instead).
function(ilvar_use_engine_allocator target)
  if(ILVAR_SANITIZE STREQUAL "")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:ilvar_global_new_delete>)
  else()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:ilvar_sanitizer_defaults>)
  endif()
  target_link_libraries(${target} PRIVATE ilvar_allocator)
endfunction()

# ilvar_link_tests_to_engine(<folder>): after the tests of <folder> (and its sub-folders).
# Their programs and libraries link ilvar_engine instead of the engine's static libraries, whose
# usage requirements (include folders, definitions, options, external libraries) they keep: each
# engine library <L> they name becomes <L>_usage, an interface library with <L>'s requirements. A
# test program does not depend on the shared library's file, only on its being built: a change
# inside the engine relinks the engine, not each test program.
function(ilvar_link_tests_to_engine folder)
  if(NOT TARGET ilvar_engine)
    return()
  endif()
  get_property(engine GLOBAL PROPERTY ILVAR_ENGINE_LIBRARIES)
  foreach(library IN LISTS engine)
    if(NOT TARGET ${library}_usage)
      add_library(${library}_usage INTERFACE)
      foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
                       INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES)
        get_target_property(value ${library} ${property})
        if(value)
          set_property(TARGET ${library}_usage PROPERTY ${property} "${value}")
        endif()
      endforeach()
      get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
      if(links)
        _ilvar_engine_usage(links "${links}" "${engine}" TRUE)
        set_property(TARGET ${library}_usage PROPERTY INTERFACE_LINK_LIBRARIES "${links}")
      endif()
    endif()
  endforeach()
  _ilvar_test_targets(targets ${folder})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    set(changed FALSE)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${target} ${property})
      if(links)
        _ilvar_engine_usage(mapped "${links}" "${engine}" FALSE)
        if(NOT mapped STREQUAL links)
          set_property(TARGET ${target} PROPERTY ${property} "${mapped}")
          set(changed TRUE)
        endif()
      endif()
    endforeach()
    if(changed AND type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE ilvar_engine)
      set_target_properties(${target} PROPERTIES LINK_DEPENDS_NO_SHARED ON)
    elseif(changed)
      set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES $<LINK_ONLY:ilvar_engine>)
    endif()
  endforeach()
endfunction()

# <out>: the link items with each engine library <L> as <L>_usage. Link-only engine items (a static
# library's private dependencies) go, as the shared engine holds them; with <all_link_only> every
# link-only item goes (an engine library's private external libraries are the shared engine's own;
# their imported targets are not even known outside the engine library's folder).
function(_ilvar_engine_usage out items engine all_link_only)
  set(result)
  foreach(item IN LISTS items)
    if(item IN_LIST engine)
      list(APPEND result ${item}_usage)
    elseif(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$" AND (all_link_only OR CMAKE_MATCH_1 IN_LIST engine))
    else()
      list(APPEND result "${item}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# <out>: the targets defined in <folder> and its sub-folders.
function(_ilvar_test_targets out folder)
  get_property(result DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    _ilvar_test_targets(more ${sub})
    list(APPEND result ${more})
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# ilvar_add_test_pch(): before the tests. The precompiled header the test sources share: GoogleTest
# and the standard library, which take most of a test file's parsing time. GoogleMock stays out: a
# handful of sources use it and include it themselves, and loading a header is not free (GCC maps
# and relocates all of it in every source: about 2.6 s of processor time a source with GoogleMock
# in it, 1.8 s without, at -g). The test
# programs are compiled with the same options (ILVAR_TEST_COMPILE_OPTIONS; the definitions of a test
# program, which the header does not use, may differ).
# Only where the test sources compile without optimisation: GCC 12 then reports the standard
# library's own false warnings (array bounds in string concatenation, maybe-uninitialized) from a
# precompiled header as if they were the including file's, which -Werror turns into failures.
function(ilvar_add_test_pch)
  if(NOT ILVAR_PCH OR ILVAR_SANITIZE STREQUAL "thread")
    return()
  endif()
  _ilvar_write_if_changed(${CMAKE_BINARY_DIR}/ilvar_test_pch.cpp "// Compiles the tests' precompiled header.\n")
  add_library(ilvar_test_pch OBJECT ${CMAKE_BINARY_DIR}/ilvar_test_pch.cpp)
  target_compile_options(ilvar_test_pch PRIVATE ${ILVAR_TEST_COMPILE_OPTIONS})
  target_link_libraries(ilvar_test_pch PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(ilvar_test_pch PRIVATE <gtest/gtest.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
    <memory> <mutex> <set> <string> <thread> <unordered_map> <utility> <vector>)
endfunction()

# Fewer, larger test programs (see ilvar_add_test and _ilvar_merge_folder_tests). The thread-sanitizer
# pass builds a few suites by their target names: there each test keeps a program of its own.
if(ILVAR_SANITIZE STREQUAL "thread")
  set(ilvar_merge_tests_default OFF)
else()
  set(ilvar_merge_tests_default ON)
endif()
option(ILVAR_MERGE_TESTS "Build the tests of one folder as one program, compiled in batches of sources" ${ilvar_merge_tests_default})
set(ILVAR_TEST_BATCH_SIZE 8 CACHE STRING "Test sources a batch of a folder's test program holds at most")

# Target properties a test's own CMake lines may set after ilvar_add_test (sources, exports...): a
# test whose properties differ from what ilvar_add_test gave it keeps a program of its own. Link
# libraries, dependencies on other targets and definitions go into the folder program; tests of
# other compile options (or other usage requirements of their libraries) share programs of their own.
set(ILVAR_TEST_OWN_PROPERTIES SOURCES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES COMPILE_FLAGS
    INCLUDE_DIRECTORIES PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM LINK_OPTIONS LINK_FLAGS
    LINK_DIRECTORIES LINK_DEPENDS ENABLE_EXPORTS CXX_STANDARD OUTPUT_NAME RUNTIME_OUTPUT_DIRECTORY
    POSITION_INDEPENDENT_CODE INTERPROCEDURAL_OPTIMIZATION)

# The suites that run longest (players playing many frames, the data builder's tool runs), longest
# first: they start ahead of the short ones, so that no long one is left running alone at the end
# of a pass on a small machine (a fresh build tree has no timings of its own for CTest to order by).
set(ILVAR_LONG_TESTS test_demo_game test_player_window test_end_to_end test_builtin_features test_collector_in_engine_calls
    test_deep_hierarchy_player test_network_views test_network_player test_network_duel test_terrain_scene test_network_master_server
    test_data_builder test_shell_message_box test_player_scripting test_lit_scene test_shadow_scene test_network_proxy
    test_builtin_resources test_player_process test_network_real_nat test_damaged_data_folders test_example_games)

# ilvar_add_test(<name> SOURCES ... DEPS ...)
# One GoogleTest executable, one CTest entry. With ILVAR_MERGE_TESTS, at the end of the folder the
# tests that can share a program are built as one (_ilvar_merge_folder_tests): <name> then stays a
# target and a CTest entry of that name, a small launcher that runs the folder program with the
# test's own suites.
function(ilvar_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ILVAR_TEST_COMPILE_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  ilvar_use_engine_allocator(${name})
  if(TARGET ilvar_test_pch)
    target_precompile_headers(${name} REUSE_FROM ilvar_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  list(FIND ILVAR_LONG_TESTS ${name} long)
  if(long GREATER_EQUAL 0)
    list(LENGTH ILVAR_LONG_TESTS count)
    math(EXPR cost "1000 * (${count} - ${long})")
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(ILVAR_MERGE_TESTS)
    set_property(TARGET ${name} PROPERTY ILVAR_TEST_SOURCES ${ARG_SOURCES})
    foreach(property IN LISTS ILVAR_TEST_OWN_PROPERTIES)
      get_target_property(value ${name} ${property})
      set_property(TARGET ${name} PROPERTY ILVAR_TEST_INITIAL_${property} "${value}")
    endforeach()
    get_property(tests DIRECTORY PROPERTY ILVAR_FOLDER_TESTS)
    if(NOT tests)
      cmake_language(DEFER CALL _ilvar_merge_folder_tests)
    endif()
    set_property(DIRECTORY APPEND PROPERTY ILVAR_FOLDER_TESTS ${name})
  endif()
  if(NOT ILVAR_SANITIZE STREQUAL "")
    # Mesa's shader disk cache keeps threads of its own at work while a player exits, and the leak
    # checker's stop-the-world at exit then crashes walking them: sanitizer runs go without it.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  endif()
endfunction()

# ilvar_split_test(<test> <entry> <filter> [<entry> <filter> ...]): after ilvar_add_test of a test
# with a program of its own. Each <entry> is a CTest entry of its own that runs the tests of <test>'s
# program its GoogleTest <filter> names, as a process of its own; <test> runs the rest. A long
# program whose tests wait on players (frames paced in real time, peers on the network) then runs
# them side by side on a small machine instead of one after another. The entries keep <test>'s
# properties (its cost first among them: the long ones still start first).
function(ilvar_split_test test)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "ilvar_split_test(${test}): entries and filters go in pairs")
  endif()
  set_property(TARGET ${test} PROPERTY ILVAR_TEST_SPLIT TRUE)
  set(excluded)
  foreach(property COST RESOURCE_LOCK ENVIRONMENT TIMEOUT)
    get_test_property(${test} ${property} ${property}_value)
  endforeach()
  while(pairs)
    list(POP_FRONT pairs entry filter)
    add_test(NAME ${entry} COMMAND ${test} --gtest_filter=${filter})
    foreach(property COST RESOURCE_LOCK ENVIRONMENT TIMEOUT)
      if(${property}_value)
        set_tests_properties(${entry} PROPERTIES ${property} "${${property}_value}")
      endif()
    endforeach()
    list(APPEND excluded ${filter})
  endwhile()
  # GoogleTest reads the filter from the environment when the command line gives none.
  string(REPLACE ";" ":" excluded "${excluded}")
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${excluded}")
endfunction()

# ilvar_add_area(<name> [SUBDIRS ...] [DEPS ...] [PUBLIC_DEPS ...])
# The library of one engine area: every .cpp of the folder (and of the named sub-folders).
function(ilvar_add_area name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;PUBLIC_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  ilvar_add_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PUBLIC_DEPS ${ARG_PUBLIC_DEPS})
endfunction()

# The end of a test folder (deferred from its first ilvar_add_test): the folder's tests that can
# share a program become one program, tests_<folder> (tests_<folder>_2... where their libraries'
# usage requirements differ), its sources compiled ILVAR_TEST_BATCH_SIZE to a batch. Each merged
# test <name> becomes a launcher of that program with --gtest_filter set to the suites its own
# sources define, so `ctest -R <name>`, `--target <name>` and `./<name>` still run those tests.
# A test keeps a program of its own when its program differs from a plain one (properties set after
# ilvar_add_test other than definitions and options, a main of its own), when a definition of its
# has another value in the program's other tests, when one of its sources installs a process-wide environment
# or registers tests at run time (these would now run for every entry of the folder), or when one
# of its suite names is another merged test's (the two fixtures of one name would be one class).
# <program>_listing checks that each test of the program is run by exactly one entry.
# A folder whose tests cannot share a program yet (same-named helpers in their sources or headers)
# sets ILVAR_MERGE_FOLDER_TESTS OFF on itself.
function(_ilvar_merge_folder_tests)
  get_property(merge_set DIRECTORY PROPERTY ILVAR_MERGE_FOLDER_TESTS SET)
  get_property(merge DIRECTORY PROPERTY ILVAR_MERGE_FOLDER_TESTS)
  if(merge_set AND NOT merge)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY ILVAR_FOLDER_TESTS)
  set(keys)
  foreach(test IN LISTS tests)
    _ilvar_test_mergeable(mergeable suites sources ${test})
    if(NOT mergeable STREQUAL "")
      message(VERBOSE "${test}: a program of its own (${mergeable})")
      continue()
    endif()
    _ilvar_usage_signature(signature ${test})
    get_target_property(options ${test} COMPILE_OPTIONS)
    string(MD5 key "${signature};${options}")
    set(clash FALSE)
    foreach(suite IN LISTS suites)
      if(suite IN_LIST group_${key}_suites)
        set(clash TRUE)
      endif()
    endforeach()
    # Definitions join the program's when no other test of it gives the same name another value.
    get_target_property(definitions ${test} COMPILE_DEFINITIONS)
    if(NOT definitions)
      set(definitions)
    endif()
    foreach(definition IN LISTS definitions)
      string(REGEX REPLACE "=.*" "" definition_name "${definition}")
      if(DEFINED group_${key}_definition_${definition_name}
         AND NOT group_${key}_definition_${definition_name} STREQUAL definition)
        set(clash TRUE)
      endif()
    endforeach()
    if(clash)
      message(VERBOSE "${test}: a program of its own (a suite or definition of another test)")
      continue()
    endif()
    foreach(definition IN LISTS definitions)
      string(REGEX REPLACE "=.*" "" definition_name "${definition}")
      set(group_${key}_definition_${definition_name} "${definition}")
    endforeach()
    list(APPEND group_${key}_definitions ${definitions})
    set(group_${key}_options ${options})
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
    endif()
    list(APPEND group_${key}_tests ${test})
    list(APPEND group_${key}_suites ${suites})
    list(APPEND group_${key}_sources ${sources})
    set(filter)
    foreach(suite IN LISTS suites)
      list(APPEND filter "${suite}.*" "${suite}/*" "*/${suite}.*" "*/${suite}/*")
    endforeach()
    string(REPLACE ";" ":" filter_${test} "${filter}")
  endforeach()

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/Tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(TOLOWER "tests_${folder}" base)
  string(REGEX REPLACE "[^a-z0-9_]" "_" base "${base}")
  set(index 1)
  foreach(key IN LISTS keys)
    list(LENGTH group_${key}_tests count)
    if(count LESS 2)
      continue()
    endif()
    set(program ${base})
    if(index GREATER 1)
      set(program ${base}_${index})
    endif()
    math(EXPR index "${index} + 1")

    list(REMOVE_DUPLICATES group_${key}_sources)
    # A folder whose sources cannot share batches yet sets ILVAR_TEST_BATCH_SIZE 1 on itself.
    get_property(size DIRECTORY PROPERTY ILVAR_TEST_BATCH_SIZE)
    if(NOT size)
      set(size ${ILVAR_TEST_BATCH_SIZE})
    endif()
    # Sources named in the folder's ILVAR_TEST_ALONE compile on their own (a helper or using-directive
    # of theirs clashes with names other sources define).
    get_property(alone_names DIRECTORY PROPERTY ILVAR_TEST_ALONE)
    set(alone)
    set(batchable)
    foreach(source IN LISTS group_${key}_sources)
      get_filename_component(source_name ${source} NAME)
      if(size LESS 2 OR source_name IN_LIST alone_names)
        list(APPEND alone ${source})
      else()
        list(APPEND batchable ${source})
      endif()
    endforeach()
    set(batches)
    if(batchable)
      _ilvar_write_test_batches(batches ${CMAKE_CURRENT_BINARY_DIR}/${program}_batches ${size} ${batchable})
    endif()
    list(APPEND batches ${alone})
    add_executable(${program} ${batches})
    target_compile_options(${program} PRIVATE ${group_${key}_options})
    if(group_${key}_definitions)
      list(REMOVE_DUPLICATES group_${key}_definitions)
      target_compile_definitions(${program} PRIVATE ${group_${key}_definitions})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A batch's sources are headers to GCC: its warning about classes using types of the unnamed
      # namespace is meant for real headers.
      target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
    ilvar_use_engine_allocator(${program})
    if(TARGET ilvar_test_pch)
      target_precompile_headers(${program} REUSE_FROM ilvar_test_pch)
    endif()
    set(entries)
    foreach(test IN LISTS group_${key}_tests)
      get_target_property(links ${test} LINK_LIBRARIES)
      target_link_libraries(${program} PRIVATE ${links})
      get_target_property(depends ${test} MANUALLY_ADDED_DEPENDENCIES)
      if(depends)
        add_dependencies(${program} ${depends})
      endif()
      _ilvar_make_test_launcher(${test} ${program} "${filter_${test}}")
      string(APPEND entries "${test} ${filter_${test}}\n")
    endforeach()
    _ilvar_write_if_changed(${CMAKE_CURRENT_BINARY_DIR}/${program}_entries.txt "${entries}")
    add_test(NAME ${program}_listing
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                     -DENTRIES=${CMAKE_CURRENT_BINARY_DIR}/${program}_entries.txt -P ${ILVAR_TEST_LISTING_SCRIPT})
    set_tests_properties(${program}_listing PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()
set(ILVAR_TEST_LISTING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/IlvarTestListing.cmake)

# <why>: empty where <test> can share its folder's program, else why not; <suites>: the GoogleTest suites its
# sources define; <sources>: its sources (absolute paths).
function(_ilvar_test_mergeable out_why out_suites out_sources test)
  # A split test's entries filter its own program, which a folder program's launcher would override.
  get_target_property(split ${test} ILVAR_TEST_SPLIT)
  if(split)
    set(${out_why} "split into entries" PARENT_SCOPE)
    return()
  endif()
  foreach(property IN LISTS ILVAR_TEST_OWN_PROPERTIES)
    if(property MATCHES "^COMPILE_(DEFINITIONS|OPTIONS)$")
      continue()
    endif()
    get_target_property(value ${test} ${property})
    get_target_property(initial ${test} ILVAR_TEST_INITIAL_${property})
    if(NOT "${value}" STREQUAL "${initial}")
      set(${out_why} "${property}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_target_property(given ${test} ILVAR_TEST_SOURCES)
  set(sources)
  set(suites)
  foreach(source IN LISTS given)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS "${source}")
      set(${out_why} "source ${source}" PARENT_SCOPE)
      return()
    endif()
    file(READ "${source}" text)
    if(text MATCHES "(^|[^A-Za-z0-9_])(AddGlobalTestEnvironment|InstallEnvironment|RegisterTest)[ \t\r\n]*\\(")
      set(${out_why} "${CMAKE_MATCH_2} in ${source}" PARENT_SCOPE)
      return()
    endif()
    if(text MATCHES "(^|\n)[ \t]*int[ \t]+main[ \t]*\\(")
      set(${out_why} "main in ${source}" PARENT_SCOPE)
      return()
    endif()
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t\r\n]*\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
           found "${text}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${match}")
      list(APPEND suites ${suite})
    endforeach()
    list(APPEND sources ${source})
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    set(${out_why} "no suites found" PARENT_SCOPE)
    return()
  endif()
  set(${out_why} "" PARENT_SCOPE)
  set(${out_suites} ${suites} PARENT_SCOPE)
  set(${out_sources} ${sources} PARENT_SCOPE)
endfunction()

# <out>: the compile definitions and options <test>'s libraries give their users (through their
# interface libraries too): tests that differ there compile apart.
function(_ilvar_usage_signature out test)
  get_target_property(pending ${test} LINK_LIBRARIES)
  set(seen)
  set(result)
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(NOT TARGET ${item})
      if(item MATCHES "\\$<")
        list(APPEND result "${item}")
      endif()
      continue()
    endif()
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(value ${item} ${property})
      if(value)
        list(APPEND result "${property}=${value}")
      endif()
    endforeach()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES result)
  list(SORT result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# <out>: the batch sources written to <folder>, each #including up to <size> of <sources>. A batch
# compiles as one file: a source joins the first batch that defines none of its file-level names
# (types, aliases, functions, variables and macros at the start of a line), so two test files' helpers
# of one name (in their unnamed namespaces, say) compile in different batches. An alias or a
# using-declaration may be repeated: two sources that give a name the same meaning (using
# terraintest::TerrainTest, say) share a batch.
function(_ilvar_write_test_batches out folder size)
  set(count 0)
  foreach(source IN LISTS ARGN)
    _ilvar_file_level_names(names "${source}")
    set(chosen -1)
    set(index 0)
    while(index LESS count)
      if(batch_${index}_size LESS size)
        set(clash FALSE)
        foreach(entry IN LISTS names)
          string(REGEX REPLACE "=.*" "" name "${entry}")
          if(name IN_LIST batch_${index}_names AND NOT (entry MATCHES "=" AND entry IN_LIST batch_${index}_meanings))
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${index})
          break()
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      set(batch_${chosen}_size 0)
      set(batch_${chosen}_names)
      set(batch_${chosen}_meanings)
      set(batch_${chosen}_text)
    endif()
    math(EXPR batch_${chosen}_size "${batch_${chosen}_size} + 1")
    foreach(entry IN LISTS names)
      string(REGEX REPLACE "=.*" "" name "${entry}")
      list(APPEND batch_${chosen}_names ${name})
      if(entry MATCHES "=")
        list(APPEND batch_${chosen}_meanings "${entry}")
      endif()
    endforeach()
    # By the path under the project's root, so that the text is the same in every checkout.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative MATCHES "^\\.\\./")
      set(relative ${source})
    endif()
    string(APPEND batch_${chosen}_text "#include \"${relative}\"\n")
  endforeach()
  set(batches)
  set(index 0)
  while(index LESS count)
    _ilvar_write_if_changed(${folder}/batch_${index}.cpp "${batch_${index}_text}")
    list(APPEND batches ${folder}/batch_${index}.cpp)
    math(EXPR index "${index} + 1")
  endwhile()
  file(GLOB written ${folder}/batch_*.cpp)
  foreach(file IN LISTS written)
    if(NOT file IN_LIST batches)
      file(REMOVE ${file})
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# <out>: the names <source> defines at the start of a line, roughly: enough to keep two sources that
# define the same file-local name out of one batch (a miss fails the batch's compile, never silently).
function(_ilvar_file_level_names out source)
  # Read as text, brackets and semicolons replaced first: a list of lines must not join lines at an
  # unbalanced "[" or split them at a ";".
  file(READ "${source}" text)
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # An attribute first ([[maybe_unused]] const bool kName = ...).
    string(REGEX REPLACE "^\\(\\([A-Za-z_:]*\\)\\)[ \t]*" "" line "${line}")
    if(line MATCHES "^(namespace|using[ \\t]+namespace|extern|template|TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|static_assert|return)")
      continue()
    elseif(line MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(struct|class|union|enum class|enum)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*(final)?[ \t]*([:{].*)?$")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=(.*,)[ \t]*$")
      # An alias of one line, as <name>=<the rest of the line>: two sources may give one name the
      # same meaning.
      string(REGEX REPLACE "[ \t]" "" meaning "${CMAKE_MATCH_2}")
      list(APPEND names "${CMAKE_MATCH_1}=${meaning}")
    elseif(line MATCHES "^using[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using[ \t]+([A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*))[ \t]*,")
      # A using-declaration, as <name>=<what it names>: it may be repeated.
      list(APPEND names "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)[ \t]*[(={,]")
      if(NOT CMAKE_MATCH_1 STREQUAL "operator")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  if(names)
    list(REMOVE_DUPLICATES names)
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Writes <file> only when its text changes: configuring again rebuilds nothing (the shared engine is
# not relinked, the precompiled header not compiled again).
function(_ilvar_write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()

# <test> becomes a launcher of <program> with --gtest_filter=<filter>; the caller's own arguments
# follow (a --gtest_filter among them replaces the test's own).
function(_ilvar_make_test_launcher test program filter)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${test}_launcher.c)
  file(GENERATE OUTPUT ${source} CONTENT "// Runs ${test}'s tests in ${program}.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    char** args = calloc((size_t)argc + 2, sizeof(char*));
    if (!args)
        return 127;
    args[0] = \"$<TARGET_FILE:${program}>\";
    args[1] = \"--gtest_filter=${filter}\";
    for (int i = 1; i < argc; ++i)
        args[i + 1] = argv[i];
    execv(args[0], args);
    perror(args[0]);
    return 127;
}
")
  set_source_files_properties(${source} PROPERTIES GENERATED TRUE)
  set_property(TARGET ${test} PROPERTY SOURCES ${source})
  foreach(property LINK_LIBRARIES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${test} PROPERTY ${property})
  endforeach()
  set_target_properties(${test} PROPERTIES LINKER_LANGUAGE C DISABLE_PRECOMPILE_HEADERS ON)
  add_dependencies(${test} ${program})
endfunction()
