// The Win32 process matters inside the file layer: a library cut back
// before Ctrl-C, Ctrl-Break or the closing of the console window ends the
// process. The process's set-up is process.h's.
#ifndef TOVREK_TEXTFILE_WIN32_PROCESS_H
#define TOVREK_TEXTFILE_WIN32_PROCESS_H

#include <cstdint>

#include <windows.h>

// The file layer's cut_back_on_signal (see file.h) for the file open on
// file, which the layer knows as handle: from now on, a console event that
// would end the process first cuts that file back to length, and then ends
// the process with the status of a program stopped by Ctrl-C. 0, or -1.
int win32_cut_back_on_signal(int handle, HANDLE file, int64_t length);
// The handle's close has returned: no event cuts its file any more.
void win32_forget_cut_back(int handle);

#endif
