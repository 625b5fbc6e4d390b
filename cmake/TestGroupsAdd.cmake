# Run by ctest (see TestGroups.cmake): lists a GoogleTest program's tests and
# writes the ctest file that runs them in groups. Variables GH_TG_* come from
# the program's include file.
execute_process(
    COMMAND "${GH_TG_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${GH_TG_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_error
    RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
    message(FATAL_ERROR "${GH_TG_EXE} --gtest_list_tests failed (${listing_result}):\n${listing}\n${listing_error}")
endif()

set(content "")
set(group_names "")

# Writes one group: its tests run in one process through a filter.
macro(gh_tg_flush)
    list(LENGTH tests count)
    if(count GREATER 0)
        math(EXPR group_index "${group_index} + 1")
        if(group_index EQUAL 1 AND whole_suite)
            set(name "${suite}")
            set(filter "${suite}.*")
        else()
            set(name "${suite}/${group_index}")
            list(TRANSFORM tests PREPEND "${suite}." OUTPUT_VARIABLE full)
            list(JOIN full ":" filter)
        endif()
        if(count EQUAL 1)
            # A group of one keeps the test's own name.
            list(GET tests 0 only)
            set(name "${suite}.${only}")
        endif()
        math(EXPR limit "${GH_TG_TIMEOUT} * ${count}")
        if(limit GREATER 900)
            set(limit 900)
        endif()
        string(APPEND content
            "add_test([==[${name}]==] [==[${GH_TG_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${GH_TG_DIR}]==]"
            " TIMEOUT ${limit} LABELS [==[${GH_TG_LABELS}]==]")
        if(GH_TG_COST)
            string(APPEND content " COST ${GH_TG_COST}")
        endif()
        # The hall quits for its update under the unpacker's six-second wait:
        # a sanitizer build's hall on a machine full of other run tests can
        # take longer to end, so these runs keep a share of the processors.
        # (string(FIND), not MATCHES: the caller still reads CMAKE_MATCH_1.)
        string(FIND "${suite}" "RunAsUserSelfUpdate" self_update)
        if(NOT self_update EQUAL -1)
            string(APPEND content " PROCESSORS 3")
        endif()
        if(GH_TG_ENVIRONMENT)
            string(APPEND content " ENVIRONMENT [==[${GH_TG_ENVIRONMENT}]==]")
        endif()
        if(GH_TG_ENVIRONMENT_MODIFICATION)
            string(APPEND content " ENVIRONMENT_MODIFICATION [==[${GH_TG_ENVIRONMENT_MODIFICATION}]==]")
        endif()
        if(count EQUAL 1)
            # Only a test alone can be reported as skipped: in a group, one
            # skipped test must not hide the others' results.
            string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
        endif()
        string(APPEND content ")\n")
        set(tests "")
    endif()
endmacro()

# Writes a suite's tests, GH_TG_GROUP at a time.
macro(gh_tg_suite_end)
    if(suite)
        list(LENGTH suite_tests suite_count)
        set(whole_suite FALSE)
        if(suite_count LESS_EQUAL GH_TG_GROUP AND suite_count EQUAL suite_all)
            set(whole_suite TRUE)
        endif()
        set(group_index 0)
        set(tests "")
        foreach(test IN LISTS suite_tests)
            list(APPEND tests "${test}")
            list(LENGTH tests n)
            if(n EQUAL GH_TG_GROUP)
                gh_tg_flush()
            endif()
        endforeach()
        gh_tg_flush()
    endif()
    set(suite "")
    set(suite_tests "")
    set(suite_all 0)
endmacro()

set(suite "")
set(suite_tests "")
set(suite_all 0)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # "  # GetParam() = ..." and "  # TypeParam = ..." comments name values.
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
        gh_tg_suite_end()
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "(^|/)DISABLED_")
            set(suite "")
        endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
        set(test "${CMAKE_MATCH_1}")
        math(EXPR suite_all "${suite_all} + 1")
        if(NOT test MATCHES "^DISABLED_")
            list(APPEND suite_tests "${test}")
        endif()
    endif()
endforeach()
gh_tg_suite_end()

file(WRITE "${GH_TG_TESTS_FILE}" "${content}")
