// The Win32 process matters inside the file layer: the stops (Ctrl-C,
// Ctrl-Break, the closing of the console window) held while the run
// changes its library. The process's set-up is process.h's.
#ifndef TOVREK_TEXTFILE_WIN32_PROCESS_H
#define TOVREK_TEXTFILE_WIN32_PROCESS_H

// The file layer's hold_stops and pending_stop (see file.h).
int win32_hold_stops();
int win32_pending_stop();

#endif
