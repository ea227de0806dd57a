// An LD_PRELOAD shim for the benchmarks: fsync and fdatasync succeed at once,
// so that a run's wall time shows the program's own work without the disk's.
// Built by hand (see CONTRIBUTING, Performance):
//   c++ -shared -fPIC -O2 -o no_sync.so bench/no_sync.cpp
extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
