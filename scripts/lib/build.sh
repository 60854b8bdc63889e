# Building blocks of scripts/test, scripts/demo and scripts/bench.  Sourced
# with the current directory at the top of the tree.

# What building the module, the simulator and the tests needs from Debian.
build_packages=(build-essential cmake perl rsync libreadline-dev libtirpc-dev libevent-dev
                libgtest-dev libgmock-dev googletest nlohmann-json3-dev)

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

# build_module TREE HVSIM_PREFIX [MAKE_VARIABLE=VALUE...]: the EPICS build of
# the tree on the simulator, every warning of the module's code an error.
build_module() {
    local tree=$1 hvsim=$2
    shift 2
    make -C "$tree" -s -j"$jobs" HVSIM="$hvsim" MORVANE_WERROR=YES "$@"
}

# run_module_tests TREE: every test folder under prove; the closing lines
# name the folders that failed.  The tests set up the crates they serve.
run_module_tests() {
    local tree=$1
    HVSIM_CRATE= HVSIM_CLOCK= HVSIM_LATENCY_US= make -C "$tree" -s -j"$jobs" runtests
}

# copy_tree DEST: the sources of this tree, for a build of their own
# (sanitizers); what the EPICS build made here stays out.
copy_tree() {
    mkdir -p "$1"
    rsync -a --delete --exclude /build --exclude /.git --exclude 'O.*' --exclude /bin \
        --exclude /lib --exclude /db --exclude /dbd --exclude /include \
        --exclude /configure/CONFIG_SITE.local --exclude .tests-failed.log ./ "$1/"
}
