# The table of benchmarks/run from its medians, lines of "KEY DIGITS MEDIAN" (DIGITS 0: measured
# once for all lengths), then the steps the program did not do, lines of "KEY DIGITS REASON".
# Each row: the program's figure, its floor, their ratio, the target. A figure or a floor named
# "KEY+KEY" is the sum of their medians.

function fmt(v) {
    return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) \
        : v >= 1 ? sprintf("%.2f", v) : sprintf("%.2g", v)
}

function target(id, n) {
    if (id == "startup" || id == "rss_start") return "<= 1.10x"
    if (id == "multiply" && n >= 1000000) return "<= 1.25x"
    if (id == "multiply_alone" && n == 10000000) return "<= 0.30x"
    if (id == "multiply_alone" && n >= 50000000) return "<= 0.25x"
    if (id == "again" && n >= 10000000) return "<= 0.60x"
    if ((id == "multiply_alone" || id == "again") && n >= 1000) return "<= 1.10x"
    # The same against a click that shows a new number, as "=" does: what a press can reach.
    if ((id == "multiply_shown" || id == "again_shown") && n >= 1000 && n <= 1000000) \
        return "<= 1.10x"
    if (id == "add_click" && n == 1000000) return "<= 5.00x"
    if (id == "add_click" && n == 10000000) return "<= 10.0x"
    if (id == "operator" || id == "operator_result" || id == "operator_edited" \
        || id == "digit_result") return "<= 5 ms"
    if (id == "digit" && n == 1000000) return "<= 5 ms"
    if ((id == "digit" || id == "digit_typed") && n == 10000000) return "<= 20 ms"
    if (id == "paste_read" && n == 10000000) return "<= 0.55x"
    if (id == "home_result" && n == 10000000) return "<= 1.00x"
    if (id == "copy_result" && n == 10000000) return "<= 0.45x"
    if (id == "copy_paste" && n == 10000000) return "<= 2.00x"
    if (id == "idle_cpu") return "< 1 %"
    if ((id == "paste" || id == "copy") && n == 10000000) return "<= 1000 ms"
    if (id == "rss_display" && n == 1000000) return "<= 16 MB (15.3 MiB)"
    if ((id == "rss_display" || id == "rss_pasted") && n == 10000000) return "<= 32 MiB"
    if (id == "rss_result" && n == 10000000) return "<= 16 MiB"
    if (id == "rss_presses") return "within 5 MB (4.8 MiB)"
    if (id == "paste_ping" || id == "drop_ping") return "<= 500 ms"
    if (id ~ /_ping$/) return "<= 150 ms"
    return ""
}

function line(a, b, c, d, e, f, g) {
    printf "%-31s %8s %9s %9s %-11s %7s  %s\n", a, b, c, d, e, f, g
}

# The sum of the medians the keys name at n (or, for a floor, measured once), or "" if one is
# missing.
function value(keys, n, once,   k, count, i, sum) {
    if (keys == "")
        return ""
    count = split(keys, k, "+")
    sum = 0
    for (i = 1; i <= count; i++) {
        if ((k[i] " " n) in median)
            sum += median[k[i] " " n]
        else if (once && (k[i] " 0") in median)
            sum += median[k[i] " 0"]
        else
            return ""
    }
    return sum
}

function not_done(keys, n,   k, count, i) {
    count = split(keys, k, "+")
    for (i = 1; i <= count; i++)
        if ((k[i] " " n) in failed)
            return 1
    return 0
}

function row(i, n,   id, v, f, ratio) {
    id = rows[i, "id"]
    v = value(rows[i, "program"], n, 0)
    f = value(rows[i, "floor"], n, 1)
    if (v == "") {
        if (not_done(rows[i, "program"], n))
            line(rows[i, "label"], n ? n : "-", "-", f == "" ? "-" : fmt(f * rows[i, "scale"]),
                 f == "" ? "" : rows[i, "floor_is"], "-", "not measured (below)")
        return
    }
    v *= rows[i, "scale"]
    if (f != "")
        f *= rows[i, "scale"]
    ratio = f != "" && f > 0 && rows[i, "ratio"] ? sprintf("%.2fx", v / f) : "-"
    line(rows[i, "label"], n ? n : "-", fmt(v), f == "" ? "-" : fmt(f),
         f == "" ? "" : rows[i, "floor_is"], ratio, target(id, n))
}

function add_row(id, label, program, floor, floor_is, scale, ratio) {
    ++count
    rows[count, "id"] = id
    rows[count, "label"] = label
    rows[count, "program"] = program
    rows[count, "floor"] = floor
    rows[count, "floor_is"] = floor_is
    rows[count, "scale"] = scale
    rows[count, "ratio"] = ratio
}

BEGIN {
    mib = 1 / 1024 # from KiB
    add_row("startup", "start-up to window shown, ms", "startup", "startup_floor", "bare window",
            1, 1)
    add_row("rss_start", "resident memory at start, MiB", "rss_start", "rss_floor",
            "bare window", mib, 1)
    add_row("add", "\"=\" add, ms", "add", "add_floor", "GMP", 1, 1)
    add_row("add_click", "\"=\" add, ms", "add", "press_floor", "bare click", 1, 1)
    add_row("alone_add", "mpz_add alone, ms", "alone_add", "add_floor", "GMP", 1, 0)
    add_row("multiply", "\"=\" multiply, ms", "multiply", "multiply_floor", "GMP", 1, 1)
    add_row("multiply_alone", "\"=\" multiply, ms", "multiply", "alone_multiply+press_floor",
            "mul+click", 1, 1)
    add_row("multiply_shown", "\"=\" multiply, ms", "multiply", "alone_multiply+shown_floor",
            "mul+shown", 1, 1)
    add_row("alone_multiply", "mpz_mul alone, ms", "alone_multiply", "multiply_floor", "GMP", 1,
            0)
    add_row("again", "\"=\" again on the product, ms", "multiply_again",
            "alone_again+press_floor", "mul+click", 1, 1)
    add_row("again_shown", "\"=\" again on the product, ms", "multiply_again",
            "alone_again+shown_floor", "mul+shown", 1, 1)
    add_row("divide", "\"=\" divide, ms", "divide", "divide_floor", "GMP", 1, 1)
    add_row("operator", "operator press on N chars, ms", "operator", "press_floor", "bare click",
            1, 1)
    add_row("operator_result", "operator press on 2N result, ms", "operator_result",
            "press_floor", "bare click", 1, 1)
    add_row("operator_edited", "operator on 3N after edits, ms", "operator_edited",
            "press_floor", "bare click", 1, 1)
    add_row("digit", "digit press on N chars, ms", "digit", "press_floor", "bare click", 1, 1)
    add_row("digit_typed", "digit on typed N chars, ms", "digit_typed", "press_floor",
            "bare click", 1, 1)
    add_row("digit_result", "digit press on 2N result, ms", "digit_result", "press_floor",
            "bare click", 1, 1)
    add_row("home_result", "Home on 2N result, ms", "home_result", "alone_multiply", "mpz_mul", 1,
            1)
    add_row("paste", "paste of N digits, ms", "paste", "clipboard_floor", "xclip fetch", 1, 1)
    add_row("paste_read", "paste of N digits, ms", "paste", "clipboard_floor+alone_read",
            "fetch+read", 1, 1)
    add_row("drop", "drop of N digits, ms", "drop", "clipboard_floor+alone_read", "fetch+read",
            1, 1)
    add_row("copy", "select all + copy, to idle, ms", "copy", "", "", 1, 0)
    add_row("copy_fetch", "copied text fetched, ms", "copy_fetch", "clipboard_floor",
            "xclip fetch", 1, 1)
    add_row("copy_result", "copy of 2N result, fetched, ms", "copy_result+copy_result_fetch",
            "alone_print+clipboard_result_floor", "print+fetch", 1, 1)
    add_row("copy_paste", "copy of pasted N, fetched, ms", "copy_paste+copy_paste_fetch",
            "clipboard_paste_floor", "xclip fetch", 1, 1)
    # The longest a ping waited for its answer during the step, beside a bare click's.
    add_row("paste_ping", "paste of N, longest ping, ms", "paste_ping", "press_floor_ping",
            "bare click", 1, 1)
    add_row("drop_ping", "drop of N, longest ping, ms", "drop_ping", "press_floor_ping",
            "bare click", 1, 1)
    add_row("multiply_ping", "\"=\" multiply, longest ping, ms", "multiply_ping",
            "press_floor_ping", "bare click", 1, 1)
    add_row("copy_result_ping", "copy 2N+fetch, longest ping, ms", "copy_result_ping",
            "press_floor_ping", "bare click", 1, 1)
    add_row("digit_result_ping", "digit on 2N, longest ping, ms", "digit_result_ping",
            "press_floor_ping", "bare click", 1, 1)
    add_row("again_ping", "\"=\" again, longest ping, ms", "multiply_again_ping",
            "press_floor_ping", "bare click", 1, 1)
    add_row("idle_cpu", "idle, cursor in field, % core", "idle_cpu", "idle_floor", "bare window",
            1, 0)
    add_row("rss_pasted", "N chars 2 s after paste, MiB", "rss_pasted", "", "", mib, 0)
    add_row("rss_display", "N-char display, MiB above empty", "rss_display", "", "", mib, 0)
    add_row("rss_presses", "after 100 presses on it, MiB", "rss_presses", "", "", mib, 0)
    add_row("rss_result", "2N result, MiB above empty", "rss_result", "", "", mib, 0)
}

FILENAME == ARGV[1] {
    median[$1 " " $2] = $3
    if ($2 > 0 && !($2 in seen)) {
        seen[$2] = 1
        sizes[++size_count] = $2 + 0
    }
    next
}

{ # a step not done: key, digits, reason
    failed[$1 " " $2] = 1
    reason = $0
    sub(/^[^ ]+ [^ ]+ /, "", reason)
    reasons[++reason_count] = sprintf("%s at %s digits: %s", $1, $2, reason)
    if (!($2 in seen)) {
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
    if (reason_count) {
        print ""
        print "not measured:"
        for (i = 1; i <= reason_count; i++)
            if (!(reasons[i] in said)) {
                said[reasons[i]] = 1
                print "  " reasons[i]
            }
    }
}
