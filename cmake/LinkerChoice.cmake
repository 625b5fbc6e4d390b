# Which configurations of a build lld may link.
#
# From -O2 GCC leaves some functions empty (a deleting destructor that can
# never run, an empty cold part) and still gives each an unwind entry of
# zero length; lld keeps those entries in the unwind search table, where one
# that falls on the address of the next function (often that function's
# cold part, which holds its throws and clean-ups) hides that function's
# entry: an exception thrown there meets no handler and ends the program.
# GNU ld leaves such entries out. scripts/check-unwind checks the built
# programs for them.
#
# A build folder builds one configuration (CMAKE_BUILD_TYPE, which may be
# empty) or, with a multi-configuration generator (Ninja Multi-Config),
# each of CMAKE_CONFIGURATION_TYPES; each has its own flags.
#
# `cmake -P cmake/LinkerChoice.cmake` checks these rules on their own cases.
include_guard(GLOBAL)

# gh_optimisation(CONFIG VAR): the optimisation option that the C++
# compiles of the configuration CONFIG end with (the last -O of
# CMAKE_CXX_FLAGS and CMAKE_CXX_FLAGS_<CONFIG>), empty when none. An empty
# CONFIG is a build without a build type.
function(gh_optimisation config var)
    set(flags "${CMAKE_CXX_FLAGS}")
    if(NOT config STREQUAL "")
        string(TOUPPER "${config}" upper)
        string(APPEND flags " ${CMAKE_CXX_FLAGS_${upper}}")
    endif()
    string(REGEX MATCHALL "(^| )-O[^ ]*" options "${flags}")
    set(last "")
    if(options)
        list(POP_BACK options last)
        string(STRIP "${last}" last)
    endif()
    set(${var} "${last}" PARENT_SCOPE)
endfunction()

# gh_linker_choice(PREFIX CONFIG...): for the build's configurations
# (CONFIG..., none for a build without a build type), sets
#   PREFIX_OPTIMISED  those compiled beyond -O1, each as "Name (-O2)";
#   PREFIX_LLD        those lld may link: all but GCC's optimised ones;
#   PREFIX_LLD_ALL    TRUE when lld may link every one of them (also for a
#                     build without a build type), else FALSE;
#   PREFIX_ERROR      why the build cannot be linked soundly, empty when it
#                     can: the linker flags (CMAKE_EXE_LINKER_FLAGS,
#                     CMAKE_SHARED_LINKER_FLAGS, CMAKE_MODULE_LINKER_FLAGS
#                     and their per-configuration forms) or
#                     CMAKE_LINKER_TYPE name lld for a configuration that
#                     GCC optimises.
function(gh_linker_choice prefix)
    set(configs ${ARGN})
    if(NOT configs)
        set(configs "<none>")
    endif()
    set(optimised)
    set(lld)
    set(lld_all TRUE)
    set(error "")
    foreach(config IN LISTS configs)
        if(config STREQUAL "<none>")
            set(config "")
        endif()
        gh_optimisation("${config}" option)
        set(gcc_optimised FALSE)
        if(option AND NOT option MATCHES "^-O[01g]?$")
            string(STRIP "${config} (${option})" described)
            list(APPEND optimised "${described}")
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                set(gcc_optimised TRUE)
            endif()
        endif()
        if(NOT gcc_optimised)
            list(APPEND lld "${config}")
            continue()
        endif()
        set(lld_all FALSE)
        string(TOUPPER "${config}" upper)
        set(named "")
        foreach(kind EXE SHARED MODULE)
            foreach(variable CMAKE_${kind}_LINKER_FLAGS CMAKE_${kind}_LINKER_FLAGS_${upper})
                if(NOT named AND " ${${variable}} " MATCHES " -fuse-ld=lld ")
                    set(named "${variable} holds -fuse-ld=lld")
                    set(named_by ${variable})
                endif()
            endforeach()
        endforeach()
        string(TOUPPER "${CMAKE_LINKER_TYPE}" linker_type)
        if(NOT named AND linker_type STREQUAL "LLD")
            set(named "CMAKE_LINKER_TYPE is ${CMAKE_LINKER_TYPE}")
            set(named_by CMAKE_LINKER_TYPE)
        endif()
        if(named AND error STREQUAL "")
            if(config STREQUAL "")
                set(what "this build")
            else()
                set(what "the ${config} configuration")
            endif()
            string(CONCAT error "${named}, but GCC compiles ${what} at ${option}: lld would keep "
                "GCC's zero-length unwind entries, which hide other functions' exception handlers "
                "(scripts/check-unwind). Leave the linker to the build (configure again with "
                "${named_by} free of lld): it links optimised code with the system's linker and "
                "the rest with lld.")
        endif()
    endforeach()
    set(${prefix}_OPTIMISED "${optimised}" PARENT_SCOPE)
    set(${prefix}_LLD "${lld}" PARENT_SCOPE)
    set(${prefix}_LLD_ALL ${lld_all} PARENT_SCOPE)
    set(${prefix}_ERROR "${error}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # gh_linker_choice_case(COMPILER SETTINGS CONFIGS WANT_LLD WANT): runs
    # the choice with the flags SETTINGS (NAME=VALUE, split by "|") for the
    # configurations CONFIGS (split by "|") and reports where it does not
    # give WANT_LLD ("all", or the configurations lld may link, split by
    # "|") and WANT ("ok" or "refused"). A function: each case starts from
    # no flags.
    function(gh_linker_choice_case compiler settings configs want_lld want)
        set(CMAKE_CXX_COMPILER_ID "${compiler}")
        string(REPLACE "|" ";" settings "${settings}")
        foreach(setting IN LISTS settings)
            string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${setting}")
            set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endforeach()
        string(REPLACE "|" ";" configs "${configs}")
        gh_linker_choice(choice ${configs})
        if(choice_LLD_ALL)
            set(got_lld all)
        else()
            string(REPLACE ";" "|" got_lld "${choice_LLD}")
        endif()
        set(got ok)
        if(choice_ERROR)
            set(got refused)
        endif()
        if(NOT got_lld STREQUAL want_lld OR NOT got STREQUAL want)
            message(SEND_ERROR "LinkerChoice: ${compiler} [${settings}] [${configs}]: lld for "
                "[${got_lld}], ${got} (${choice_ERROR}); want lld for [${want_lld}], ${want}")
            set_property(GLOBAL APPEND PROPERTY GH_LINKER_CHOICE_FAILED case)
        endif()
        set_property(GLOBAL APPEND PROPERTY GH_LINKER_CHOICE_CASES case)
    endfunction()

    set(release "CMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
    set(four_configs "Debug|Release|RelWithDebInfo|MinSizeRel")
    set(four_flags "CMAKE_CXX_FLAGS_DEBUG=-g|${release}|CMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG")
    string(APPEND four_flags "|CMAKE_CXX_FLAGS_MINSIZEREL=-Os -DNDEBUG")
    # The sanitizer build, the Release build, a build without a build type.
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS_DEBUG=-O1 -g1 -gz" "Debug" all ok)
    gh_linker_choice_case(GNU "${release}" "Release" "" ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" "Release" "" ok)
    gh_linker_choice_case(GNU "" "" all ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS=-Og" "" all ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS=-Os" "" "" ok)
    # The last -O counts, the configuration's after the common flags.
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS=-O2|CMAKE_CXX_FLAGS_DEBUG=-g" "Debug" "" ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS=-O2|CMAKE_CXX_FLAGS_DEBUG=-O0" "Debug" all ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS_DEBUG=-O3 -O1" "Debug" all ok)
    # Other compilers keep lld.
    gh_linker_choice_case(Clang "${release}" "Release" all ok)
    # A multi-configuration generator: each configuration by its own flags.
    gh_linker_choice_case(GNU "${four_flags}" "${four_configs}" "Debug" ok)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS_DEBUG=-O1|CMAKE_CXX_FLAGS_RELEASE=-O1" "Debug|Release" all ok)
    # lld named by the one who configures, for an optimised configuration.
    gh_linker_choice_case(GNU "${release}|CMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld" "Release" "" refused)
    gh_linker_choice_case(GNU "${release}|CMAKE_SHARED_LINKER_FLAGS_RELEASE=-Wl,-O1 -fuse-ld=lld" "Release" "" refused)
    gh_linker_choice_case(GNU "${release}|CMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld" "Release" "" refused)
    gh_linker_choice_case(GNU "${release}|CMAKE_LINKER_TYPE=lld" "Release" "" refused)
    gh_linker_choice_case(GNU "${four_flags}|CMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld" "${four_configs}" "Debug" refused)
    gh_linker_choice_case(GNU "CMAKE_CXX_FLAGS_DEBUG=-O1|CMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld" "Debug" all ok)
    gh_linker_choice_case(GNU "${release}|CMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold" "Release" "" ok)
    gh_linker_choice_case(GNU "${release}|CMAKE_EXE_LINKER_FLAGS_DEBUG=-fuse-ld=lld" "Release" "" ok)
    gh_linker_choice_case(Clang "${release}|CMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld" "Release" all ok)

    get_property(cases GLOBAL PROPERTY GH_LINKER_CHOICE_CASES)
    get_property(failed GLOBAL PROPERTY GH_LINKER_CHOICE_FAILED)
    list(LENGTH cases cases)
    list(LENGTH failed failed)
    if(failed)
        message(FATAL_ERROR "LinkerChoice: ${failed} of ${cases} cases failed")
    endif()
    message(STATUS "LinkerChoice: ${cases} cases passed")
endif()
