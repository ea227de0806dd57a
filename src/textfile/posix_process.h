// The POSIX process matters inside the file layer: the stops held while the
// run changes its library. The process's set-up is process.h's.
#ifndef TOVREK_TEXTFILE_POSIX_PROCESS_H
#define TOVREK_TEXTFILE_POSIX_PROCESS_H

// The file layer's hold_stops and pending_stop (see file.h) over the
// signals whose default action ends the process.
int posix_hold_stops();
int posix_pending_stop();

#endif
