// The pictures tovrek-check --svg draws of tests/check/svg_parts.lib,
// rendered by a real renderer (rsvg-convert to PNG, pngtopnm to a binary
// PPM): each mark is where its coordinates say, with y upward, and where
// nothing stands the picture is empty (the place the mark would be with y
// downward among them). Without the renderers it says so and ends with 77,
// which ctest counts as skipped.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check.h"
#include "stream.h"
#include "temp_dir.h"

namespace {

const char *library_path = nullptr;

struct image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM: "P6", the width, the height, the largest value (255), one
// blank, then three bytes a pixel.
bool read_ppm(const std::string &path, image *out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    int largest = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &out->width, &out->height, &largest) == 3 && largest == 255 &&
              std::fgetc(f) != EOF;
    if (ok) {
        out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
        ok = std::fread(out->rgb.data(), 1, out->rgb.size(), f) == out->rgb.size();
    }
    std::fclose(f);
    return ok;
}

enum colour { white, red, blue, black };

const char *colour_name(colour c) {
    return c == white ? "white" : c == red ? "red" : c == blue ? "blue" : "black";
}

bool looks(const image &im, int x, int y, colour c) {
    const unsigned char *p = &im.rgb[(static_cast<size_t>(y) * im.width + x) * 3];
    int r = p[0], g = p[1], b = p[2];
    switch (c) {
    case white:
        return r > 230 && g > 230 && b > 230;
    case red:
        return r > 200 && g < 80 && b < 80;
    case blue:
        return b > 200 && r < 80 && g < 80;
    case black:
        return r < 80 && g < 80 && b < 80;
    }
    return false;
}

struct pixel {
    int x, y;
    colour c;
    const char *why;
};

struct picture_case {
    const char *file;
    int width, height;
    std::vector<pixel> pixels;
};

int run(const std::string &command) {
    return std::system(command.c_str());
}

TEST(svg_render, marks_land_where_their_coordinates_say) {
    temp_dir dir;
    std::string out = dir.file("drawn");
    std::vector<char *> argv = {const_cast<char *>("tovrek-check"), const_cast<char *>("--quiet"),
                                const_cast<char *>("--svg"), const_cast<char *>(out.c_str()),
                                const_cast<char *>(library_path), nullptr};
    ASSERT_EQ(check_run(5, argv.data()), 0);
    // The frame is the extent with a tenth of its larger side all round, that
    // side 600 pixels: (x, y) is at ((x - left) * scale, (top - y) * scale).
    const picture_case cases[] = {
        // 0..100 by 0..100: left -10, top 110, 5 pixels a unit.
        {"0001-SQ___.svg", 600, 600,
         {{150, 200, red, "the flash at (20, 70)"},
          {550, 50, red, "the flash at (100, 100)"},
          {450, 400, blue, "the land at (80, 30)"},
          {375, 500, black, "the middle of the line from (40, 10) to (90, 10)"},
          {150, 400, white, "(20, 30): the flash at (20, 70) with y downward"},
          {450, 200, white, "(80, 70): the land at (80, 30) with y downward"},
          {375, 100, white, "(65, 90): the line with y downward"},
          {300, 300, white, "the middle, where nothing stands"}}},
        // 0..1000 by 0..250: left -100, top 350, half a pixel a unit.
        {"0002-___i_WIDE.svg", 600, 225,
         {{150, 150, red, "the flash at (200, 50)"},
          {450, 75, blue, "the land at (800, 200)"},
          {425, 112, black, "the middle of the line from (500, 0) to (1000, 250)"},
          {150, 75, white, "(200, 200): the flash with y downward"},
          {450, 150, white, "(800, 50): the land with y downward"},
          {175, 112, white, "(250, 126), where nothing stands"}}},
        // Nothing but the origin: a side of 1, the origin at (50, 550).
        {"0003-EMPTY.svg", 600, 600, {{300, 300, white, "the middle"}, {550, 50, white, "the far corner"}}},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string svg = out + "/" + c.file, png = svg + ".png", ppm = svg + ".ppm";
        ASSERT_EQ(run("rsvg-convert -b white -o '" + png + "' '" + svg + "'"), 0);
        ASSERT_EQ(run("pngtopnm '" + png + "' > '" + ppm + "'"), 0);
        image im;
        ASSERT_TRUE(read_ppm(ppm, &im));
        ASSERT_EQ(im.width, c.width);
        ASSERT_EQ(im.height, c.height);
        for (const pixel &p : c.pixels)
            EXPECT_TRUE(looks(im, p.x, p.y, p.c)) << p.why << " at pixel (" << p.x << ", " << p.y << ") is not "
                                                   << colour_name(p.c);
    }
}

bool have(const char *tool) {
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

} // namespace

// argv[1]: the library to draw.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: svg_render_test LIBRARY\n");
        return 2;
    }
    library_path = argv[1];
    if (!have("rsvg-convert") || !have("pngtopnm")) {
        std::printf("skipped: rsvg-convert (librsvg2-bin) or pngtopnm (netpbm) is not installed\n");
        return 77;
    }
    stream_setup(&system_file_ops);
    return RUN_ALL_TESTS();
}
