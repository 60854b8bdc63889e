# Building blocks of scripts/test, scripts/demo and scripts/bench.  Sourced
# with the current directory at the top of the tree.

# What building the module, the simulator and the tests needs from Debian.
build_packages=(build-essential cmake perl rsync libreadline-dev libtirpc-dev libevent-dev
                libgtest-dev libgmock-dev googletest nlohmann-json3-dev libxml2-dev pkg-config)

jobs=$(nproc)

host_arch() {
    perl "$(sed -n 's/^EPICS_BASE *= *//p' configure/RELEASE.local)/lib/perl/EpicsHostArch.pl"
}

# build_simulator BUILD_DIR PREFIX [CMAKE_OPTION...]: builds the crate
# simulator and installs it into PREFIX, where the EPICS build finds it.
build_simulator() {
    local dir=$1 prefix=$2
    shift 2
    cmake -S simulator -B "$dir" "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs" &&
        cmake --install "$dir" --prefix "$prefix" >/dev/null
}

# run_simulator_tests BUILD_DIR: the simulator's own tests; their output
# only when one fails.
run_simulator_tests() {
    local log=$1/ctest.log
    if ! ctest --test-dir "$1" --output-on-failure -j "$jobs" >"$log" 2>&1; then
        cat "$log"
        return 1
    fi
    tail -n 3 "$log"
}

# build_module TREE HVSIM_PREFIX [MAKE_VARIABLE=VALUE...]: the EPICS build of
# the tree on the simulator, every warning of the module's code an error.
build_module() {
    local tree=$1 hvsim=$2
    shift 2
    make -C "$tree" -s -j"$jobs" HVSIM="$hvsim" MORVANE_WERROR=YES "$@"
}

# run_module_tests TREE HVSIM_PREFIX: every test folder under prove; the
# closing lines name the folders that failed.  The tests set up the crates
# they serve.  A folder whose tests did not run at all is a failure too.
run_module_tests() {
    local tree=$1 hvsim=$2 log folders ran
    log=$(mktemp)
    if ! HVSIM_CRATE= HVSIM_CLOCK= HVSIM_LATENCY_US= HVSIM_NOISE= HVSIM_NOISE_SEED= \
        make -C "$tree" -s -j"$jobs" HVSIM="$hvsim" runtests 2>&1 | tee "$log"; then
        rm -f "$log"
        return 1
    fi
    folders=$(find "$tree/tests" -mindepth 2 -maxdepth 2 -name Makefile | wc -l)
    ran=$(grep -c '^Result: PASS' "$log" || true)
    rm -f "$log"
    if ((ran < folders)); then
        echo "Only $ran of the $folders test folders ran their tests" >&2
        return 1
    fi
}

# run_folder_tests TREE HVSIM_PREFIX FOLDER [MAKE_VARIABLE=VALUE...]: the
# tests of one folder under tests/ under prove.  A failure is only noted in
# TREE/.tests-failed.log there (a run from the top reports it): it is read
# here.
run_folder_tests() {
    local tree=$1 hvsim=$2 folder=$3 failed=$1/.tests-failed.log
    shift 3
    rm -f "$failed"
    HVSIM_CRATE= HVSIM_CLOCK= HVSIM_LATENCY_US= \
        make -C "$tree/tests/$folder" -s -j"$jobs" HVSIM="$hvsim" "$@" runtests || return 1
    if [[ -s $failed ]]; then
        echo "Tests failed in $(tr '\n' ' ' <"$failed")" >&2
        rm -f "$failed"
        return 1
    fi
}

# copy_tree DEST: the sources of this tree, for a build of their own
# (sanitizers); what the EPICS build made here stays out.
copy_tree() {
    mkdir -p "$1"
    rsync -a --delete --exclude /build --exclude /.git --exclude 'O.*' --exclude /bin \
        --exclude /lib --exclude /db --exclude /dbd --exclude /include \
        --exclude /configure/CONFIG_SITE.local --exclude .tests-failed.log ./ "$1/"
}
