// Workers: the program's only threads, for the passes over a long layout,
// which share their chunks out among processors. The platform runs them;
// nothing here prints, and nothing names the system.
#ifndef TOVREK_TEXTFILE_WORKERS_H
#define TOVREK_TEXTFILE_WORKERS_H

// How many processors the program may keep busy at once; at least 1.
int worker_processors();

// Runs work(context, 0) on the calling thread and work(context, i) for each
// 0 < i < count on a thread of its own, all at once, and returns when every
// one has returned: 0. -1 when the threads could not all be had; then none
// has run, and the caller does the work another way.
int run_workers(void (*work)(void *context, int index), void *context, int count);

// Waits until done(context) holds: asking again for a moment, then asleep
// until a worker_wake. done must read only what changes before a wake.
void worker_wait(bool (*done)(const void *context), const void *context);
// Wakes the workers asleep in worker_wait, after a change they may wait for.
void worker_wake();

#endif
