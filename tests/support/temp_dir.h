// Temporary folders on the real disk for tests of the POSIX file layer.
#ifndef TOVREK_TEST_SUPPORT_TEMP_DIR_H
#define TOVREK_TEST_SUPPORT_TEMP_DIR_H

#include <string>

// A new empty folder under $TMPDIR (or /tmp); aborts the test program when
// none can be made.
std::string make_temp_dir();
// Removes the folder and everything in it.
void remove_temp_dir(const std::string &path);

// A folder that lives as long as the object.
struct temp_dir {
    std::string path;
    temp_dir() : path(make_temp_dir()) {}
    ~temp_dir() { remove_temp_dir(path); }
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    // path + "/" + name
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Every byte of a file on the disk, or "<missing>" when it cannot be opened.
std::string read_whole(const std::string &path);
// Creates or empties the file and writes bytes; aborts the test program when
// that fails.
void write_whole(const std::string &path, const std::string &bytes);

#endif
