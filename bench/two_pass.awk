# What a user might write instead of tovrek: two passes over the same layout
# (give it twice: awk -f two_pass.awk layout.pcb layout.pcb), the minimums in
# the first, the shifted coordinates with printf "%.3f" in the second. It is
# only a yardstick for speed: printf rounds the binary value to nearest-even
# on its own digits, not by tovrek's rules, and awk reads with strtod.
BEGIN { FS = "[=,]"; min_x = 10000; min_y = 10000 }
FNR == 1 { pass++; section = 0 }
{ sub(/\r$/, "") }
!section { if (substr($0, 1, 11) == "[DrawItems]") { section = 1; if (pass == 2) print "[Libraries]\r\nGROUP:part\r" } ; next }
pass == 1 && /^(FLSH|LAND):/ { if ($2 < min_x) min_x = $2; if ($4 < min_y) min_y = $4; next }
pass == 1 && /^LINE:/ {
    if ($2 < min_x) min_x = $2; if ($6 < min_x) min_x = $6
    if ($4 < min_y) min_y = $4; if ($8 < min_y) min_y = $8
    next
}
pass == 2 && /^(FLSH|LAND):/ { printf "%sX=%.3f,Y=%.3f,%s\r\n", substr($0, 1, 5), $2 - min_x, $4 - min_y, $5; next }
pass == 2 && /^LINE:/ { printf "LINE:XS=%.3f,YS=%.3f,XE=%.3f,YE=%.3f,%s\r\n", $2 - min_x, $4 - min_y, $6 - min_x, $8 - min_y, $9; next }
END { if (pass == 2) print "ENDGR:\r" }
