// Library writing: the library file as an object that a run opens, begins a
// part in, writes item lines to and then commits or abandons, and the second
// pass, which writes the item line of each item record of the draw-item
// section, its coordinates taken relative to the origin.
//
// The library file's rules live here: the library is held alone from its
// open on, so that runs on one library take turns; a journal that a stopped
// run left beside it is rolled back first; a new library is emptied only
// when its part begins, so that a run that fails before leaves it as it was;
// an appended library gets its journal and is then cut at its logical end
// (the end mark and what follows it go), and the part goes where that cut
// left it; from the first byte a run writes, a signal that stops the run
// first cuts the library back to where that writing began, and so does any
// failure after it; a committed part is on the disk before the run says so.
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

// The longest item line: a record's fixed characters, its coordinates of the
// longest kind and the longest attribute word.
enum { item_line_size = 64 + max_coordinates * coordinate_text_size + field_buffer_size };

struct library_file {
    stream *file;        // nullptr once closed
    const char *path;
    bool append;
    bool begun;          // this run has begun to write
    bool journaled;      // a journal of this run's append stands beside the library
    int64_t write_start; // where this run's writing begins
    char *room;          // where the next item line is formed in the stream's buffer, or nullptr
    char line[item_line_size + 1]; // else here
    char journal[journal_path_size];
};

// Told once, with the library's path, when another holds the library and
// this run has waited for it about a second; the run then waits on.
typedef void (*library_waiting)(const char *path);

// The origin as item lines take their coordinates relative to it.
struct item_corner {
    difference_origin x;
    difference_origin y;
};

// Opens the library, waits until this run holds it, and rolls back a journal
// a stopped run left. The new forms create a missing file and leave an
// existing one as it is for now; append creates a missing file, writes its
// journal (where one can be made: not for a pipe or a device, nor in a
// folder one may not write in) and cuts an existing one at its logical end.
// 0, or -1 when the file cannot be opened or held, or its journal not rolled
// back.
int library_open(library_file *library, const char *path, bool append, library_waiting waiting);

// Append only (for the new forms 0): positions the stream at the end of the
// library. 0, or -1 when that fails; the library is closed then.
int library_find_end(library_file *library);

// 1 when the stream is open on the library file itself, however it was named.
int library_is_open_as(const library_file *library, const stream *other);

// Begins the part: a new library is emptied now; the cut back on a stopping
// signal is armed; the header line (not in append mode) and the GROUP line
// with the part name are written. 0, or -1 when the library cannot be
// written (it is abandoned then).
int library_begin(library_file *library, const char *part_name);

// Writes the item line of a record of kind whose fields are kept in fields,
// its coordinates relative to at: the record's tag and field names, each
// coordinate with three decimals, and the word. A failed write is left in
// the library's state for the commit to report.
void library_write_item(library_file *library, record_kind kind, const kept_fields *fields, const item_corner *at);

// Ends the part with its ENDGR line, has everything on the disk (the
// library's folder's entries too), removes the journal while the library is
// still held, and closes the library. 0, or -1 when any of it did not reach
// the file: the part is then taken back, the library cut back to where this
// run's writing began.
int library_commit(library_file *library);

// A failed run: the library is cut back to where this run's writing began,
// if it began, and closed, and its journal removed. Nothing is cut when
// nothing was written; an append's cut at the logical end stays.
void library_abandon(library_file *library);

// The second pass: reads the draw-item section from where the layout stream
// stands to the end of the file and writes the item line of each item record
// to the begun library. 0 at the end of the file (or after a failed read,
// which the layout's error indicator tells), -1 at a foreign line.
int write_part_items(stream *layout, library_file *library, const origin *at);

#endif
