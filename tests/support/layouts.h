// Layout fixtures that more than one module's tests read.
#ifndef TOVREK_TEST_SUPPORT_LAYOUTS_H
#define TOVREK_TEST_SUPPORT_LAYOUTS_H

#include <string>

// An end mark at byte 1000 of the first 1024-byte read, inside a line; an
// item and a group line after it that the same read still delivers, and a
// foreign line past that read, which the text never reaches: a reader whose
// reads are shorter or longer than a file's gives another result.
std::string end_mark_inside_a_read_layout();

#endif
