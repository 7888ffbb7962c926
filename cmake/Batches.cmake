# Compiling in batches: a file spends most of its compile parsing the same headers (Qt, FFmpeg,
# gtest, the project's), so a target's files compile a few at a time in one unit: about `size`
# files per unit, the units of a target near equal. The units are written here rather than by
# CMake's UNITY_BUILD: they include each file by its path below an include root of the target,
# where CMake's name it by its absolute path, which would differ in every checkout and keep the
# compiler cache from sharing the objects.
# The files stay in the target as headers, so that AUTOMOC and whatever lists a target's files
# still see them; a file that two targets of one folder compile goes into the units of both.
# Names at file level (helpers, constants, `using namespace`) must therefore be unique within a
# target: two files of one unit share one anonymous namespace, where a helper of the same name
# either clashes or, with other parameters, could silently win a call of its neighbour.
function(pravelo_batches target out root size)
  set(sources ${ARGN})
  list(SORT sources)
  list(LENGTH sources total)
  math(EXPR units "(${total} + ${size} - 1) / ${size}")
  set(batches "")
  set(content "")
  set(taken 0)
  set(unit 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${root} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR taken "${taken} + 1")
    # The first `unit + 1` units together hold their share of all files, rounded down.
    math(EXPR share "(${unit} + 1) * ${total} / ${units}")
    if(taken EQUAL share)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${unit}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batches ${batch})
      set(content "")
      math(EXPR unit "${unit} + 1")
    endif()
  endforeach()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  # The compiler takes the included files for headers, where a type in an anonymous namespace
  # used by a class would be a fault; in a source file it is what keeps the type to itself.
  set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# The product's libraries compile in batches in the sanitizer builds, which exist to run the tests
# and whose compile time dominates a cold CI run. The Release build, which ships, compiles file by
# file: nothing of one file's neighbours can reach its code there.
# A file named after ALONE (relative to the target's folder) compiles on its own: one whose
# macros or includes would reach its neighbours. ROOT is the include root the units name the files
# by: src/ unless given (the test peers under tools/ give theirs).
set(PRAVELO_LIBRARY_BATCH 8)
function(pravelo_batch_library target)
  if(NOT PRAVELO_SANITIZE AND NOT PRAVELO_TSAN)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "ALONE")
  if(NOT arg_ROOT)
    set(arg_ROOT ${PRAVELO_SOURCE_ROOT})
  endif()
  list(TRANSFORM arg_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  get_target_property(listed ${target} SOURCES)
  set(sources "")
  foreach(source IN LISTS listed)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(source MATCHES "\\.cpp$" AND NOT source IN_LIST arg_ALONE)
      list(APPEND sources ${source})
    endif()
  endforeach()
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  pravelo_batches(${target} batches ${arg_ROOT} ${PRAVELO_LIBRARY_BATCH} ${sources})
  target_sources(${target} PRIVATE ${batches})
endfunction()
