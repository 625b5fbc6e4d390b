# gh_batch_test_sources(TARGET)
#
# Compiles a test program's files a few to one compile ("batches"). A test
# file's own code is small, but the headers it reads (the client's forms,
# the network layer, GoogleTest) take most of its compile: about seven of
# ten seconds for a client test. A batch reads them once for up to
# GH_TEST_BATCH_SIZE files; on a small machine with an empty cache that is
# the larger part of the build. Twelve files in one batch took a quarter
# less than the same files in two batches of six (about 1.3 GB for the
# compiler, with the sanitizers).
#
# A file with its own compile settings (definitions, options, include
# folders) is compiled alone, as is a file from outside tests/. How batches
# are written, and the rule their files keep: cmake/SourceBatches.cmake.
option(GH_TEST_BATCHES "Compile each test program's files a few to one compile" ON)
set(GH_TEST_BATCH_SIZE 12 CACHE STRING "Test files compiled together in one batch")
# Suites whose kits bring in Xlib: its macros (Status, Success, KeyPress,
# None...) break the headers a later file of the batch reads.
set(GH_TEST_UNBATCHED test_ClientStart test_Screen)
include(${CMAKE_CURRENT_LIST_DIR}/TestSources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SourceBatches.cmake)

function(gh_batch_test_sources target)
    if(NOT GH_TEST_BATCHES OR GH_TEST_BATCH_SIZE LESS 2 OR target IN_LIST GH_TEST_UNBATCHED)
        return()
    endif()
    gh_test_source_paths(${target} sources paths)
    gh_split_sources("${sources}" "${paths}" "${CMAKE_CURRENT_SOURCE_DIR}" alone batchable)
    gh_write_batches(${target} ${GH_TEST_BATCH_SIZE} "test files" "${alone}" "${batchable}")
endfunction()
