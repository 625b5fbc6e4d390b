# Replays every fuzz target's saved corpus (fuzz/corpus/<target>/) through the
# normal test build, so CI exercises the decoders on those inputs with g++ and
# the sanitizers, without needing clang's libFuzzer.
# The replaying main is compiled once for all the targets.
file(GLOB fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
add_library(gh_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
gh_target_defaults(gh_fuzz_replay_main)
foreach(src IN LISTS fuzz_targets)
    get_filename_component(name ${src} NAME_WE)
    set(target fuzz_replay_${name})
    add_executable(${target} ${src} $<TARGET_OBJECTS:gh_fuzz_replay_main>)
    gh_target_defaults(${target})
    target_link_libraries(${target} PRIVATE gh_oxel gh_znnetdriver gh_com)
    add_test(NAME fuzz_replay.${name}
        COMMAND ${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300)
endforeach()
