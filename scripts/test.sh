#!/usr/bin/env bash
# Sets up, builds (release and AddressSanitizer+UBSan) and runs every test:
# engine, command-line tool, workbench (offscreen Qt), and as root a Slurm
# array job on a single-node Slurm; then the install and package tests on the
# release build.
set -euo pipefail
cd "$(dirname "$0")/.."
# As root the Slurm integration test runs too (a single-node Slurm started by
# the test): its packages, slurm-wlm and munge, are installed with the others.
if [ "$(id -u)" -eq 0 ]; then export MORVANE_SLURM=1; fi
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
for preset in release asan; do
  # Warnings are errors here: the tree builds without one.
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
# clang-tidy's bounded pass: the files layer (scripts/tidy.sh runs it over everything).
scripts/tidy.sh -p build $(git ls-files 'files/*.cpp' | grep -v '_test\.cpp$')
# The installed tree, consumers of the library and the Debian packages (release build).
tests/install_test.sh build
