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

# Writes one group: the tests FILTER selects (COUNT of them) run in one
# process under the ctest name NAME.
macro(gh_tg_write name filter count)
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
    string(FIND "${name}" "RunAsUserSelfUpdate" self_update)
    if(NOT self_update EQUAL -1)
        string(APPEND content " PROCESSORS 3")
    endif()
    if(GH_TG_ENVIRONMENT)
        string(APPEND content " ENVIRONMENT [==[${GH_TG_ENVIRONMENT}]==]")
    endif()
    if(GH_TG_ENVIRONMENT_MODIFICATION)
        string(APPEND content " ENVIRONMENT_MODIFICATION [==[${GH_TG_ENVIRONMENT_MODIFICATION}]==]")
    endif()
    if(${count} EQUAL 1)
        # Only a test alone can be reported as skipped: in a group, one
        # skipped test must not hide the others' results.
        string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND content ")\n")
endmacro()

# Writes the next group of the suite that does not fit one group: "Suite/2"
# for its second, or the test's own name for a group of one.
macro(gh_tg_flush)
    list(LENGTH tests count)
    if(count GREATER 0)
        math(EXPR group_index "${group_index} + 1")
        if(count EQUAL 1)
            list(GET tests 0 only)
            gh_tg_write("${suite}.${only}" "${suite}.${only}" 1)
        else()
            list(TRANSFORM tests PREPEND "${suite}." OUTPUT_VARIABLE full)
            list(JOIN full ":" filter)
            gh_tg_write("${suite}/${group_index}" "${filter}" ${count})
        endif()
        set(tests "")
    endif()
endmacro()

# Writes the whole suites packed so far as one group, named after them
# ("Strings+Paths"; a suite alone keeps its name, a test alone its own).
# Most suites hold a few tests, and a process of their own for each was
# over half the processes the suites start.
macro(gh_tg_pack_flush)
    list(LENGTH pack_suites pack_size)
    if(pack_size EQUAL 1 AND pack_count EQUAL 1)
        gh_tg_write("${pack_suites}.${pack_first_test}" "${pack_suites}.${pack_first_test}" 1)
    elseif(pack_size GREATER 0)
        list(JOIN pack_suites "+" name)
        list(TRANSFORM pack_suites APPEND ".*" OUTPUT_VARIABLE full)
        list(JOIN full ":" filter)
        gh_tg_write("${name}" "${filter}" ${pack_count})
    endif()
    set(pack_suites "")
    set(pack_count 0)
endmacro()

# Ends a suite: a whole suite that fits a group joins the pack of whole
# suites before it while they fit one group together (they run in the
# program's own order); a larger suite, or one with disabled tests, is
# written GH_TG_GROUP tests at a time.
macro(gh_tg_suite_end)
    if(suite)
        list(LENGTH suite_tests suite_count)
        if(suite_count GREATER 0 AND suite_count LESS_EQUAL GH_TG_GROUP AND suite_count EQUAL suite_all)
            math(EXPR packed "${pack_count} + ${suite_count}")
            if(packed GREATER GH_TG_GROUP)
                gh_tg_pack_flush()
            endif()
            if(pack_count EQUAL 0)
                list(GET suite_tests 0 pack_first_test)
            endif()
            list(APPEND pack_suites "${suite}")
            math(EXPR pack_count "${pack_count} + ${suite_count}")
        else()
            gh_tg_pack_flush()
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
    endif()
    set(suite "")
    set(suite_tests "")
    set(suite_all 0)
endmacro()

set(pack_suites "")
set(pack_count 0)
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
gh_tg_pack_flush()

file(WRITE "${GH_TG_TESTS_FILE}" "${content}")
