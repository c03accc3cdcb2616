# The warnings of our own code: the strict set the tree builds clean with,
# natively and with mingw-w64, in one interface target that every target of
# ours links (parag_warnings_on_own_targets, called once at the end of the
# top level). As errors only when PARAG_WARNINGS_AS_ERRORS asks (the test
# command does), and never in code we did not write: GoogleTest's source, and
# what Qt's moc, uic and rcc generate.
add_library(parag_warnings INTERFACE)
target_compile_options(parag_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wcast-align -Wformat=2
    -Wimplicit-fallthrough -Wundef -Wredundant-decls -Wdouble-promotion
    $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wduplicated-branches>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast
                              -Wextra-semi -Wsuggest-override -Wzero-as-null-pointer-constant>
    $<$<BOOL:${PARAG_WARNINGS_AS_ERRORS}>:-Werror>
    # Under the sanitizers GCC warns of values "maybe used uninitialized"
    # deep inside the standard library (std::regex's automaton): warned of,
    # not an error.
    $<$<AND:$<BOOL:${PARAG_WARNINGS_AS_ERRORS}>,$<BOOL:${PARAG_SANITIZE}>>:-Wno-error=maybe-uninitialized>)

# Sources generated from ours by a tool (rcc's, say): warned of, never an error.
function(parag_generated_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Wno-error SKIP_AUTOGEN ON)
endfunction()

# Qt's generated code in <target>: the sources moc writes are compiled in one
# file, warned of but never an error; the headers uic writes and the .moc
# files a source includes come from the autogen folder, which the compiler
# then treats as a system folder.
function(parag_qt_generated_code target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(autogen ${binary_dir}/${target}_autogen)
  target_include_directories(${target} SYSTEM PRIVATE ${autogen}/include)
  set_source_files_properties(${autogen}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS -Wno-error)
endfunction()

# parag_warnings_on_own_targets(<folder>): every target that compiles code
# from <folder> and the folders under it takes parag_warnings; folders from
# outside the source tree (GoogleTest's, for the Windows build) are left as
# they are.
function(parag_warnings_on_own_targets folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_link_libraries(${target} PRIVATE parag_warnings)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    if(automoc OR autouic)
      parag_qt_generated_code(${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS folders)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subfolder}" NORMALIZE inside)
    if(inside)
      parag_warnings_on_own_targets(${subfolder})
    endif()
  endforeach()
endfunction()
