// The rollback journal of a run that changes a library: a small file beside
// the library, made under the library's lock before the library changes,
// that records what the library was, so that a run stopped in any way
// (kill -9, a crash, a power cut) leaves a library that the next run puts
// back as it was. Internal to the library file.
//
// It records the library's identity; where the run's part begins (the cut:
// an append's logical end, 0 for a new library) and the library's length
// before it; the bytes from the cut to that length, which the cut removes
// (the end mark); a sum of the bytes just before the cut; and the first
// bytes of the part (its header line in a new library, its GROUP line).
//
// A journal is trusted only as far as it is proved, each rule for a reason:
//  1. Found from the file. It is named after the library's own name as its
//     folder holds it, so that every spelling of one library (a symbolic
//     link, "./", /dev/stdout) reaches the same journal.
//  2. Ours. Only a regular file counts, looked at without following a link
//     and opened where it cannot block (a FIFO, a device are never opened).
//     In a folder with the sticky bit, where anyone may make a file that
//     only its owner may remove, one owned by neither the library's owner
//     nor the running user could be a lever of someone who may not change
//     the library, and is not applied.
//  3. Whole. It must sum right. A prefix of a journal was cut short while
//     it was written, before the library changed, and is only removed.
//  4. Of this library as the stopped run left it: the same file, at least
//     as long as the cut, the same bytes before the cut, and from the cut
//     on an unfinished part (a prefix of the part's first bytes, then item
//     lines, the last maybe cut anywhere, and never the ENDGR line that
//     would have finished it). Anything else there (a whole part, another
//     program's bytes, a library copied back over the file) means the
//     journal no longer fits: it is stale, removed, the library left as it
//     is. So a rollback never takes away a whole part, and a journal left
//     after its part was committed does no harm.
//  5. Anything else at the journal's name is never applied and never
//     removed: the run ends before the library changes, naming it.
#ifndef TOVREK_LIBRARY_JOURNAL_H
#define TOVREK_LIBRARY_JOURNAL_H

#include <cstddef>
#include <cstdint>

#include "stream.h"

// A name of the longest a system takes, and the journal's suffix.
enum { journal_path_size = 4096 + 64 };

// Where a library's journal stands: the library's own name as its folder
// holds it, and the journal's name, that name with "-tovrek-journal" after
// it (a base name too long for that is shortened and told apart by a sum of
// it).
struct journal_place {
    char library[journal_path_size];
    char journal[journal_path_size];
};

// The place of the journal of the library open on library, which was opened
// by the name named. 0, or -1 when no name reaches the library's file.
int journal_place_of(const stream *library, const char *named, journal_place *place);

// What stands at a journal's name, and what becomes of it.
enum journal_verdict {
    journal_none,       // nothing there
    journal_applies,    // a stopped run's: the library is put back, the journal removed
    journal_unchanged,  // the library is as the journal found it: the journal is removed
    journal_stale,      // the library is not what the journal's run left (rule 4): removed
    journal_torn,       // cut short while it was written (rule 3): removed
    journal_foreign,    // no journal, or one that does not sum right: kept, the run refused
    journal_untrusted,  // another user's in a sticky folder (rule 2): kept, refused
    journal_not_a_file, // a link, a folder, a FIFO, a device: kept, refused
    journal_unreadable, // it cannot be looked at, opened or read: kept, refused
};

// What is at the journal's name, judged against the library the stream is
// open on, without changing anything.
journal_verdict judge_journal(const journal_place &place, stream *library);

// Judges the journal and does what its verdict says. 0 when none is left
// and the run may go on; -1 when it is kept (refused, or the library could
// not be put back, or it could not be removed).
int recover_journal(const journal_place &place, stream *library);

// The journal of a run about to change the library the stream is open on:
// its part begins at end's logical end (append) or at 0 (a new library,
// whose end then counts as empty), with the bytes head. It is written and on
// the disk, its name in its folder too. 0 with the journal's identity in
// *made; create_refused_by_folder when the folder does not let this user
// make it (the run goes on without); create_failed for any other reason
// (none is left).
int write_journal(const journal_place &place, stream *library, const stream_end &end, const char *head,
                  size_t head_length, file_identity *made);

// Removes the journal the run made, if it is still the one it made. 0, or -1.
int remove_journal(const journal_place &place, const file_identity &made);

#endif
