#!/usr/bin/env bash
# The ctest entries written for one test executable (cmake/BrixSuiteTests.cmake), over a stand-in executable that
# lists a few suites: neighbours share an entry up to the budget of 40 inclusive, a suite over it stands alone, a wholly
# disabled suite is a disabled entry of its own (its neighbours still share theirs), the last batch is written, and
# every entry runs exactly its suites.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Tests per suite: A 10, B 20, Big 50, C 5, Off (disabled only), D 30, E 5; type and value comments as gtest prints.
cat >"$work/fake_tests" <<'LIST'
#!/bin/sh
cat <<'OUT'
A.
  a1
  a2
  a3
  a4
  a5
  a6
  a7
  a8
  a9
  a10
B/Param.  # TypeParam = std::vector<int; char>
LIST
for i in $(seq 20); do echo "  b$i  # GetParam() = [$i]" >>"$work/fake_tests"; done
echo "Big." >>"$work/fake_tests"
for i in $(seq 50); do echo "  big$i" >>"$work/fake_tests"; done
cat >>"$work/fake_tests" <<'LIST'
C.
  c1
  c2
  c3
  c4
  c5
Off.
  DISABLED_off1
D.
LIST
for i in $(seq 30); do echo "  d$i" >>"$work/fake_tests"; done
echo "E." >>"$work/fake_tests"
for i in $(seq 5); do echo "  e$i" >>"$work/fake_tests"; done
echo "OUT" >>"$work/fake_tests"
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
