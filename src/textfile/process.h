// What a run needs of its process besides its files, made ready before the
// run: the three standard handles open, so that no file of the run takes a
// standard stream's number and the messages always have somewhere to go,
// and writes that the system refuses reported as failed writes rather than
// ending the process in the middle of a part. The POSIX build has it in
// posix_process.cpp, the Windows build in win32_process.cpp.
#ifndef TOVREK_TEXTFILE_PROCESS_H
#define TOVREK_TEXTFILE_PROCESS_H

// 0, or -1 when the process cannot be made ready.
int process_setup();

#endif
