// What a run needs of its process besides its files, made ready before the
// run: the three standard handles open, so that no file of the run takes a
// standard stream's number and the messages always have somewhere to go,
// and writes that the system refuses reported as failed writes rather than
// ending the process in the middle of a part. And the end of a run that a
// stop (a signal, Ctrl-C) ended: the process ends by that stop, as the one
// who sent it expects. The POSIX build has it in posix_process.cpp, the
// Windows build in win32_process.cpp.
#ifndef TOVREK_TEXTFILE_PROCESS_H
#define TOVREK_TEXTFILE_PROCESS_H

// 0, or -1 when the process cannot be made ready.
int process_setup();

// Ends the process by the stop the file layer's pending_stop gave (see
// file.h): by the signal's own default action, so that a shell sees the
// signal (130 for Ctrl-C), or with the status Windows gives a program that
// Ctrl-C ended.
[[noreturn]] void process_end_by_stop(int stop);

#endif
