# What check-layering.sh and check-calls.sh share: reading the declared
# floors (layers.txt), mapping a path to its area, and the list of known
# inversions that may only shrink. Plain POSIX awk: the scripts run under
# mawk as well as gawk.

function problem(message) {
    print message
    status = 1
}

function layers_load(file,    line, n, words, i, floor, rule) {
    floor = -1
    rule = 0
    while ((getline line < file) > 0) {
        rule++
        sub(/#.*/, "", line)
        n = split(line, words, " ")
        if (n == 0)
            continue
        if (words[1] == "private" || words[1] == "generated") {
            if (n != 3) {
                problem(file ":" rule ": \"" words[1] "\" takes two words")
                continue
            }
            if (words[1] == "private") {
                private_count++
                private_dir[private_count] = words[2]
                private_owner[private_count] = words[3]
            } else {
                generated[words[2]] = words[3]
            }
            continue
        }
        floor++
        for (i = 1; i <= n; i++) {
            if (words[i] !~ /^include$/ && words[i] !~ /^(core|src)\/[^\/]+$/)
                problem(file ":" rule ": \"" words[i] "\" is not an area (include, core/NAME or src/NAME)")
            else if (words[i] in floor_of)
                problem(file ":" rule ": " words[i] " is listed twice")
            else
                floor_of[words[i]] = floor
        }
    }
    close(file)
    for (i = 1; i <= private_count; i++)
        if (!(area_of(private_dir[i] "/x") in floor_of))
            problem(file ": private " private_dir[i] ": not inside a listed area")
    for (i in generated)
        if (!(generated[i] in floor_of))
            problem(file ": generated " i " counts as " generated[i] ", which is not listed")
}

# The area of a path relative to the repository: "include", "core/M" or
# "src/A"; empty for anything else (a file directly under core/ or src/,
# or outside the library).
function area_of(path,    n, s) {
    n = split(path, s, "/")
    if (s[1] == "include" && n >= 2)
        return "include"
    if ((s[1] == "core" || s[1] == "src") && n >= 3)
        return s[1] "/" s[2]
    return ""
}

# Why an edge from area FROM to area TO is against the order, or "" when it
# is not. Areas missing from layers.txt are reported once, elsewhere.
function against_order(from, to) {
    if (from == to || !(from in floor_of) || !(to in floor_of))
        return ""
    if (floor_of[to] > floor_of[from])
        return "higher"
    if (floor_of[to] == floor_of[from])
        return "same floor"
    return ""
}

function floor_text(area) {
    return area ", floor " floor_of[area]
}

# Every listed area must be a folder and every folder a listed area, so a
# new folder cannot dodge the check. FOLDERS holds what exists.
function layers_check_folders(file,    a) {
    for (a in folders)
        if (!(a in floor_of))
            problem(a ": a folder not listed in " file)
    for (a in floor_of)
        if (!(a in folders))
            problem(file ": " a " is listed, but there is no such folder")
}

# The known inversions: one "FROM -> TO" a line, "#" starts a comment.
function pending_load(file,    line, key, n, words) {
    pending_file = file
    pending_lines = 0
    while ((getline line < file) > 0) {
        pending_lines++
        pending_text[pending_lines] = line
        key = line
        sub(/#.*/, "", key)
        n = split(key, words, " ")
        if (n == 0)
            continue
        if (n != 3 || words[2] != "->") {
            problem(file ":" pending_lines ": not of the form \"FROM -> TO\"")
            continue
        }
        key = words[1] " -> " words[3]
        if (key in pending_at)
            problem(file ":" pending_lines ": " key " is listed twice")
        pending_at[key] = pending_lines
        pending_key[pending_lines] = key
    }
    close(file)
}

# Whether KEY is a known inversion; marks its line as still needed.
function pending_take(key) {
    if (!(key in pending_at))
        return 0
    if (!(pending_at[key] in pending_used))
        pending_count++
    pending_used[pending_at[key]] = 1
    return 1
}

# A listed inversion that no longer occurs fails the check, so the list
# cannot go stale; with PRUNE the file is rewritten without those lines.
# With UNSURE, absence proves nothing (an optimised build inlines calls
# away): such lines are only counted.
function pending_finish(prune, unsure,    i, stale, name) {
    name = pending_file
    sub(/.*\//, "", name)
    stale = 0
    for (i = 1; i <= pending_lines; i++) {
        if (!(i in pending_key) || (i in pending_used))
            continue
        stale++
        if (unsure)
            continue
        pending_stale[i] = 1
        if (prune)
            print "pruned: " pending_key[i]
        else
            problem(pending_file ":" i ": " pending_key[i] " no longer occurs: remove it from " name)
    }
    if (unsure && stale > 0)
        print "not seen in this build, which is optimised: " stale " lines of " name
    if (prune && stale > 0 && !unsure) {
        printf "" > pending_file
        for (i = 1; i <= pending_lines; i++)
            if (!(i in pending_stale))
                print pending_text[i] > pending_file
        close(pending_file)
    }
}
