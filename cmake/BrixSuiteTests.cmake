# Read by ctest (through the test include file that brix_test writes) before it runs the tests: lists the tests of one
# GoogleTest executable and registers one ctest entry per suite, which runs the whole suite in one process
# (--gtest_filter=Suite.*). Starting the process, the sanitizer runtime and the GL context once per suite instead of
# once per test is most of a test run's time; the test main resets every process-wide hook after each test, so the
# tests of a suite stay independent. gtest names every test it runs, so a failure (or a crash) in the output still
# names its test. A suite's number of tests is its cost, so that a first run (no times measured yet) starts the
# large suites early instead of ending on them (times the executable's cost per test, for tests of many seconds).
#
# brix_write_suite_tests(<executable> <entries file> <working folder> <labels> <cost per test>): writes the entries to
# the file.
function(brix_write_suite_tests exe entries_file working_dir labels cost_per_test)
    execute_process(
        COMMAND "${exe}" --gtest_list_tests
        WORKING_DIRECTORY "${working_dir}"
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result
        TIMEOUT 120)
    get_filename_component(exe_name "${exe}" NAME)
    if(NOT result EQUAL 0)
        # A listing that fails becomes a failing entry that lists again, so the run shows why.
        file(WRITE "${entries_file}"
             "add_test([==[${exe_name}:list]==] [==[${exe}]==] --gtest_list_tests)\n"
             "set_tests_properties([==[${exe_name}:list]==] PROPERTIES LABELS [==[${labels}]==])\n")
        return()
    endif()

    # Only the names matter: the comments after them (type and value parameters) may hold any character, and CMake's
    # list splitting trips over semicolons and square brackets.
    string(REGEX REPLACE "[][;]" "_" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites)
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(enabled_${suite} 0)
        elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
            if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
                math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
            endif()
        endif()
    endforeach()

    set(entries "")
    foreach(suite IN LISTS suites)
        set(entry "${exe_name}:${suite}")
        math(EXPR cost "${enabled_${suite}} * ${cost_per_test}")
        string(APPEND entries
               "add_test([==[${entry}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
               "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==] "
               "ENVIRONMENT ALSOFT_DRIVERS=null LABELS [==[${labels}]==] COST ${cost})\n")
        if(enabled_${suite} EQUAL 0)
            # Every test of the suite is disabled: shown as such, as gtest itself would.
            string(APPEND entries "set_tests_properties([==[${entry}]==] PROPERTIES DISABLED TRUE)\n")
        endif()
    endforeach()
    file(WRITE "${entries_file}" "${entries}")
endfunction()
