# gh_add_test_groups(TARGET GROUP n TIMEOUT s [COST c] LABELS l [ENVIRONMENT e]
#                    [ENVIRONMENT_MODIFICATION m])
#
# Registers a GoogleTest program with ctest as groups of up to GROUP tests,
# each run in one process ("Suite" when the whole suite fits, "Suite/2" for
# the second group of a larger one, "Strings+Paths" for small whole suites
# that follow one another in the program), instead of one process per test. Every
# test program holds the whole client under the sanitizers, and starting it
# (relocating it, registering its globals, the leak scan at the end) costs
# about half a second of processor time: with nearly three thousand tests,
# that was half of what the whole run spent. GROUP 1 keeps one process per
# test (the run tests, each of which starts servers and clients anyway).
#
# Like gtest_discover_tests' PRE_TEST mode, the program is asked for its
# tests when ctest starts (and again only after it was rebuilt). Each
# group's time limit is the per-test TIMEOUT times its size.
set(GH_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroupsAdd.cmake)

function(gh_add_test_groups target)
    cmake_parse_arguments(ARG "" "GROUP;TIMEOUT;COST;LABELS;ENVIRONMENT;ENVIRONMENT_MODIFICATION" "" ${ARGN})
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(include_file ${base}_groups_include.cmake)
    set(tests_file ${base}_groups_tests.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(GH_TG_EXE [==[$<TARGET_FILE:${target}>]==])
set(GH_TG_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(GH_TG_GROUP [==[${ARG_GROUP}]==])
set(GH_TG_TIMEOUT [==[${ARG_TIMEOUT}]==])
set(GH_TG_COST [==[${ARG_COST}]==])
set(GH_TG_LABELS [==[${ARG_LABELS}]==])
set(GH_TG_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(GH_TG_ENVIRONMENT_MODIFICATION [==[${ARG_ENVIRONMENT_MODIFICATION}]==])
set(GH_TG_TESTS_FILE [==[${tests_file}]==])
if(NOT EXISTS \"\${GH_TG_EXE}\")
    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
    if(NOT EXISTS \"\${GH_TG_TESTS_FILE}\" OR
       NOT \"\${GH_TG_TESTS_FILE}\" IS_NEWER_THAN \"\${GH_TG_EXE}\" OR
       NOT \"\${GH_TG_TESTS_FILE}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
       NOT \"\${GH_TG_TESTS_FILE}\" IS_NEWER_THAN [==[${GH_TEST_GROUPS_SCRIPT}]==])
        include([==[${GH_TEST_GROUPS_SCRIPT}]==])
    endif()
    include(\"\${GH_TG_TESTS_FILE}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
