# gh_batch_test_sources(TARGET)
#
# Compiles a test program's files a few to one compile ("batches"). A test
# file's own code is small, but the headers it reads (the client's forms,
# the network layer, GoogleTest) take most of its compile: about seven of
# ten seconds for a client test. A batch reads them once for up to
# GH_TEST_BATCH_SIZE files; on a small machine with an empty cache that is
# the larger part of the build.
#
# A file with its own compile settings (definitions, options, include
# folders) is compiled alone, as is a file from outside tests/. The batch
# files include the tests by paths relative to themselves, so a batch reads
# the same from every clone and the compiler cache serves it. The files of
# one batch share a translation unit: names at file level (anonymous
# namespaces included) must differ between the files of a suite.
option(GH_TEST_BATCHES "Compile each test program's files a few to one compile" ON)
set(GH_TEST_BATCH_SIZE 6 CACHE STRING "Test files compiled together in one batch")
# Suites whose kits bring in Xlib: its macros (Status, Success, KeyPress,
# None...) break the headers a later file of the batch reads.
set(GH_TEST_UNBATCHED test_ClientStart test_Screen)
include(${CMAKE_CURRENT_LIST_DIR}/TestSources.cmake)

function(gh_batch_test_sources target)
    if(NOT GH_TEST_BATCHES OR GH_TEST_BATCH_SIZE LESS 2 OR target IN_LIST GH_TEST_UNBATCHED)
        return()
    endif()
    gh_test_source_paths(${target} sources paths)
    set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/batches)
    set(alone)
    set(batchable)
    foreach(source path IN ZIP_LISTS sources paths)
        set(own FALSE)
        foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(value "${path}" ${property})
            if(value)
                set(own TRUE)
            endif()
        endforeach()
        string(FIND "${path}" "${CMAKE_CURRENT_SOURCE_DIR}/" in_tests)
        if(own OR NOT path MATCHES "\\.cpp$" OR NOT in_tests EQUAL 0)
            list(APPEND alone "${source}")
        else()
            list(APPEND batchable "${path}")
        endif()
    endforeach()
    list(SORT batchable)
    list(LENGTH batchable count)
    if(count LESS 2)
        return()
    endif()
    # Batches of near-equal size: nine files make batches of five and four.
    math(EXPR batches "(${count} + ${GH_TEST_BATCH_SIZE} - 1) / ${GH_TEST_BATCH_SIZE}")
    set(index 0)
    set(batch_files)
    foreach(batch RANGE 1 ${batches})
        math(EXPR end "${count} * ${batch} / ${batches}")
        set(content "// Made by the build: test files compiled together.\n")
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
endfunction()
