# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_library(brix_options INTERFACE)
target_compile_options(brix_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(brix_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)

if(BRIX_SANITIZE STREQUAL "ON")
    # Halt on the first finding: a sanitizer report is a failed test, never a warning.
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(-fsanitize=address,undefined)
    # The test build fails on a warning of our code, so that none creeps back in (the Release build shows them).
    target_compile_options(brix_options INTERFACE -Werror)
elseif(BRIX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(BRIX_SANITIZE STREQUAL "fuzzer")
    # Coverage for libFuzzer in every library; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT BRIX_SANITIZE STREQUAL "OFF")
    message(FATAL_ERROR "BRIX_SANITIZE must be OFF, ON, thread or fuzzer, not ${BRIX_SANITIZE}")
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/BrixVersion.h.in ${PROJECT_BINARY_DIR}/generated/BrixVersion.h @ONLY)

# brix_library(name SOURCES ... DEPS ... [PRIVATE_DEPS ...]): one static library per source folder. PRIVATE_DEPS
# stay inside the library: their include paths do not reach the layers above (the platform libraries' way).
function(brix_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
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

# brix_test(name [THREADED] SOURCES ... DEPS ...): one GoogleTest executable, its tests registered with ctest.
# THREADED executables are built and run once more under ThreadSanitizer (target brix_threaded_tests, label threaded).
function(brix_test name)
    cmake_parse_arguments(ARG "THREADED" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE brix_test_support ${ARG_DEPS})
    set(labels unit)
    if(ARG_THREADED)
        set(labels threaded)
        add_dependencies(brix_threaded_tests ${name})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null" LABELS ${labels})
endfunction()
