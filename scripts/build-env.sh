# Sourced by run.sh, test.sh and bench.sh: installs what is missing and sets up the compiler
# cache, so repeated builds (also in fresh clones on the same machine) are fast.
./scripts/install-deps.sh
# Paths under the checkout are hashed relative to it and the working folder is not hashed (the
# build names no absolute path in debug information, see CMakeLists.txt), so a fresh clone in
# another folder hits what an earlier build compiled. One sanitizer and fuzz build take about
# 0.3 GB of the (compressed) cache; 20 GB keeps the builds of many versions and branches.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
