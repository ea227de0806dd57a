// Drawing a library: one SVG picture a part, its items at their coordinates
// (a flash a red disc, a land a blue square, a line a black segment), its
// origin and extent labelled, with the y axis upward as in a CAD drawing;
// and index.html, a sheet of all the parts with their names, so that many
// converted parts can be looked over in a browser.
//
// The files are named by the part's number in the library (from 1, four
// digits or more) and its name with every byte but an ASCII letter, digit,
// '-' or '_' made '_', cut to 40 bytes: 0007-U1.svg. A file of that name
// from an earlier drawing is replaced; anything else at the name (a link, a
// folder, a device) is left alone and the part counts as not written. Names
// are written into the pictures and the sheet as ASCII: the characters of
// markup as entities, every byte outside printable ASCII (a Shift-JIS
// character's among them) as \xHH.
//
// Every picture maps the part onto one frame: the extent (the smallest and
// largest X and Y over its items and the origin; a unit square when all are
// one point) with
// a margin of a tenth of its larger side all round, the larger side of that
// frame 600 pixels wide. A point (x, y) thus lands at the pixel
// ((x - left) * scale, (top - y) * scale) from the picture's top left
// corner, left and top being the frame's.
#ifndef TOVREK_CHECK_CHECK_SVG_H
#define TOVREK_CHECK_CHECK_SVG_H

#include "check_internal.h"

// The library at r->path, checked as without --svg (the report, its
// verdict), then drawn into folder, which is made when missing. The worst
// verdict: check_failed also when the file is no library, the folder cannot
// be made, or a file of the drawing cannot be written.
check_verdict check_svg(check_report *r, const char *folder);

#endif
