# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # The tests' precompiled headers (tests/CMakeLists.txt) are cached only where ccache is told that they were made
    # without time stamps and that their macros may differ from the source's. In depend mode a miss takes the headers
    # from the compiler's dependency file instead of running the preprocessor first: that run was a tenth of a test
    # source's compile time in a build with an empty cache.
    set(_ccache env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_DEPEND=1
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
endif()

add_library(brix_options INTERFACE)
target_compile_options(brix_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Each class's init/initWith takes its own arguments and hides its bases' by design (two-phase construction).
    target_compile_options(brix_options INTERFACE -Wno-overloaded-virtual)
endif()
target_include_directories(brix_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

option(BRIX_SANITIZE_VPTR "Check dynamic types too (UndefinedBehaviorSanitizer's vptr) in the test build" OFF)
if(BRIX_SANITIZE STREQUAL "ON")
    # Halt on the first finding: a sanitizer report is a failed test, never a warning.
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(NOT BRIX_SANITIZE_VPTR)
        # The dynamic type check puts a lookup before every member call on a class with virtual functions: it was a
        # sixth of the optimised code's compile time and more than a fifth of a level scan's. The other checks stay;
        # a wrong downcast's access past the real object is still AddressSanitizer's. The fuzzing build keeps it.
        list(APPEND _san -fno-sanitize=vptr)
    endif()
    # Nor the object-size check: an access past an object whose size the optimiser knows is an access into a redzone,
    # which AddressSanitizer reports anyway, and the check was an eighth of the optimised code's compile time (a third
    # for the text library). The fuzzing build keeps it.
    list(APPEND _san -fno-sanitize=object-size)
    add_compile_options(${_san})
    add_link_options(-fsanitize=address,undefined)
    # The test build fails on a warning of our code, so that none creeps back in (the Release build shows them).
    target_compile_options(brix_options INTERFACE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Edge counters for the fuzz targets this build links too (libFuzzer is guided by them): about 3 % on the
        # tests' time, where the comparison tracing of the fuzzing build below doubles it, and no third build.
        add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
    endif()
elseif(BRIX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(BRIX_SANITIZE STREQUAL "fuzzer")
    # A build for long searches of one target: libFuzzer's full coverage (comparisons traced too) in every library;
    # only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT BRIX_SANITIZE STREQUAL "OFF")
    message(FATAL_ERROR "BRIX_SANITIZE must be OFF, ON, thread or fuzzer, not ${BRIX_SANITIZE}")
endif()

# The sanitized builds (the test build, ThreadSanitizer, the fuzz targets) optimise less and keep only line tables: they
# build in about half the time of -O2 -g, the tests hardly run slower, and a sanitizer's stack trace still names file
# and line (inlined frames too). The frame pointers above keep the traces whole.
if(NOT BRIX_SANITIZE STREQUAL "OFF")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(_lines -gline-tables-only)
    else()
        set(_lines -g1)
    endif()
    string(JOIN " " _flags -O1 ${_lines} -DNDEBUG)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "${_flags}")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${_flags}")
    # Executables at a fixed address: a position-independent test executable carries a relocation for every pointer
    # in its data (more than a million with the sanitizers' tables), and each of the hundreds of test processes, and
    # every child a kill test starts, applied them all and copied the pages they sit on before its first test.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

# Unity builds: each target compiles its sources in batches of up to 16 files (a library all of them in one: see
# brix_library), so that the headers, the templates and the inline functions they share are compiled once per batch
# instead of once per file. The sources of one folder must therefore not define the same name twice at file scope
# (anonymous namespaces and statics included): name file-local helpers after what they do in that file.
# BRIX_UNITY=OFF builds file by file (to check a file alone).
option(BRIX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${BRIX_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
if(BRIX_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns of a class whose base or member has internal linkage when the class sits in an included file, as it
    # would in a header that several translation units share. In a batch every source is an included file, so each
    # test fixture in an anonymous namespace would be reported, although each source still lands in one unit only.
    add_compile_options(-Wno-subobject-linkage)
endif()

# A faster linker than the default: a test build links a hundred executables over the same static libraries. gold
# (from binutils) for GCC; lld for clang, where gold warns at each sanitized link that it cannot export one of
# AddressSanitizer's local symbols.
include(CheckLinkerFlag)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    check_linker_flag(CXX -fuse-ld=gold BRIX_LINKER_GOLD)
    if(BRIX_LINKER_GOLD)
        add_link_options(-fuse-ld=gold)
    endif()
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    check_linker_flag(CXX -fuse-ld=lld BRIX_LINKER_LLD)
    if(BRIX_LINKER_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/BrixVersion.h.in ${PROJECT_BINARY_DIR}/generated/BrixVersion.h @ONLY)

# brix_library(name SOURCES ... DEPS ... [PRIVATE_DEPS ...]): one static library per source folder. PRIVATE_DEPS
# stay inside the library: their include paths do not reach the layers above (the platform libraries' way).
# A library compiles as one batch however many sources it has: each further batch compiled the inline functions and
# templates of the shared headers again, which in the optimised, instrumented build was a sixth of the larger
# libraries' time (the element library 45 s to 35 s); an edit there recompiles the whole folder.
function(brix_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    target_link_libraries(${name} PUBLIC brix_options ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
endfunction()

# brix_add_layers(folder...): the layer folders in order; a listed folder without a CMakeLists.txt is an error.
function(brix_add_layers)
    foreach(folder IN LISTS ARGN)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            message(FATAL_ERROR "BRIX_SOURCE_FOLDERS lists ${folder}, which has no CMakeLists.txt")
        endif()
        add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/${folder})
    endforeach()
endfunction()

# brix_add_subfolders(): every folder below the current one that holds a CMakeLists.txt, at any depth, in name
# order. The one way the consumers of the layers (tests, fuzz targets) find their parts.
function(brix_add_subfolders)
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(folder ${list_file} DIRECTORY)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# brix_no_fuzz_counters(): the targets of the calling folder and the folders below, which no fuzz target links (the
# tests, the benchmarks, the tools), compile without the fuzzers' edge counters: a fifth of a test source's compile
# time in the sanitized build, and of no use outside a fuzz target.
function(brix_no_fuzz_counters)
    if(BRIX_SANITIZE STREQUAL "ON" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fno-sanitize-coverage=inline-8bit-counters,pc-table)
    endif()
endfunction()

# brix_test_flags(target): the flags of the tests' own sources.
function(brix_test_flags target)
    if(BRIX_SANITIZE STREQUAL "ON" OR BRIX_SANITIZE STREQUAL "thread")
        # The tests' own sources unoptimised in the sanitized builds: they compile in ~20 % less time (under
        # ThreadSanitizer in 60 % less), and a test's time goes to the code it drives, which stays at -O1.
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(BRIX_SANITIZE STREQUAL "ON")
        # Nor do they check each of their own member accesses for a null or misaligned object: at -O0 those two checks
        # were a fifth of a test source's compile time. A null access there still stops the test with
        # AddressSanitizer's report and stack; the code under test keeps every check.
        target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC 12 at -O2 (the Release build) warns -Wrestrict on std::string concatenations it has inlined, a false
        # positive; the tests build their texts that way freely. The code under test is written around it instead.
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# brix_precompiled_headers(name header DEPS ...): an object library that precompiles header once (clang's builds
# only; nothing elsewhere), for the targets that share it to take with target_precompile_headers(... REUSE_FROM name).
# Made without a time stamp, so that ccache can cache the sources built on it.
function(brix_precompiled_headers name header)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_precompile_headers(${name} PRIVATE ${header})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
endfunction()

# brix_test_headers(target game): the tests' shared headers, precompiled (tests/CMakeLists.txt, clang's builds only),
# put before each source of target: the game's when game is true, else the engine's.
function(brix_test_headers target game)
    if(TARGET brix_test_headers_engine)
        if(game)
            target_precompile_headers(${target} REUSE_FROM brix_test_headers_game)
        else()
            target_precompile_headers(${target} REUSE_FROM brix_test_headers_engine)
        endif()
    endif()
endfunction()

# brix_test(name [THREADED] [COST_PER_TEST n] SOURCES ... DEPS ...): one GoogleTest executable, registered with ctest
# as entries of a few whole suites each, named <executable>:<suite>+<suite>... (cmake/BrixSuiteTests.cmake, run by
# ctest when the executable is newer than its list). THREADED executables are built and run once more under
# ThreadSanitizer (target brix_threaded_tests, label threaded): those whose code under test starts or shares threads
# of its own (the screens that only drive those parts run under the sanitized build alone, which keeps the threaded
# stage affordable). COST_PER_TEST weighs the tests of an executable whose tests take seconds each (at least about
# that many): fewer of its suites share an entry, and a first run (no times measured yet) starts its entries early
# instead of ending on one of them.
function(brix_test name)
    cmake_parse_arguments(ARG "THREADED" "COST_PER_TEST" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_COST_PER_TEST)
        set(ARG_COST_PER_TEST 1)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE brix_test_support ${ARG_DEPS})
    brix_test_flags(${name})
    string(REGEX MATCH "^${PROJECT_SOURCE_DIR}/tests/(game|tools|app)(/|$)" game_test "${CMAKE_CURRENT_SOURCE_DIR}")
    brix_test_headers(${name} "${game_test}")
    set(labels unit)
    if(ARG_THREADED)
        set(labels threaded)
        add_dependencies(brix_threaded_tests ${name})
    endif()
    set(script ${PROJECT_SOURCE_DIR}/cmake/BrixSuiteTests.cmake)
    set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    set(exe "$<TARGET_FILE:${name}>")
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[${exe}]==])
    if(NOT EXISTS [==[${entries}]==] OR NOT [==[${entries}]==] IS_NEWER_THAN [==[${exe}]==]
       OR NOT [==[${entries}]==] IS_NEWER_THAN [==[${script}]==]
       OR NOT [==[${entries}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
        include([==[${script}]==])
        brix_write_suite_tests([==[${exe}]==] [==[${entries}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${labels}
                               ${ARG_COST_PER_TEST})
    endif()
    include([==[${entries}]==])
else()
    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
