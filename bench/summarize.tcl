# tclsh summarize.tcl <results file>
# Prints the benchmark table. Each line of the results file reads
# "<round> <measurement> <key> <value>"; a figure is the median over the
# rounds, a ratio the median of the ratios taken round by round.
lassign $argv resultsFile
set channel [open $resultsFile]
while {[gets $channel line] >= 0} {
    lassign $line round name key value
    dict set data $name $key $round $value
}
close $channel

proc median {values} {
    set values [lsort -real $values]
    set n [llength $values]
    if {$n == 0} {
        return {}
    }
    if {$n % 2} {
        return [lindex $values [expr {$n / 2}]]
    }
    return [expr {([lindex $values [expr {$n / 2 - 1}]] + [lindex $values [expr {$n / 2}]]) / 2.0}]
}

proc rounds {name key} {
    global data
    if {![dict exists $data $name $key]} {
        return {}
    }
    return [dict get $data $name $key]
}

proc figure {name key} {
    return [median [dict values [rounds $name $key]]]
}

# Median of numerator/denominator over the rounds that have both.
proc ratio {name key otherName otherKey} {
    set denominators [rounds $otherName $otherKey]
    set ratios {}
    dict for {round value} [rounds $name $key] {
        if {[dict exists $denominators $round] && [dict get $denominators $round] > 0} {
            lappend ratios [expr {double($value) / [dict get $denominators $round]}]
        }
    }
    return [median $ratios]
}

proc show {value format} {
    if {$value eq {}} {
        return -
    }
    return [format $format $value]
}

proc ms {name key {format %.1f}} {
    set value [figure $name $key]
    if {$value eq {}} {
        return -
    }
    return "[format $format [expr {$value / 1000.0}]] ms"
}

proc row {args} {
    puts [format "| %-46s | %12s | %12s | %18s |" {*}$args]
}

proc rule {} {
    puts "|[string repeat - 48]|[string repeat - 14]|[string repeat - 14]|[string repeat - 20]|"
}

set sizes {}
foreach name [dict keys $data] {
    if {[regexp {^console-plain-(\d+)$} $name -> n]} {
        lappend sizes $n
    }
}
set sizes [lsort -integer $sizes]
set roundCount [llength [lsort -unique [concat {*}[lmap name [dict keys $data] {
    concat {*}[lmap key [dict keys [dict get $data $name]] {dict keys [dict get $data $name $key]}]
}]]]]
puts "Rounds: $roundCount. Times are medians; ratios are medians of per-round ratios."
puts ""

foreach kind {plain mixed} {
    puts "Script \"$kind\":"
    row "output of N lines" "total ms" "us per line" "ratio"
    rule
    foreach n $sizes {
        foreach {label name ratioTo ratioLabel} [list \
                "limit: bare Tcl, counting channel" limit-$kind-$n {} {} \
                "tclsh, stdout to /dev/null" tclsh-$kind-$n limit-$kind-$n "x limit" \
                "TclConsole until painted" console-$kind-$n tclsh-$kind-$n "x tclsh" \
                "tkcon until redrawn" tkcon-$kind-$n console-$kind-$n "x TclConsole"] {
            set us [figure $name us]
            if {$us eq {}} {
                continue
            }
            set r {}
            if {$ratioTo ne {}} {
                set r [ratio $name us $ratioTo us]
            }
            row "N=$n $label" [show [expr {$us / 1000.0}] %.1f] [show [expr {double($us) / $n}] %.2f] \
                [expr {$r eq {} ? {} : "[format %.2f $r] $ratioLabel"}]
        }
    }
    puts ""
}

puts "A running command (the pane paints while it runs; Stop clicked during it):"
row "measurement" "median" "" "against"
rule
foreach kind {plain mixed} {
    set largest [lindex $sizes end]
    if {$largest eq {}} {
        break
    }
    row "N=$largest \"$kind\" live, against the limit" [ms console-$kind-$largest us] \
        "[show [figure console-$kind-$largest paints] %.0f] paints" \
        "[show [ratio console-$kind-$largest us limit-$kind-$largest us] %.2f] x, goal <= 4"
}
foreach n $sizes {
    row "N=$n \"plain\" live, against a bare widget" [ms console-plain-$n us] \
        "[show [figure bare-$n paints] %.0f] bare paints" \
        "[show [ratio console-plain-$n us bare-$n us] %.2f] x bare, goal <= 1.1"
}
foreach {kind label} {loop "while 1 {}" incr "while 1 {incr i}" sleep "after 20000" program "a typed sleep 30"
                       child "a child's while 1 {}" safe-child "a safe child's while 1 {}"} {
    row "Stop of $label" [ms stop-$kind us %.2f] "worst [ms stop-$kind worst_us %.1f]" "goal <= 100 ms"
}
# The largest gap of each round, over the delays it ran; their median and the worst.
set gapsByRound {}
foreach name [dict keys $data] {
    if {[regexp {^gaps-\d+$} $name]} {
        dict for {round value} [rounds $name largest_gap_ms] {
            if {![dict exists $gapsByRound $round] || $value > [dict get $gapsByRound $round]} {
                dict set gapsByRound $round $value
            }
        }
    }
}
if {[dict size $gapsByRound]} {
    set largestGaps [dict values $gapsByRound]
    row "host timer's largest gap, a late after script" "[format %.1f [median $largestGaps]] ms" \
        "worst [format %.1f [tcl::mathfunc::max {*}$largestGaps]] ms" "goal <= 50 ms"
}
puts ""

puts "A million lines of `puts` and one long line, until painted:"
row "measurement" "median" "" "against"
rule
row "1,000,000 lines, limit: counting channel" [ms million-limit us] "" ""
row "1,000,000 lines, TclConsole until painted" [ms million-console us] \
    "[show [figure million-console paints] %.0f] paints" \
    "[show [ratio million-console us million-limit us] %.2f] x, goal <= 2"
set peak [figure million-memory hwm_after_kb]
row "peak RSS of the process, 1,000,000 lines" "[show [expr {$peak eq {} ? {} : $peak / 1024.0}] %.1f] MB" "" \
    "goal <= 150 MB"
set growth [figure longline rss_growth_kb]
set bytes [figure longline bytes]
row "one line of [show $bytes %.0f] characters" [ms longline us] "" "goal <= 100 ms"
row "resident memory it added" "[show [expr {$growth eq {} ? {} : $growth / 1024.0}] %.1f] MB" "" \
    "[show [expr {$growth eq {} || $bytes eq {} ? {} : $growth * 1024.0 / $bytes}] %.1f] x its size, goal <= 3"
puts ""

puts "The typed host API against Tcl's C API (per call, `time {cmd} 100000` beside the raw command in the same run):"
row "measurement" "median" "" "against"
rule
row "`add 1 2`, typed command" "[show [figure host typed_add_us] %.3f] us" "" \
    "[show [ratio host typed_add_us host raw_add_us] %.2f] x, goal <= 1.3"
row "`raw_add 1 2`, Tcl_ObjCmdProc" "[show [figure host raw_add_us] %.3f] us" "" ""
row "`counter add 5`, exposed slot" "[show [figure host exposed_slot_us] %.3f] us" "" \
    "[show [ratio host exposed_slot_us host raw_slot_us] %.2f] x, goal <= 2"
row "`raw_counter_add 5`, Tcl_ObjCmdProc calling it" "[show [figure host raw_slot_us] %.3f] us" "" ""
row "eval<int>(\"expr {6 * 7}\")" [ms host eval_int_us] "" \
    "[show [ratio host eval_int_us host execute_toint_us] %.2f] x, goal <= 1.1"
row "executeCommand(\"expr {6 * 7}\").toInt()" [ms host execute_toint_us] "" ""
puts ""

puts "Scripts posted from a worker thread against `after 0` scripts from Tcl (10,000 each, time per script):"
row "measurement" "median" "" "against"
rule
row "post and wait, one at a time (round trip)" "[show [figure post post_round_trip_us] %.2f] us" "" \
    "[show [ratio post post_round_trip_us post after_zero_chain_us] %.2f] x"
row "`after 0` chain, each queuing the next" "[show [figure post after_zero_chain_us] %.2f] us" "" ""
row "post and wait, beside the next row" "[show [figure post post_beside_invoke_us] %.2f] us" "" \
    "[show [ratio post post_beside_invoke_us post invoke_promise_us] %.2f] x, goal <= 1.5"
row "queued invokeMethod with a promise, and wait" "[show [figure post invoke_promise_us] %.2f] us" "" ""
row "wake-ups of the waiting worker per post" "[show [figure post post_wakeups] %.2f]" "" \
    "invokeMethod [show [figure post invoke_wakeups] %.2f], goal 1"
row "10,000 posted at once" "[show [figure post post_queued_us] %.2f] us" "" \
    "[show [ratio post post_queued_us post after_zero_queued_us] %.2f] x"
row "10,000 `after 0` queued at once" "[show [figure post after_zero_queued_us] %.2f] us" "" ""
puts ""

puts "A program typed at the prompt (seq N), until its last line is painted:"
row "measurement" "median" "" "against"
rule
row "exec >@stdout of it in the console" [ms program-exec us] "" ""
row "tclsh's exec >@stdout, stdout on a file" [ms program-tclsh us] "" ""
row "typed, against exec >@stdout in the console" [ms program-typed us] "" \
    "[show [ratio program-typed us program-exec us] %.2f] x, goal <= 1.2"
row "typed, against tclsh's exec on a file" "" "" "[show [ratio program-typed us program-tclsh us] %.2f] x, goal <= 10"
puts ""

puts "Growth (script \"plain\"), start-up and memory:"
row "measurement" "median" "" "ratio"
rule
row "1,000 lines into an empty pane" [ms growth empty_us] "" ""
row "1,000 lines into a 100,000-line pane" [ms growth full_us] "" \
    "[show [ratio growth full_us growth empty_us] %.2f] x empty, goal <= 1.1"
row "puts x into the 100,000-line pane, painted" [ms growth puts_us %.2f] "" "goal <= 1 ms"
row "bare widget: 1,000 lines into an empty one" [ms bare-growth-empty us] "" ""
row "bare widget: 1,000 lines into 100,000 lines" [ms bare-growth-full us] "" \
    "[show [ratio bare-growth-full us bare-growth-empty us] %.2f] x empty"
row "bare widget: puts x into 100,000 lines" [ms bare-puts us %.2f] "" \
    "console [show [ratio growth puts_us bare-puts us] %.2f] x"
row "find the last of 1,000,000 lines, first search" [ms find first_us] "" "goal <= 100 ms"
row "find it again, any case" [ms find any_case_us] "" ""
row "find it again, matching case" [ms find case_us] "" ""
row "key press in a coloured 10,000-character line" [ms prompt key_10k_us %.2f] "" "goal <= 2 ms"
row "key press in a 1 MB line (left uncoloured)" [ms prompt key_1m_us] "" \
    "goal <= 20 ms; [show [ratio prompt key_1m_us prompt bare_key_1m_us] %.3f] x bare"
row "Home and End in turn in the 1 MB line" [ms prompt jump_1m_us %.2f] "" ""
row "bare QLineEdit: key press in the 1 MB line" [ms prompt bare_key_1m_us] "" ""
row "Up recalling a 200-line command, coloured" [ms prompt recall_200_us %.2f] "" "goal <= 20 ms"
row "exec seq >@stdout, tclsh, stdout on a file" [ms exec-tclsh us] "" ""
row "exec seq >@stdout, TclConsole, exec alone" [ms exec-console exec_only_us] "" \
    "[show [ratio exec-console exec_only_us exec-tclsh us] %.2f] x tclsh"
row "exec seq >@stdout, TclConsole, in the pane" [ms exec-console exec_us] "" \
    "[show [ratio exec-console exec_us exec-tclsh us] %.2f] x tclsh"
row "exec seq >@stdout, TclConsole, painted" [ms exec-console us] "" \
    "[show [ratio exec-console us exec-tclsh us] %.2f] x, goal <= 10"
row "bare Tcl_CreateInterp+Tcl_Init+Tk_Init, first" [ms startup-tcl first_us] "" ""
row "TclConsole constructed, first" [ms startup-console first_us] "" \
    "[show [ratio startup-console first_us startup-tcl first_us] %.2f] x bare"
row "bare Tcl+Tk, later (median of 5)" [ms startup-tcl later_us] "" ""
row "TclConsole, later (median of 5)" [ms startup-console later_us] "" \
    "[show [ratio startup-console later_us startup-tcl later_us] %.2f] x bare"
foreach kind {plain mixed} {
    set perLine [figure memory-$kind kb_per_line]
    row "peak RSS per line held, \"$kind\"" "[show $perLine %.3f] KB" \
        "[show [expr {$perLine eq {} ? {} : $perLine * 100000 / 1024.0}] %.1f] MB" "per 100,000"
}

# Median of value minus other value over the rounds that have both.
proc difference {name key otherName otherKey} {
    set others [rounds $otherName $otherKey]
    set differences {}
    dict for {round value} [rounds $name $key] {
        if {[dict exists $others $round]} {
            lappend differences [expr {double($value) - [dict get $others $round]}]
        }
    }
    return [median $differences]
}

puts ""
puts "Event loop (bench/eventscripts.tcl in the console, tclsh and wish):"
row "measurement" "median" "" "against"
rule
row "idle host, CPU % of a core, bare Qt host" [show [figure idle-bare cpu_percent] %.2f] "" "goal about 0"
foreach {consoles label} {0 "no console" 1 "one shown console" 2 "two shown consoles"} {
    row "idle host, CPU % of a core, $label" [show [figure idle-$consoles cpu_percent] %.2f] \
        "[show [difference idle-$consoles cpu_percent idle-bare cpu_percent] %+.2f] bare" "goal <= 1"
}
row "idle host, GUI thread wake-ups/s, no console" [show [figure idle-0 wakeups_per_s] %.2f] "" ""
row "idle host, wake-ups/s, three shown consoles" [show [figure idle-3 wakeups_per_s] %.2f] "" \
    "[show [difference idle-3 wakeups_per_s idle-0 wakeups_per_s] %+.2f] /s"
row "after deadline to its script, tclsh" [ms events-afterLatency-tclsh us %.2f] "" ""
row "after deadline to its script, TclConsole" [ms events-afterLatency-console us %.2f] "" \
    "[show [expr {[set d [difference events-afterLatency-console us events-afterLatency-tclsh us]] eq {} ? {} : $d / 1000.0}] %+.2f] ms"
foreach {label name} {"1,000 after 0 callbacks" afterZero "500 labels repacked, until idle" repack} {
    row "$label, wish" [ms events-$name-wish us %.2f] "" ""
    row "$label, TclConsole" [ms events-$name-console us %.2f] "" \
        "[show [ratio events-$name-console us events-$name-wish us] %.2f] x wish"
}
