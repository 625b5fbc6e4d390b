# Compiling files a few to one compile ("batches").
#
# Most of a file's compile is the headers it reads (the class library, the
# network layer, the skinner; GoogleTest for a test): a batch reads them
# once for all its files. Eight of the client's files take about a third
# of their time apart as one batch; sixteen take a sixth less again than
# two batches of eight (the sanitizer build, measured on two of them).
#
# The batch files include their members by paths relative to themselves,
# so a batch reads the same from every clone and the compiler cache serves
# it. The files of one batch share a translation unit: a name a file keeps
# to itself (anonymous namespace, static) must not be defined by another
# file of its batch; scripts/check-batches checks that on every batch.
include_guard(GLOBAL)

option(GH_LIBRARY_BATCHES "Compile each library's files a few to one compile" ON)
set(GH_LIBRARY_BATCH_SIZE 16 CACHE STRING "Library files compiled together in one batch")

# gh_source_has_own_settings(PATH VAR): whether the file has compile
# settings of its own (definitions, options, include folders); such a file
# is compiled alone.
function(gh_source_has_own_settings path var)
    set(own FALSE)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GH_COMPILE_ALONE)
        get_source_file_property(value "${path}" ${property})
        if(value)
            set(own TRUE)
        endif()
    endforeach()
    set(${var} ${own} PARENT_SCOPE)
endfunction()

# gh_split_sources(SOURCES PATHS HOME ALONE_VAR BATCHABLE_VAR): of a
# target's sources (as it lists them, and as absolute PATHS in the same
# order), the .cpp files inside the folder HOME with no settings of their
# own go into batches (BATCHABLE_VAR: their paths); the rest are compiled
# alone (ALONE_VAR: as listed).
function(gh_split_sources sources paths home alone_var batchable_var)
    set(alone)
    set(batchable)
    foreach(source path IN ZIP_LISTS sources paths)
        gh_source_has_own_settings("${path}" own)
        string(FIND "${path}" "${home}/" in_home)
        if(own OR NOT path MATCHES "\\.cpp$" OR NOT in_home EQUAL 0)
            list(APPEND alone "${source}")
        else()
            list(APPEND batchable "${path}")
        endif()
    endforeach()
    set(${alone_var} "${alone}" PARENT_SCOPE)
    set(${batchable_var} "${batchable}" PARENT_SCOPE)
endfunction()

# gh_write_batches(TARGET SIZE WHAT ALONE BATCHABLE): the target's sources
# become the ALONE ones and batches of the BATCHABLE ones (absolute paths),
# written to batches/ of the current binary folder; WHAT names the files in
# the batch's first line.
function(gh_write_batches target size what alone batchable)
    list(SORT batchable)
    list(LENGTH batchable count)
    if(count LESS 2)
        return()
    endif()
    set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/batches)
    # Batches of near-equal size: nine files make batches of five and four.
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    set(index 0)
    set(batch_files)
    foreach(batch RANGE 1 ${batches})
        math(EXPR end "${count} * ${batch} / ${batches}")
        set(content "// Made by the build: ${what} compiled together.\n")
        while(index LESS end)
            list(GET batchable ${index} path)
            file(RELATIVE_PATH relative "${batch_dir}" "${path}")
            string(APPEND content "#include \"${relative}\"\n")
            math(EXPR index "${index} + 1")
        endwhile()
        set(batch_file "${batch_dir}/${target}_${batch}.cpp")
        # Written only when it changes, so a new configure rebuilds nothing.
        file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}" @ONLY)
        list(APPEND batch_files "${batch_file}")
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batch_files})
    # A type of a batch's later file that uses its anonymous namespace is
    # as sound as it was alone; the warning is for headers.
    set_property(SOURCE ${batch_files} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
endfunction()

# gh_batch_library_sources(TARGET): a library's own .cpp files in batches.
# gh_add_library defers it to the end of the library's folder, once the
# folder has given its files their settings.
function(gh_batch_library_sources target)
    if(NOT GH_LIBRARY_BATCHES OR GH_LIBRARY_BATCH_SIZE LESS 2)
        return()
    endif()
    # gh_add_library lists its files by absolute path.
    get_target_property(sources ${target} SOURCES)
    gh_split_sources("${sources}" "${sources}" "${CMAKE_SOURCE_DIR}" alone batchable)
    gh_write_batches(${target} ${GH_LIBRARY_BATCH_SIZE} "library files" "${alone}" "${batchable}")
endfunction()
