# The build of the tests under a sanitizer (scripts/test-sanitizers, scripts/test-tsan). Sourced,
# not run.

# configure_sanitizer_build SOURCE BUILD SANITIZERS [COMPILE-FLAG...]
# Configures BUILD from SOURCE with the tests and without the benchmarks, warnings as errors, every
# file compiled and linked with -fsanitize=SANITIZERS (and the further compile flags).
configure_sanitizer_build() {
  local source=$1 build=$2 sanitizers=$3
  shift 3
  local flags="-O1 -g -fno-omit-frame-pointer -fsanitize=$sanitizers${*:+ $*}"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DYH_WERROR=ON -DYH_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$sanitizers"
}
