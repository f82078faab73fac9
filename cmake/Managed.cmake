# Managed assemblies (C#, built with mcs for the 4.x profile) and the embedding interface of the
# Mono runtime.

find_program(ILVAR_MCS mcs REQUIRED)

# Where the player and the tests find the assemblies.
set(ILVAR_MANAGED_DIR ${CMAKE_BINARY_DIR}/Data/Managed)

# ilvar_add_managed_assembly(<target> OUTPUT <file.dll> SOURCES ... [REFERENCES ...])
# Builds one library assembly into ${ILVAR_MANAGED_DIR}. REFERENCES names other managed targets of
# this function or assemblies of the class library ("System.Core.dll"). The target's
# ILVAR_MANAGED_ASSEMBLY property holds the assembly's full path.
function(ilvar_add_managed_assembly target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;REFERENCES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "ilvar_add_managed_assembly(${target}) needs OUTPUT and SOURCES")
  endif()
  set(output ${ILVAR_MANAGED_DIR}/${ARG_OUTPUT})

  set(references)
  set(dependencies)
  foreach(ref IN LISTS ARG_REFERENCES)
    if(TARGET ${ref})
      list(APPEND references "-r:$<TARGET_PROPERTY:${ref},ILVAR_MANAGED_ASSEMBLY>")
      list(APPEND dependencies ${ref} "$<TARGET_PROPERTY:${ref},ILVAR_MANAGED_ASSEMBLY>")
    else()
      list(APPEND references "-r:${ref}")
    endif()
  endforeach()

  set(warnings)
  if(ILVAR_WERROR)
    set(warnings -warnaserror+)
  endif()

  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ILVAR_MANAGED_DIR}
    COMMAND ${ILVAR_MCS} -target:library -optimize+ -nologo ${warnings} -out:${output} ${references} ${ARG_SOURCES}
    DEPENDS ${ARG_SOURCES} ${dependencies}
    COMMENT "Building managed assembly ${ARG_OUTPUT}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES ILVAR_MANAGED_ASSEMBLY ${output})
endfunction()

# ilvar_add_example_data(<target> FOLDER <name> SCRIPTS <managed target> DESCRIPTION <file.json>
#                        [SOURCES <files>...])
# A data builder example's Data folder <build>/<name>: the engine's assembly and the example's
# scripts (a target of ilvar_add_managed_assembly) copied into its Managed/, and the description
# built there with --managed. SOURCES are the files the description's "source" keys read.
function(ilvar_add_example_data target)
  cmake_parse_arguments(ARG "" "FOLDER;SCRIPTS;DESCRIPTION" "SOURCES" ${ARGN})
  set(folder ${CMAKE_BINARY_DIR}/${ARG_FOLDER})
  set(assemblies ${ILVAR_MANAGED_DIR}/IlvarEngine.dll $<TARGET_PROPERTY:${ARG_SCRIPTS},ILVAR_MANAGED_ASSEMBLY>)
  add_custom_command(
    OUTPUT ${folder}.built
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/Managed
    COMMAND ${CMAKE_COMMAND} -E copy ${assemblies} ${folder}/Managed
    COMMAND ilvar-databuilder --managed ${folder}/Managed ${ARG_DESCRIPTION} ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${folder}.built
    DEPENDS ilvar-databuilder ${ARG_DESCRIPTION} ${ARG_SOURCES} ${assemblies}
    COMMENT "Building the Data folder ${ARG_FOLDER}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${folder}.built)
  add_dependencies(${target} ilvar_managed_engine ${ARG_SCRIPTS})
endfunction()

# ilvar_mono: include flags of mono-2 with the Boehm-collector build of the runtime, the
# non-moving collector that native code holding managed references relies on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ILVAR_MONO REQUIRED mono-2)
find_library(ILVAR_MONOBOEHM_LIBRARY monoboehm-2.0 HINTS ${ILVAR_MONO_LIBRARY_DIRS} REQUIRED)
# The runtime's assembly root (the folder above "mono/4.5" and the runtime's native helpers), the
# installed class libraries of the 4.5 profile, and the folder holding the runtime's "mono/config".
get_filename_component(ILVAR_MONO_ASSEMBLY_ROOT ${ILVAR_MONO_PREFIX}/lib REALPATH)
set(ILVAR_MONO_CLASS_LIBRARY_DIR ${ILVAR_MONO_ASSEMBLY_ROOT}/mono/4.5)
set(ILVAR_MONO_CONFIG_DIR /etc)
add_library(ilvar_mono INTERFACE)
target_include_directories(ilvar_mono SYSTEM INTERFACE ${ILVAR_MONO_INCLUDE_DIRS})
target_compile_options(ilvar_mono INTERFACE ${ILVAR_MONO_CFLAGS_OTHER})
target_link_libraries(ilvar_mono INTERFACE ${ILVAR_MONOBOEHM_LIBRARY} m dl Threads::Threads)
