#!/usr/bin/env bash
# The ctest entries written for one test executable (cmake/BrixSuiteTests.cmake), over a stand-in executable that
# lists a few suites: neighbours share an entry up to the budget of 40 inclusive, a suite over it stands alone, a wholly
# disabled suite is a disabled entry of its own (its neighbours still share theirs), the last batch is written, and
# every entry runs exactly its suites.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# suite <header> <count> [<test comment>]: a suite of count tests as gtest lists it (a comment after each test name,
# as value-parameterised tests have).
suite() {
    echo "$1"
    for i in $(seq "$2"); do echo "  t$i${3:+  $3}"; done
}
{
    echo '#!/bin/sh'
    echo "cat <<'OUT'"
    suite A. 10
    suite 'B/Param.  # TypeParam = std::vector<int; char>' 20 '# GetParam() = [1]'
    suite Big. 50
    suite C. 5
    echo 'Off.'
    echo '  DISABLED_off1'
    suite D. 30
    suite E. 5
    echo 'OUT'
} >"$work/fake_tests"
chmod +x "$work/fake_tests"

cat >"$work/write.cmake" <<'CMAKE'
include(${SCRIPT})
brix_write_suite_tests(${EXE} ${OUT} /tmp unit 1)
CMAKE
cmake -DSCRIPT="$script" -DEXE="$work/fake_tests" -DOUT="$work/entries.cmake" -P "$work/write.cmake" || exit 1

failed=0
fail() { echo "FAILED: $*"; failed=1; }
names="$(grep -o 'add_test(\[==\[[^]]*' "$work/entries.cmake" | sed 's/add_test(\[==\[//')"
expected="fake_tests:A+B/Param
fake_tests:Big
fake_tests:Off
fake_tests:C+D+E"
[ "$names" = "$expected" ] || fail "the entries are"$'\n'"$names"$'\n'"instead of"$'\n'"$expected"
grep -q 'fake_tests:A+B/Param\]==\] \[==\[[^]]*\]==\] \[==\[--gtest_filter=A\.\*:B/Param\.\*\]==\]' \
    "$work/entries.cmake" || fail "the shared entry does not run A and B/Param"
grep -q 'fake_tests:A+B/Param\]==\] PROPERTIES .* COST 30)' "$work/entries.cmake" ||
    fail "the shared entry does not cost its two suites' 30 tests"
grep -q 'fake_tests:Off\]==\] PROPERTIES DISABLED TRUE' "$work/entries.cmake" || fail "Off is not a disabled entry"
grep -q 'fake_tests:C+D+E\]==\] \[==\[[^]]*\]==\] \[==\[--gtest_filter=C\.\*:D\.\*:E\.\*\]==\]' \
    "$work/entries.cmake" || fail "the last entry, across the disabled suite, does not run C, D and E"
grep -q 'fake_tests:C+D+E\]==\] PROPERTIES .* COST 40)' "$work/entries.cmake" ||
    fail "the last entry does not take suites up to the whole budget"
[ "$failed" -eq 0 ] && echo "The entries are as expected."
exit "$failed"
