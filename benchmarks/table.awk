# The table of benchmarks/run from its medians, lines of "KEY DIGITS MEDIAN" (DIGITS 0: measured
# once for all lengths). Each row: the program's figure, its floor, their ratio, the target.

function fmt(v) {
    return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.2f", v)
}

function target(key, n) {
    if (key == "startup" || key == "rss_start") return "<= 1.10x"
    if (key == "multiply" && n >= 1000000) return "<= 1.25x"
    if (key == "digit" && n == 1000000) return "<= 10 ms"
    if (key == "digit" && n == 10000000) return "<= 50 ms"
    if (key == "idle_cpu") return "< 1 %"
    if ((key == "paste" || key == "copy") && n == 10000000) return "<= 1000 ms"
    if (key == "rss_display" && n == 1000000) return "<= 16 MB (15.3 MiB)"
    if (key == "rss_presses") return "within 5 MB (4.8 MiB)"
    return ""
}

function line(a, b, c, d, e, f, g) {
    printf "%-31s %8s %9s %9s %-11s %7s  %s\n", a, b, c, d, e, f, g
}

function row(i, n,   key, v, f, ratio) {
    key = rows[i, "key"]
    if (!((key " " n) in median))
        return
    v = median[key " " n] * rows[i, "scale"]
    f = ""
    if ((rows[i, "floor"] " " n) in median)
        f = median[rows[i, "floor"] " " n] * rows[i, "scale"]
    else if ((rows[i, "floor"] " 0") in median)
        f = median[rows[i, "floor"] " 0"] * rows[i, "scale"]
    ratio = f != "" && f > 0 && rows[i, "ratio"] ? sprintf("%.2fx", v / f) : "-"
    line(rows[i, "label"], n ? n : "-", fmt(v), f == "" ? "-" : fmt(f),
         f == "" ? "" : rows[i, "floor_is"], ratio, target(key, n))
}

function add_row(key, label, floor, floor_is, scale, ratio) {
    ++count
    rows[count, "key"] = key
    rows[count, "label"] = label
    rows[count, "floor"] = floor
    rows[count, "floor_is"] = floor_is
    rows[count, "scale"] = scale
    rows[count, "ratio"] = ratio
}

BEGIN {
    mib = 1 / 1024 # from KiB
    add_row("startup", "start-up to window shown, ms", "startup_floor", "bare window", 1, 1)
    add_row("rss_start", "resident memory at start, MiB", "rss_floor", "bare window", mib, 1)
    add_row("add", "\"=\" add, ms", "add_floor", "GMP", 1, 1)
    add_row("multiply", "\"=\" multiply, ms", "multiply_floor", "GMP", 1, 1)
    add_row("divide", "\"=\" divide, ms", "divide_floor", "GMP", 1, 1)
    add_row("operator", "operator press on N chars, ms", "press_floor", "bare click", 1, 1)
    add_row("digit", "digit press on N chars, ms", "press_floor", "bare click", 1, 1)
    add_row("paste", "paste of N digits, ms", "clipboard_floor", "xclip fetch", 1, 1)
    add_row("copy", "select all + copy, to idle, ms", "", "", 1, 0)
    add_row("copy_fetch", "copied text fetched, ms", "clipboard_floor", "xclip fetch", 1, 1)
    add_row("idle_cpu", "idle, cursor in field, % core", "idle_floor", "bare window", 1, 0)
    add_row("rss_display", "N-char display, MiB above empty", "", "", mib, 0)
    add_row("rss_presses", "after 100 presses on it, MiB", "", "", mib, 0)
}

{
    median[$1 " " $2] = $3
    if ($2 > 0 && !($2 in seen)) {
        seen[$2] = 1
        sizes[++size_count] = $2 + 0
    }
}

END {
    for (i = 1; i <= size_count; i++) # few: sort by insertion
        for (j = i; j > 1 && sizes[j] < sizes[j - 1]; j--) {
            t = sizes[j]; sizes[j] = sizes[j - 1]; sizes[j - 1] = t
        }
    line("measurement", "digits", "program", "floor", "floor is", "ratio", "target")
    for (i = 1; i <= count; i++) {
        row(i, 0)
        for (s = 1; s <= size_count; s++)
            row(i, sizes[s])
    }
}
