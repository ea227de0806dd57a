/*
 * Makes randomly named folders and reads and writes whole files in binary mode, aborting when a
 * setup step fails but letting a missing file or a failed removal pass.
 */
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

// Under $TMPDIR where it is set (the tests of the layout's copy set it),
// else where the system keeps temporary files.
std::string make_temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::error_code error;
    std::filesystem::path folder =
        base != nullptr && *base != '\0' ? std::filesystem::path(base) : std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int tries = 0; tries < 100; tries++) {
        std::filesystem::path made = folder / ("tovrek-test-" + std::to_string(random()));
        // False also when the name is already taken, so a collision just draws another number.
        if (std::filesystem::create_directory(made, error))
            return made.string();
    }
    std::perror("cannot make a temporary folder");
    std::abort();
}

void remove_temp_dir(const std::string &path)
{
    // The temp_dir destructor calls this, so errors land here instead of being thrown.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may be written out only now, so the check has to follow the close.
    out.close();
    if (!out) {
        std::perror(path.c_str());
        std::abort();
    }
}
