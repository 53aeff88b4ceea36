# Sourced by run.sh, test.sh and bench.sh: installs what is missing and sets up the compiler
# cache, so repeated builds (also in fresh clones on the same machine) are fast.
./scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
