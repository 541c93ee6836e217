# Sourced by test.sh, run.sh and bench.sh: lets build trees of the same sources share ccache entries whatever
# folder they sit in, without relying on a machine's own ccache configuration.
__ccache_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Paths under the parent of the project root are hashed relative to the build folder, so sibling checkouts
# (and two build trees of one checkout at the same depth) hit the same entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$__ccache_top")}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# A compiler is recognised by its contents, not by its time stamp, so a reinstalled one keeps the cache.
export CCACHE_COMPILERCHECK=${CCACHE_COMPILERCHECK:-content}
unset __ccache_top
