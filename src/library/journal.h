// The rollback journal of an append: a small file beside the library, made
// under the library's lock before the library changes, that records what the
// library was (its identity, its length and the bytes the append's cut
// removes), so that a run stopped in any way (kill -9, a crash, a power cut)
// leaves a library that the next run puts back as it was. Internal to the
// library file.
//
// The order is what makes it safe: the journal is written and on the disk
// (its folder's entry too) before the library is cut or written; it is
// removed only once the library with its whole new part is on the disk. A
// journal that is torn (its run stopped while writing it) never saw the
// library change and is only removed.
#ifndef TOVREK_LIBRARY_JOURNAL_H
#define TOVREK_LIBRARY_JOURNAL_H

#include <cstddef>

#include "stream.h"

// The journal's name: the library's, with "-tovrek-journal" after it.
enum { journal_path_size = 4096 + 32 };
// 0, or -1 when the name would be too long.
int journal_path_of(const char *library_path, char journal[journal_path_size]);

// Makes the journal of the library the stream is open on, whose end is as
// end says, and has it on the disk. 0; -1 when it cannot be made (a folder
// one may not write in, a full disk), and then none is left.
int write_journal(const char *journal, const stream *library, const stream_end &end);

// Puts the library back as a journal standing beside it says, and removes the
// journal: a journal of this file whose library is still at least as long as
// its cut is rolled back; a torn one, or one of another file, is removed. 0
// when none is left (or none was there); -1 when the library could not be
// put back, and then the journal stays for a later run.
int roll_back_journal(const char *journal, stream *library);

// Removes the journal and has its folder forget it on the disk. 0, or -1.
int remove_journal(const char *journal);

#endif
