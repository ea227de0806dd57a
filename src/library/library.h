// Library writing: the library file as an object that a run opens, begins a
// part in, writes item lines to and then commits or abandons, and the second
// pass, which writes the item line of each item record of the draw-item
// section, its coordinates taken relative to the origin.
//
// The library file's states, and the move that leaves each:
//
//   closed    --library_open-->      held       opened, locked, a stopped
//                                                run's journal judged (I2)
//   held      --library_begin-->     begun      stops held, journal on the
//                                                disk, cut, first lines (I3)
//   held      --library_abandon-->   closed     an append cut at its logical
//                                                end (I4), nothing else
//   begun     --library_write_item-> begun      (or a stop came: abandon)
//   begun     --library_commit-->    closed     synced (the commit point),
//                                                journal removed, 0 (I5)
//   begun     --library_abandon-->   closed     cut back and synced, journal
//                                                removed (I6)
//
// Invariants, each for a reason:
//  I1. From library_open to the close the library is held alone (its lock),
//      so that runs on one library take turns and none finds another's
//      journal while that one runs.
//  I2. A journal a stopped run left is put back, removed or refused (by the
//      rules of journal.h) before anything else, and a refusal ends the run
//      with the library as it was.
//  I3. Nothing of a regular library changes before library_begin has held
//      the stops and has the journal on the disk (where the folder lets this
//      user make one; any other failure to make it refuses the part), so
//      that every stop from the first change on finds a journal or a held
//      stop. The new forms empty the file there, an append cuts at its
//      logical end, through the held handle only (a reopen would let the
//      lock go).
//  I4. An append that fails before it began still loses its end mark, as
//      an append always cut at its logical end: a failed append never puts
//      the end mark back.
//  I5. The commit point is the sync of the library with its whole part. The
//      run looks for a stop after every stop_check_interval bytes of item
//      lines and once just before that sync, and never after it: from the
//      commit point on the run says 0. The journal's removal needs no sync:
//      a journal that finds a whole part after its cut is stale (journal.h).
//  I6. A stop found before the commit point, and any failure after
//      library_begin, takes the part back: the library is cut back to where
//      this run's writing began and synced before its journal goes; a cut
//      back that fails keeps the journal, for the next run to finish.
//  I7. A pipe or a device is written as it is: no end to cut, no length to
//      cut back to, no journal, and the stops keep their own way.
//
// Three syncs make a run durable: the journal's, its folder's (which keeps
// the journal's name and a library this run created), and the library's.
#ifndef TOVREK_LIBRARY_LIBRARY_H
#define TOVREK_LIBRARY_LIBRARY_H

#include <cstddef>
#include <cstdint>

#include "coordinate.h"
#include "difference.h"
#include "journal.h"
#include "layout.h"
#include "record_shapes.h"
#include "stream.h"

// The line a new library begins with, before its first part; a part is its
// GROUP line (group_markers[0] and the name), its item lines and its ENDGR
// line (group_markers[1]).
inline constexpr const char library_header_line[] = "[Libraries]";

// The longest item line: a record's fixed characters, its coordinates of the
// longest kind and the longest attribute word.
enum { item_line_size = 64 + max_coordinates * coordinate_text_size + field_buffer_size };

// How many bytes of item lines go between two looks for a stop: a stop is
// acted on within a block of the file's writes, at one system call a block.
enum { stop_check_interval = 64 * 1024 };

// Why the library's last step failed, for the run's message.
enum library_trouble {
    library_cannot_open,    // it cannot be opened, created or held
    library_cannot_write,   // a write, a sync or the close did not reach the file
    library_journal_unusable, // its journal cannot be judged, applied, removed or made (see journal_name)
};

struct library_file {
    stream *file;        // nullptr once closed
    const char *path;    // as the run was given it
    bool append;
    bool regular;        // a regular file: it has a journal, an end and a length to cut back to
    bool found_end;      // append: end holds the library's end, found at the open
    bool begun;          // this run has begun to write
    bool journaled;      // this run's journal stands beside the library
    bool holding_stops;
    int stop;            // the stop that ended the run before its commit point, or 0
    library_trouble trouble;
    int64_t write_start; // where this run's writing begins, or -1 where nothing is cut back
    size_t unchecked;    // bytes of item lines since the run last looked for a stop
    stream_end end;
    file_identity journal_made;
    char *line_place;    // where the next item line is formed in the stream's buffer, or nullptr
    char line[item_line_size + 1]; // else here
    journal_place place;
};

// The journal's name, for the message of library_journal_unusable.
const char *journal_name(const library_file *library);

// Looks for a stop, while the stops are held: true when one has come (stop
// says which), and then the part must be taken back.
bool library_stop_came(library_file *library);

// Told once, with the library's path, when another holds the library and
// this run has waited for it about a second; the run then waits on.
typedef void (*library_waiting)(const char *path);

// The origin as item lines take their coordinates relative to it.
struct item_origin {
    difference_origin x;
    difference_origin y;
};

// Opens the library, waits until this run holds it, and recovers a journal
// a stopped run left (journal.h). The new forms create a missing file and
// leave an existing one as it is for now; append creates a missing file and
// finds its end. 0, or -1 (see trouble) when the file cannot be opened or
// held, or its journal is refused or cannot be put back.
int library_open(library_file *library, const char *path, bool append, library_waiting waiting);

// Append only (for the new forms 0): positions the stream at the end of the
// library. 0, or -1 when that fails; the library is closed then.
int library_find_end(library_file *library);

// 1 when the stream is open on the library file itself, however it was named.
int library_is_open_as(const library_file *library, const stream *other);

// Begins the part: the stops held and the journal made (a regular file),
// then a new library emptied or an appended one cut at its logical end, and
// the header line (not in append mode) and the GROUP line with the part name
// written. 0, or -1 (see trouble) when the journal cannot be made for a
// reason other than the folder's permissions, or the library cannot be cut
// or written; it is abandoned then.
int library_begin(library_file *library, const char *part_name);

// Writes the item line of a record of kind whose fields are kept in fields,
// its coordinates relative to origin: the record's tag and field names, each
// coordinate with three decimals, and the word. A failed write is left in
// the library's state for the commit to report. 0; or the stop that came
// (see stop): the run must then abandon the library.
int library_write_item(library_file *library, record_kind kind, const kept_fields *fields, const item_origin *origin);

// Ends the part with its ENDGR line, has it on the disk (the commit point),
// removes the journal while the library is still held, and closes the
// library. 0; or -1 when any of it did not reach the file, or a stop came
// before the commit point (see stop): the part is then taken back, the
// library cut back to where this run's writing began.
int library_commit(library_file *library);

// A failed run: the library is cut back to where this run's writing began
// and is on the disk so, if writing began (then its journal is removed), or
// an append's cut at the logical end is made, if it did not; then it is
// closed.
void library_abandon(library_file *library);

// The second pass: reads the draw-item section from where the layout stream
// stands to the end of the file and writes the item line of each item record
// to the begun library. 0 at the end of the file (or after a failed read,
// which the layout's error indicator tells), -1 at a foreign line, 1 when a
// stop came (the library's stop), the rest of the section unread.
int write_part_items(stream *layout, library_file *library, const origin *at);

#endif
