// The POSIX process matters inside the file layer: a library cut back
// before a signal that stops the run ends the process. The process's set-up
// is process.h's.
#ifndef TOVREK_TEXTFILE_POSIX_PROCESS_H
#define TOVREK_TEXTFILE_POSIX_PROCESS_H

#include <cstdint>

// The file layer's cut_back_on_signal (see file.h): from now on, every
// signal that would end the process but a crash's (which the library's
// journal covers) first cuts the file on handle back to length. 0, or -1.
int posix_cut_back_on_signal(int handle, int64_t length);
// The handle's close has returned: no signal cuts its file any more.
void posix_forget_cut_back(int handle);

#endif
