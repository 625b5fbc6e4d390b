# gh_clone_path_definitions(TARGET)
#
# A test program's definitions that name a folder or program of this clone
# or build (GH_DEMO_INSTALL_DIR="<build>/demo-install",
# GH_GAMEHALL_EXE="$<TARGET_FILE:GameHall>"...) make each of its compiles
# differ from clone to clone, so a fresh clone was served nothing from the
# compiler cache for them: nearly half of the test build's compile time,
# the client suites' largest files among it. Here each such definition
# becomes a call, GH_DEMO_INSTALL_DIR=GhClonePath(0) (the same in every
# clone), and one small file the build writes for the program holds the
# table of values. A test reads the macro as a const char * as before.
set(GH_CLONE_PATH_HEADER ${CMAKE_CURRENT_LIST_DIR}/ClonePath.h)
include(${CMAKE_CURRENT_LIST_DIR}/TestSources.cmake)

function(gh_clone_path_definitions target)
    set(values)
    set(index 0)
    # Rewrites the list named by VAR; the values land in the table.
    macro(gh_cp_rewrite var)
        set(rewritten)
        foreach(def IN LISTS ${var})
            if(def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
                set(name "${CMAKE_MATCH_1}")
                set(value "${CMAKE_MATCH_2}")
                string(FIND "${value}" "${CMAKE_SOURCE_DIR}/" in_source)
                string(FIND "${value}" "${CMAKE_BINARY_DIR}/" in_binary)
                string(FIND "${value}" "$<TARGET_FILE" target_file)
                if(in_source EQUAL 0 OR in_binary EQUAL 0 OR target_file EQUAL 0)
                    list(APPEND rewritten "${name}=GhClonePath(${index})")
                    string(APPEND values "        \"${value}\", // ${index}: ${name}\n")
                    math(EXPR index "${index} + 1")
                    continue()
                endif()
            endif()
            list(APPEND rewritten "${def}")
        endforeach()
        set(${var} "${rewritten}")
    endmacro()

    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    if(defs)
        gh_cp_rewrite(defs)
        set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${defs}")
    endif()
    # A file's own definitions are the folder's, shared by every program
    # that compiles the file: only the files of the program's own folder
    # (tests/Update for test_Update), which no other program compiles, are
    # rewritten with this program's table.
    string(REGEX REPLACE "^test_" "" suite "${target}")
    gh_test_source_paths(${target} sources paths)
    foreach(path IN LISTS paths)
        string(FIND "${path}" "${CMAKE_CURRENT_SOURCE_DIR}/${suite}/" own)
        if(NOT own EQUAL 0)
            continue()
        endif()
        get_source_file_property(defs "${path}" COMPILE_DEFINITIONS)
        if(defs)
            gh_cp_rewrite(defs)
            set_source_files_properties("${path}" PROPERTIES COMPILE_DEFINITIONS "${defs}")
        endif()
    endforeach()
    if(index EQUAL 0)
        return()
    endif()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/clone-paths/${target}.cpp)
    file(GENERATE OUTPUT ${table} CONTENT
"// Made by the build: the folders and programs this test program reads.
#include \"${GH_CLONE_PATH_HEADER}\"

const char *GhClonePath(int Index)
{
    static const char *const Values[] = {
${values}    };
    return Values[Index];
}
")
    target_sources(${target} PRIVATE ${table})
    target_compile_options(${target} PRIVATE "SHELL:-include ${GH_CLONE_PATH_HEADER}")
endfunction()
