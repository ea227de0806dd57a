// What a POSIX process needs besides its files: standard handles that are
// open, writes that fail rather than kill, and a library cut back before a
// signal that stops the run ends the process.
#ifndef TOVREK_TEXTFILE_POSIX_PROCESS_H
#define TOVREK_TEXTFILE_POSIX_PROCESS_H

#include <cstdint>

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were
// not), so that no file of the run can take a standard stream's number.
// 0, or -1.
int posix_open_standard_handles();

// A write that the system refuses because the file may grow no further
// (a file-size limit) or because no one reads it any more (a pipe) becomes
// a failed write, which the run reports, rather than a signal that kills
// the process in the middle of a part. 0, or -1.
int posix_ignore_write_signals();

// The file layer's cut_back_on_signal (see file.h): from now on, every
// signal that would end the process but a crash's (which the library's
// journal covers) first cuts the file on handle back to length. 0, or -1.
int posix_cut_back_on_signal(int handle, int64_t length);
// The handle's close has returned: no signal cuts its file any more.
void posix_forget_cut_back(int handle);

#endif
