# Shared build rules: every target of the tree goes through gh_add_library or
# gh_add_test_suite so warnings, the GBK execution character set and the
# sanitizers stay the same everywhere.

# Release builds at -O2, as the system's own packages are built, where
# CMake would take -O3, and the libraries whose loops the player waits on
# at -O3 (gh_add_library's FULL_SPEED: the canvas, the screen's
# composition, the picture codecs, the rich view, the skins, the packet
# codec): at -O2 the screen composed three times slower and a form
# repainted twice as slowly, and the whole program at -O3 made no
# benchmark faster than that (docs/benchmarks.md). Those libraries' -O3
# adds about 2 % to the Release build's compile time (the whole program's
# would add about 5 %). Release flags of
# one's own (CMAKE_CXX_FLAGS_RELEASE) stay as given, for those libraries
# too: -O3 is added only to a configuration built at -O2, so the linker
# chosen by its flags (cmake/LinkerChoice.cmake) stays right.
set(GH_FULL_SPEED_OPTIONS "")
foreach(lang C CXX)
    if(CMAKE_${lang}_FLAGS_RELEASE STREQUAL "-O3 -DNDEBUG")
        set(CMAKE_${lang}_FLAGS_RELEASE "-O2 -DNDEBUG")
        if(lang STREQUAL "CXX")
            set(GH_FULL_SPEED_OPTIONS "$<$<CONFIG:Release>:-O3>")
        endif()
    endif()
endforeach()

set(GH_WARNINGS -Wall -Wextra)
# g++ 12 reports false -Wrestrict overlaps inside std::string from -O2 (a
# known compiler fault fixed in 13); it would bury real warnings in Release
# builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND GH_WARNINGS -Wno-restrict)
endif()

# The system's strings are GBK (code page 936) bytes; literals must be GBK at
# run time. GB18030 is used as the converter's name: it encodes every GBK
# character with the same bytes as CP936, and unlike iconv's CP936 it can also
# encode the few characters the standard headers hold in literals (<chrono>'s
# micro sign), which would otherwise stop the build.
# clang has no such converter, so fuzz builds with clang keep UTF-8 literals.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(GH_CHARSET -finput-charset=UTF-8 -fexec-charset=GB18030)
else()
    set(GH_CHARSET)
endif()

# ThreadSanitizer build (CI builds the network tests with it); it cannot be
# combined with AddressSanitizer.
option(GH_TSAN "Build with ThreadSanitizer" OFF)
if(GH_TSAN)
    if(GH_SANITIZE)
        message(FATAL_ERROR "GH_TSAN and GH_SANITIZE cannot be combined")
    endif()
    set(GH_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${GH_TSAN_FLAGS})
    add_link_options(${GH_TSAN_FLAGS})
endif()

if(GH_SANITIZE)
    set(GH_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${GH_SAN_FLAGS})
    add_link_options(${GH_SAN_FLAGS})
    # The sanitizer build's programs are not position independent: a
    # position-independent program holding the whole client with its
    # instrumentation carries well over a million relocations that the
    # dynamic loader applies at every start, and the suites start their
    # programs (each test group, every client and server of a run test)
    # hundreds of times. The sanitizers work the same in either.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# Every test program holds the whole client with the sanitizers' runtime;
# lld links one in about a third of GNU ld's time. Used when it is there
# (scripts/setup installs it); GH_LLD=OFF keeps the system's linker.
#
# Only where the code is built at -O1 or below, though: from -O2 GCC's
# zero-length unwind entries, which lld keeps, can hide a function's
# exception handlers (cmake/LinkerChoice.cmake). Each configuration is
# judged by its own flags; with a multi-configuration generator lld links
# only the configurations that are not optimised. Naming lld oneself for
# an optimised configuration (-fuse-ld=lld in the linker flags,
# CMAKE_LINKER_TYPE) stops the configure. GH_OPTIMISED: some configuration
# is compiled beyond -O1.
include(${CMAKE_CURRENT_LIST_DIR}/LinkerChoice.cmake)
option(GH_LLD "Link with lld when the machine has it" ON)
get_property(gh_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(gh_multi_config)
    gh_linker_choice(gh_linker ${CMAKE_CONFIGURATION_TYPES})
else()
    gh_linker_choice(gh_linker ${CMAKE_BUILD_TYPE})
endif()
if(gh_linker_ERROR)
    message(FATAL_ERROR "${gh_linker_ERROR}")
endif()
set(GH_OPTIMISED OFF)
if(gh_linker_OPTIMISED)
    set(GH_OPTIMISED ON)
endif()
set(gh_lld_link "")
if(GH_LLD AND NOT GH_FUZZ AND (gh_linker_LLD_ALL OR gh_linker_LLD))
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" GH_HAVE_LLD)
    if(GH_HAVE_LLD AND gh_linker_LLD_ALL)
        set(gh_lld_link -fuse-ld=lld)
    elseif(GH_HAVE_LLD)
        string(REPLACE ";" "," gh_lld_configs "${gh_linker_LLD}")
        set(gh_lld_link "$<$<CONFIG:${gh_lld_configs}>:-fuse-ld=lld>")
    endif()
    add_link_options(${gh_lld_link})
endif()
if(GH_LLD AND NOT gh_linker_LLD_ALL)
    string(REPLACE ";" ", " gh_described "${gh_linker_OPTIMISED}")
    if(gh_multi_config)
        message(STATUS "Optimised configurations ${gh_described}: linked with the system's linker, not lld")
    else()
        message(STATUS "Optimised build ${gh_described}: linked with the system's linker, not lld")
    endif()
endif()

# A program that loads the desktop's libraries (SDL2 and X for the on-screen
# presenter, the browser engine's toolkit, the session-bus library both
# reach for) takes one list of suppressions for those system libraries:
# the memory they keep for the life of the process or lose in their own
# failed set-up, and their objects our type checks cannot read. The files'
# place is given to that one source only; options given in the environment
# still win.
function(gh_system_library_suppressions target)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers)
    target_sources(${target} PRIVATE ${dir}/Suppressions.cpp)
    set_property(SOURCE ${dir}/Suppressions.cpp TARGET_DIRECTORY ${target} APPEND PROPERTY
        COMPILE_DEFINITIONS GH_LSAN_SUPPRESSIONS="${dir}/lsan.supp" GH_UBSAN_SUPPRESSIONS="${dir}/ubsan.supp"
        GH_TSAN_SUPPRESSIONS="${dir}/tsan.supp")
endfunction()

# Generated header with the build settings (keys, salts, defaults).
set(GH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${GH_GENERATED_DIR})

function(gh_target_defaults target)
    target_compile_options(${target} PRIVATE ${GH_WARNINGS} ${GH_CHARSET})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SourceBatches.cmake)

# gh_add_library(NAME DIR... DEPS dep...) : a static library from every .cpp
# in the given folders (recursively when RECURSE is given; at -O3 in
# Release when FULL_SPEED is given, see above).
# Its files are compiled in batches (cmake/SourceBatches.cmake).
function(gh_add_library name)
    cmake_parse_arguments(ARG "RECURSE;FULL_SPEED" "" "DIRS;DEPS;INCLUDES" ${ARGN})
    set(srcs)
    foreach(d IN LISTS ARG_DIRS)
        if(ARG_RECURSE)
            file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp)
        else()
            file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp)
        endif()
        list(APPEND srcs ${found})
    endforeach()
    if(srcs)
        add_library(${name} STATIC ${srcs})
        gh_target_defaults(${name})
        if(ARG_FULL_SPEED)
            target_compile_options(${name} PRIVATE ${GH_FULL_SPEED_OPTIONS})
        endif()
        target_include_directories(${name} PUBLIC ${ARG_INCLUDES} ${GH_GENERATED_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        # A deferred call reads its arguments when it runs: EVAL puts the name in now.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL gh_batch_library_sources [[${name}]])")
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${ARG_INCLUDES} ${GH_GENERATED_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# The file name with interface version (SONAME) of a library the build
# finds (the first of FILES, full paths), e.g. libcurl.so.4: what the
# program passes to dlopen for a library it loads on first use
# (win/WinLibrary.h), so that it loads the version whose headers it was
# built with.
function(gh_library_soname var files)
    list(GET files 0 file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${file}")
    endif()
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# libFuzzer needs coverage feedback from the libraries it drives, not only
# from the target file: instrument every object of a fuzz build. The first
# sanitizer report ends the run, and every program of the build (the tools
# too) links the sanitizers' run-times its objects call.
if(GH_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(GH_FUZZ_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(-fsanitize=fuzzer-no-link ${GH_FUZZ_SAN_FLAGS})
    add_link_options(${GH_FUZZ_SAN_FLAGS})
endif()
