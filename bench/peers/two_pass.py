# A yardstick, not a tovrek: two passes over the layout in Python, float()
# for the coordinates and "%.3f" for writing (Python's rounding, not
# tovrek's).   python3 two_pass.py LAYOUT LIBRARY
import sys

def records(path):
    with open(path, "rb") as f:
        section = False
        for raw in f:
            line = raw.rstrip(b"\r\n").decode("latin-1")
            if not section:
                section = line.startswith("[DrawItems]")
                continue
            if line.startswith(("FLSH:", "LAND:", "LINE:")):
                parts = line.split(",")
                values = [float(p.split("=", 1)[1]) for p in parts[:-1]]
                yield line[:5], values, parts[-1]

def main():
    layout, library = sys.argv[1], sys.argv[2]
    min_x = min_y = 10000.0
    for tag, values, word in records(layout):
        for i, v in enumerate(values):
            if i % 2 == 0:
                min_x = min(min_x, v)
            else:
                min_y = min(min_y, v)
    names = {"FLSH:": ("X", "Y"), "LAND:": ("X", "Y"), "LINE:": ("XS", "YS", "XE", "YE")}
    with open(library, "w", newline="", encoding="latin-1") as out:
        out.write("[Libraries]\r\nGROUP:part\r\n")
        for tag, values, word in records(layout):
            fields = ",".join("%s=%.3f" % (n, v - (min_x if i % 2 == 0 else min_y))
                              for i, (n, v) in enumerate(zip(names[tag], values)))
            out.write("%s%s,%s\r\n" % (tag, fields, word))
        out.write("ENDGR:\r\n")

main()
