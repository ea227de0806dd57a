#include "layouts.h"

std::string end_mark_inside_a_read_layout() {
    std::string text = "[DrawItems]\r\nFLSH:X=5,Y=6,a\r\n";
    while (text.size() + 9 <= 990)
        text += "GROUP:x\r\n";
    // A line that the mark at byte 1000 ends; the next line read goes on
    // with the bytes after the mark that the read brought, up to byte 1024.
    text += "GROUP:" + std::string(1000 - text.size() - 6, 'x');
    text += "\x1a" "FLSH:X=1,Y=1,b\r\nGROUP:y";
    return text + "\r\nFOREIGN\r\n";
}
