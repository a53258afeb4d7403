# Read by ctest (through the test include file that brix_test writes) before it runs the tests: lists the tests of one
# GoogleTest executable and registers its suites as ctest entries, each a run of one process over a few whole suites
# (--gtest_filter=SuiteA.*:SuiteB.*). Starting the process, the sanitizer runtime and the GL context, and the leak
# check at its end, took about half a second per process: a process per suite was a sixth of the tests' CPU time.
# Consecutive suites share an entry while their cost stays within the budget below; a suite over it has an entry of
# its own, so that the long suites still spread over the cores. The test main resets every process-wide hook after
# each test, so the tests of an entry stay independent. An entry is named <executable>:<suite>+<suite>..., so that -R
# finds a suite by its name; gtest names every test it runs, so a failure (or a crash) in the output still names its
# test. A suite's cost is its number of tests times the executable's cost per test (at least about the seconds a test
# takes where that is more than one), so that a first run (no times measured yet) starts the large entries early
# instead of ending on them.
#
# brix_write_suite_tests(<executable> <entries file> <working folder> <labels> <cost per test>): writes the entries to
# the file.

# The most an entry's suites cost together, unless one alone costs more.
set(BRIX_SUITE_BATCH_COST 40)

# The entry of the suites gathered in batch, appended to entries; the batch starts again empty.
macro(_brix_write_batch)
    if(batch)
        list(JOIN batch "+" names)
        list(TRANSFORM batch APPEND ".*")
        list(JOIN batch ":" filter)
        string(APPEND entries
               "add_test([==[${exe_name}:${names}]==] [==[${exe}]==] [==[--gtest_filter=${filter}]==])\n"
               "set_tests_properties([==[${exe_name}:${names}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==] "
               "ENVIRONMENT ALSOFT_DRIVERS=null LABELS [==[${labels}]==] COST ${batch_cost})\n")
        set(batch "")
        set(batch_cost 0)
    endif()
endmacro()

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
    set(batch "")
    set(batch_cost 0)
    foreach(suite IN LISTS suites)
        math(EXPR cost "${enabled_${suite}} * ${cost_per_test}")
        if(cost EQUAL 0)
            # Every test of the suite is disabled: shown as such, as gtest itself would.
            string(APPEND entries
                   "add_test([==[${exe_name}:${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
                   "set_tests_properties([==[${exe_name}:${suite}]==] PROPERTIES DISABLED TRUE "
                   "LABELS [==[${labels}]==])\n")
            continue()
        endif()
        math(EXPR with_it "${batch_cost} + ${cost}")
        if(with_it GREATER BRIX_SUITE_BATCH_COST)
            _brix_write_batch()
        endif()
        list(APPEND batch "${suite}")
        math(EXPR batch_cost "${batch_cost} + ${cost}")
    endforeach()
    _brix_write_batch()
    file(WRITE "${entries_file}" "${entries}")
endfunction()
