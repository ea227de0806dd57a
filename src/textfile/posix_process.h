// The POSIX process matters inside the file layer: the stops held while the
// run changes its library, and the standard handles the set-up finds open.
// The process's set-up is process.h's.
#ifndef TOVREK_TEXTFILE_POSIX_PROCESS_H
#define TOVREK_TEXTFILE_POSIX_PROCESS_H

// The file layer's hold_stops and pending_stop (see file.h) over the
// signals whose default action ends the process.
int posix_hold_stops();
int posix_pending_stop();

// Whether the handle is open. The fstat that asks is the one from which the
// file layer knows the handle's kind and identity for the rest of the run,
// so that a standard handle's facts are taken once.
bool posix_handle_is_open(int handle);

#endif
