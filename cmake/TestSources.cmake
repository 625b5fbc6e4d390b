# gh_test_source_paths(TARGET SOURCES_VAR PATHS_VAR)
#
# A test program's sources as the target lists them (SOURCES_VAR) and, in
# the same order, as absolute paths (PATHS_VAR; a relative one stands in
# the target's source folder). The steps that rework a test program's
# files once their own settings are known (gh_clone_path_definitions,
# gh_batch_test_sources) read and set each file's properties by its
# absolute path.
include_guard(GLOBAL)

function(gh_test_source_paths target sources_var paths_var)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS sources)
        if(IS_ABSOLUTE "${source}")
            list(APPEND paths "${source}")
        else()
            list(APPEND paths "${source_dir}/${source}")
        endif()
    endforeach()
    set(${sources_var} "${sources}" PARENT_SCOPE)
    set(${paths_var} "${paths}" PARENT_SCOPE)
endfunction()
