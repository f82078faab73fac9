# Shared build settings and helpers for the engine's libraries, tests and tools.

set(ILVAR_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(ILVAR_WERROR)
  list(APPEND ILVAR_WARNINGS -Werror)
endif()

# Bit-exact float results are compared between code paths: no fused multiply-add contraction.
add_compile_options(-ffp-contract=off)

# Debug information stays in a .dwo file beside each object, and the linked programs' remaining
# debug sections (the name indexes split debug information keeps) are compressed: the statically
# linked test programs (some two hundred of them, each linking most of the engine) then take a few
# gigabytes instead of over twenty. gdb and perf read both.
# Sanitizer builds keep their line tables in the programs: the sanitizers' own symbolizer reads no
# .dwo files, and their reports name files and lines.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(ILVAR_SANITIZE STREQUAL "")
    add_compile_options(-gsplit-dwarf)
  endif()
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Sanitizer builds compile at -O1 with line tables only (after the build type's -O2 -g, so these
# win): reports keep their functions, files and lines, and the instrumented code compiles in well
# under half the time, which keeps the sanitizer passes of CI short.
if(NOT ILVAR_SANITIZE STREQUAL "")
  add_compile_options(-O1 -g1)
endif()
if(ILVAR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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

# ilvar_add_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per engine area; includes resolve from the project root ("Runtime/Utilities/File.h").
function(ilvar_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ILVAR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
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

# ilvar_add_test(<name> SOURCES ... DEPS ...)
# One GoogleTest executable, one CTest entry.
function(ilvar_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ILVAR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  ilvar_use_engine_allocator(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(NOT ILVAR_SANITIZE STREQUAL "")
    # Mesa's shader disk cache keeps threads of its own at work while a player exits, and the leak
    # checker's stop-the-world at exit then crashes walking them: sanitizer runs go without it.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  endif()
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
