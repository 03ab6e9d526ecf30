#!/usr/bin/env bash
# How CTest runs each test of the GoogleTest programs (tests/CMakeLists.txt): the program with its
# arguments, its output passed on as it comes. The test passes only when GoogleTest gave its verdict
# on it ("[  PASSED  ] 1 test.", or "[  SKIPPED ] 1 test", which CTest then counts as skipped) and
# the program then ended with status 0. A program that ends before that verdict (an _exit() or
# exit() inside the code under test) fails whatever its status, and so does one whose status is not
# 0 after it (a leak report at its exit). CTest's discovery of the tests (--gtest_list_tests) runs
# the program as it is.
set -u
for argument in "$@"; do
  if [[ "$argument" == --gtest_list_tests ]]; then exec "$@"; fi
done

# The program ends with this script (CTest's time limit ends the script); standard errors come in
# the order the program wrote them, among its standard output.
setpriv --pdeathsig KILL -- "$@" --gtest_color=no 2>&1 | awk '
  { print; fflush() }
  /^\[  PASSED  \] 1 test\.$/ || /^\[  SKIPPED \] 1 test, listed below:$/ { verdict = "given" }
  /^\[  FAILED  \] 1 test, listed below:$/ { verdict = "failed" }
  END { exit verdict == "given" ? 0 : verdict == "failed" ? 2 : 1 }'
statuses=("${PIPESTATUS[@]}")
program=${statuses[0]}
verdict=${statuses[1]}
if (( program > 128 )); then
  echo "The test program was ended by signal $((program - 128)) ($(kill -l "$((program - 128))" 2>/dev/null))."
  exit "$program"
fi
if (( verdict == 2 )); then
  exit $(( program != 0 ? program : 1 ))
fi
if (( verdict != 0 )); then
  echo "The test program ended with status $program before GoogleTest's verdict on the test: the test fails."
  exit 1
fi
if (( program != 0 )); then
  echo "The test program ended with status $program after GoogleTest's verdict: the test fails."
  exit "$program"
fi
exit 0
