// The drawing of a library: the walk's lines turned into one SVG file a part
// and the index sheet, each file written as it is walked.
#include <cstring>

#include "check_messages.h"
#include "check_svg.h"
#include "coordinate.h"
#include "library_walk.h"
#include "record_shapes.h"
#include "run.h"

namespace {

enum {
    path_size = 4096,
    name_in_file_size = 40,
    // The head of a picture holds numbers that only its end knows (the
    // frame, the sizes of the marks), so its room is kept in blanks at the
    // start and the head written there last: room for its fixed text and
    // nine numbers of the longest.
    head_room = 512 + 9 * coordinate_text_size,
    frame_pixels = 600,
};

struct extent {
    double low_x, low_y, high_x, high_y;
};

struct part_drawing {
    stream *svg; // nullptr when none is open or it could not be made
    int64_t number;
    int64_t first_line;
    int64_t items;
    bool ended;
    bool failed; // a write of this picture failed
    extent e;
    char path[path_size];
    char file_name[path_size];
    char name[part_name_size];
};

struct drawing {
    check_report *r;
    const char *folder;
    stream *library;
    stream *index;
    bool failed; // some file of the drawing could not be written
    int64_t drawn;
    part_drawing part;
};

// ---- text ----------------------------------------------------------------

int put(stream *s, const char *text) {
    return stream_write(s, text, std::strlen(text));
}

// A number as the library writes coordinates, three decimals, and a minus
// sign before one below 0.
int put_number(stream *s, double value) {
    char text[coordinate_text_size];
    int result = value < 0 ? put(s, "-") : 0;
    int n = format_coordinate(value < 0 ? -value : value, text);
    return result | stream_write(s, text, static_cast<size_t>(n));
}

// Bytes as ASCII text for markup: see check_svg.h.
int put_escaped(stream *s, const char *bytes, size_t length) {
    static const char hex[] = "0123456789ABCDEF";
    int result = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char escape[5] = {'\\', 'x', hex[c >> 4], hex[c & 15], '\0'};
        const char *text = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                         : c == '\'' ? "&#39;" : nullptr;
        if (text != nullptr)
            result |= put(s, text);
        else if (c < 0x20 || c > 0x7E)
            result |= put(s, escape);
        else
            result |= stream_write(s, bytes + i, 1);
    }
    return result;
}

bool name_byte_kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "0007-U1.svg": the number, four digits or more, and the name made safe.
void name_the_file(part_drawing *p) {
    number_text n = decimal(p->number);
    size_t digits = std::strlen(n.text), at = 0;
    for (size_t i = digits; i < 4; i++)
        p->file_name[at++] = '0';
    std::memcpy(p->file_name + at, n.text, digits);
    at += digits;
    size_t length = std::strlen(p->name);
    if (length > 0)
        p->file_name[at++] = '-';
    for (size_t i = 0; i < length && i < name_in_file_size; i++)
        p->file_name[at++] = name_byte_kept(static_cast<unsigned char>(p->name[i])) ? p->name[i] : '_';
    std::memcpy(p->file_name + at, ".svg", 5);
}

// folder/name in path, or -1 when it does not fit.
int join(char path[path_size], const char *folder, const char *name) {
    size_t f = std::strlen(folder), n = std::strlen(name);
    if (f + 1 + n + 1 > path_size)
        return -1;
    std::memcpy(path, folder, f);
    path[f] = '/';
    std::memcpy(path + f + 1, name, n + 1);
    return 0;
}

// A new file at path, written as bytes: one an earlier drawing left there
// is replaced, anything that is no regular file is left alone (nullptr).
// Never made through a link (stream_create_beside), readable by whoever
// may read the library.
stream *replace_file(const char *path, const stream *library) {
    found_file found;
    if (stream_look(path, &found) != 0 || found.kind == found_other)
        return nullptr;
    if (found.kind == found_regular_file && stream_remove(path) != 0)
        return nullptr;
    int failure;
    return stream_create_beside(path, library, &failure);
}

// ---- a picture -------------------------------------------------------------

void widen(extent *e, double x, double y) {
    if (x < e->low_x)
        e->low_x = x;
    if (x > e->high_x)
        e->high_x = x;
    if (y < e->low_y)
        e->low_y = y;
    if (y > e->high_y)
        e->high_y = y;
}

struct frame {
    double left, top, width, height, side;
    double pixels_wide, pixels_high;
};

frame frame_of(const extent &e) {
    frame f;
    double w = e.high_x - e.low_x, h = e.high_y - e.low_y;
    f.side = w > h ? w : h;
    if (f.side < 1.0) // a part of one point, or of none, framed as a unit square
        w = h = f.side = 1.0;
    double margin = f.side / 10;
    f.left = e.low_x - margin;
    f.top = e.high_y + margin;
    f.width = w + 2 * margin;
    f.height = h + 2 * margin;
    double larger = f.width > f.height ? f.width : f.height;
    f.pixels_wide = f.width * frame_pixels / larger;
    f.pixels_high = f.height * frame_pixels / larger;
    return f;
}

void note_failure(part_drawing *p, int result) {
    if (result != 0)
        p->failed = true;
}

void begin_picture(drawing *d, const char *name, size_t length) {
    part_drawing *p = &d->part;
    p->number++;
    p->items = 0;
    p->ended = false;
    p->failed = false;
    p->e = {0, 0, 0, 0}; // the origin is always in the frame
    if (length > part_name_size - 1)
        length = part_name_size - 1;
    std::memcpy(p->name, name, length);
    p->name[length] = '\0';
    name_the_file(p);
    p->svg = nullptr;
    if (join(p->path, d->folder, p->file_name) != 0 || (p->svg = replace_file(p->path, d->library)) == nullptr) {
        p->failed = true;
        return;
    }
    static char blanks[head_room];
    std::memset(blanks, ' ', sizeof blanks);
    note_failure(p, stream_write(p->svg, blanks, sizeof blanks));
}

// A flash or a land a mark of its own at its point, a line a segment; the
// group they stand in turns the y axis upward.
void draw_item(part_drawing *p, const library_line &l) {
    const double *c = l.fields->coordinates;
    stream *s = p->svg;
    int result = 0;
    if (l.record == record_line) {
        widen(&p->e, c[0], c[1]);
        widen(&p->e, c[2], c[3]);
        result |= put(s, "<line x1=\"") | put_number(s, c[0]) | put(s, "\" y1=\"") | put_number(s, c[1]);
        result |= put(s, "\" x2=\"") | put_number(s, c[2]) | put(s, "\" y2=\"") | put_number(s, c[3]);
        result |= put(s, "\"/>\n");
    } else {
        widen(&p->e, c[0], c[1]);
        result |= put(s, l.record == record_flsh ? "<use xlink:href=\"#flsh\" x=\"" : "<use xlink:href=\"#land\" x=\"");
        result |= put_number(s, c[0]) | put(s, "\" y=\"") | put_number(s, c[1]) | put(s, "\"/>\n");
    }
    note_failure(p, result);
}

// The labels stand outside the turned group, their y negated, so that
// their text reads upright.
int put_label(stream *s, double x, double y, double size, const char *anchor, const char *text, double label_x,
              double label_y) {
    return put(s, "<text x=\"") | put_number(s, x) | put(s, "\" y=\"") | put_number(s, -(y)) |
           put(s, "\" font-size=\"") | put_number(s, size) | put(s, "\" text-anchor=\"") | put(s, anchor) |
           put(s, "\">") | put(s, text) | put_number(s, label_x) | put(s, ",") | put_number(s, label_y) |
           put(s, "</text>\n");
}

int put_tail(part_drawing *p, const frame &f) {
    stream *s = p->svg;
    const extent &e = p->e;
    double font = f.side / 25;
    int result = put(s, "</g>\n<g fill=\"#555\" font-family=\"sans-serif\">\n");
    result |= put_label(s, 0, -font * 1.2, font, "start", "origin ", 0, 0);
    result |= put_label(s, e.high_x, e.high_y + font * 0.6, font, "end", "extent ", e.high_x, e.high_y);
    result |= put(s, "</g>\n<title>") | put_escaped(s, p->name, std::strlen(p->name)) | put(s, "</title>\n</svg>\n");
    return result;
}

// The head, written last into the blanks at the start: the frame, the two
// marks, the origin's cross, the extent's box, and the turned group.
int put_head(part_drawing *p, const frame &f) {
    stream *s = p->svg;
    const extent &e = p->e;
    double mark = f.side / 50, stroke = f.side / 100;
    int result = put(s, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    result |= put(s, " width=\"") | put_number(s, f.pixels_wide) | put(s, "\" height=\"") | put_number(s, f.pixels_high);
    result |= put(s, "\" viewBox=\"") | put_number(s, f.left) | put(s, " ") | put_number(s, -(f.top)) | put(s, " ");
    result |= put_number(s, f.width) | put(s, " ") | put_number(s, f.height) | put(s, "\">\n");
    result |= put(s, "<rect x=\"") | put_number(s, f.left) | put(s, "\" y=\"") | put_number(s, -(f.top));
    result |= put(s, "\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n<defs>\n<circle id=\"flsh\" r=\"");
    result |= put_number(s, mark) | put(s, "\" fill=\"red\" stroke=\"none\"/>\n<rect id=\"land\" x=\"");
    result |= put_number(s, -(mark)) | put(s, "\" y=\"") | put_number(s, -(mark)) | put(s, "\" width=\"");
    result |= put_number(s, 2 * mark) | put(s, "\" height=\"") | put_number(s, 2 * mark);
    result |= put(s, "\" fill=\"blue\" stroke=\"none\"/>\n</defs>\n<g transform=\"scale(1,-1)\" fill=\"none\"");
    result |= put(s, " stroke=\"black\" stroke-width=\"") | put_number(s, stroke) | put(s, "\">\n");
    result |= put(s, "<rect x=\"") | put_number(s, e.low_x) | put(s, "\" y=\"") | put_number(s, e.low_y);
    result |= put(s, "\" width=\"") | put_number(s, e.high_x - e.low_x) | put(s, "\" height=\"");
    result |= put_number(s, e.high_y - e.low_y) | put(s, "\" stroke=\"#999\" stroke-dasharray=\"");
    result |= put_number(s, stroke * 2) | put(s, "\"/>\n<path d=\"M ") | put_number(s, -(mark * 2)) | put(s, " 0 H ");
    result |= put_number(s, mark * 2) | put(s, " M 0 ") | put_number(s, -(mark * 2)) | put(s, " V ");
    result |= put_number(s, mark * 2) | put(s, "\" stroke=\"green\"/>\n");
    return result;
}

void put_index_entry(drawing *d) {
    const part_drawing &p = d->part;
    stream *s = d->index;
    number_text number = decimal(p.number), line = decimal(p.first_line), items = decimal(p.items);
    int result = put(s, "<figure><a href=\"") | put(s, p.file_name) | put(s, "\"><img src=\"") | put(s, p.file_name);
    result |= put(s, "\" alt=\"") | put_escaped(s, p.name, std::strlen(p.name)) | put(s, "\"></a><figcaption>");
    result |= put(s, number.text) | put(s, ". <b>") | put_escaped(s, p.name, std::strlen(p.name));
    result |= put(s, "</b><br>line ") | put(s, line.text) | put(s, ", ") | put(s, items.text) | put(s, " items");
    result |= put(s, p.ended ? "" : ", <em>no ENDGR</em>") | put(s, "</figcaption></figure>\n");
    if (result != 0)
        d->failed = true;
}

void report_unwritten(drawing *d, const char *path) {
    d->failed = true;
    report_line(d->r, check_failed, check_svg_cannot_write, path);
}

void end_picture(drawing *d) {
    part_drawing *p = &d->part;
    if (p->number == 0 || p->first_line == 0)
        return;
    if (p->svg != nullptr) {
        frame f = frame_of(p->e);
        note_failure(p, put_tail(p, f));
        note_failure(p, stream_seek(p->svg, 0, 0));
        note_failure(p, put_head(p, f));
        note_failure(p, stream_close(p->svg));
        p->svg = nullptr;
    }
    if (p->failed)
        report_unwritten(d, p->path);
    else
        d->drawn++;
    put_index_entry(d);
    p->first_line = 0;
}

void draw_line(void *context, const library_line &l) {
    drawing *d = static_cast<drawing *>(context);
    part_drawing *p = &d->part;
    switch (l.kind) {
    case library_part_begins: {
        end_picture(d);
        size_t tag = std::strlen(group_markers[0]);
        begin_picture(d, l.text + tag, l.length - tag);
        p->first_line = l.number;
        return;
    }
    case library_part_ends:
        p->ended = true;
        end_picture(d);
        return;
    case library_item:
        if (p->first_line != 0) {
            p->items++;
            if (p->svg != nullptr)
                draw_item(p, l);
        }
        return;
    case library_header:
    case library_other:
        return;
    }
}

int put_index_head(drawing *d) {
    stream *s = d->index;
    int result = put(s, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>");
    result |= put_escaped(s, d->r->path, std::strlen(d->r->path)) | put(s, "</title>\n<style>\n");
    result |= put(s, "figure { display: inline-block; margin: 6px; border: 1px solid #ccc; width: 200px; }\n");
    result |= put(s, "img { width: 200px; height: 200px; object-fit: contain; }\n");
    result |= put(s, "figcaption { font: 12px sans-serif; overflow-wrap: anywhere; }\n</style></head>\n<body>\n<h1>");
    result |= put_escaped(s, d->r->path, std::strlen(d->r->path)) | put(s, "</h1>\n");
    return result;
}

// The walk over the library, the index open around it.
void draw_library(drawing *d) {
    static char index_path[path_size];
    if (join(index_path, d->folder, "index.html") != 0 ||
        (d->index = replace_file(index_path, d->library)) == nullptr) {
        report_unwritten(d, index_path);
        return;
    }
    if (put_index_head(d) != 0)
        d->failed = true;
    int walked = walk_library(d->library, draw_line, d);
    end_picture(d);
    if (put(d->index, "</body></html>\n") != 0 || stream_close(d->index) != 0)
        report_unwritten(d, index_path);
    if (walked != 0)
        report_line(d->r, check_failed, check_cannot_read, d->r->path);
}

} // namespace

check_verdict check_svg(check_report *r, const char *folder) {
    stream *s = stream_open(r->path, "r");
    if (s == nullptr) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    bool library = is_a_library(s);
    bool readable = stream_rewind(s) == 0;
    if (readable && library) {
        check_library(r, s);
        readable = stream_rewind(s) == 0;
    }
    if (!readable) {
        report_line(r, check_failed, check_cannot_read, r->path);
    } else if (!library) {
        report_line(r, check_failed, check_svg_not_a_library, r->path);
    } else if (stream_make_folder(folder) != 0) {
        report_line(r, check_failed, check_svg_folder_unusable, folder);
    } else {
        static drawing d;
        std::memset(&d, 0, sizeof d);
        d.r = r;
        d.folder = folder;
        d.library = s;
        draw_library(&d);
        if (!d.failed)
            report_line(r, check_clean, check_svg_drawn, r->path, decimal(d.drawn).text, folder);
    }
    stream_close(s);
    return r->verdict;
}
