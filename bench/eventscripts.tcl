# Event-loop measurements, run alike in a TclConsole (zolvanbench events),
# in tclsh and in wish (eventdriver.tcl). Each procedure starts one; when it
# ends, ::bench::result holds its "key value" pairs, times in microseconds,
# and the host's bench_done command, where there is one, is called.
namespace eval bench {}

proc bench::finish {result} {
    set ::bench::result $result
    if {[llength [info commands ::bench_done]]} {
        ::bench_done
    }
}

proc bench::median {values} {
    set values [lsort -integer $values]
    return [lindex $values [expr {[llength $values] / 2}]]
}

# 21 deadlines of 20 ms, one after another: the median time from a deadline
# to its script running.
proc bench::afterLatency {} {
    variable latencies {}
    ScheduleLatency
}

proc bench::ScheduleLatency {} {
    after 20 [list bench::LatencyFired [expr {[clock microseconds] + 20000}]]
}

proc bench::LatencyFired {due} {
    variable latencies
    lappend latencies [expr {[clock microseconds] - $due}]
    if {[llength $latencies] < 21} {
        ScheduleLatency
    } else {
        finish [list us [median $latencies]]
    }
}

# 1,000 `after 0` callbacks queued at once: the time until the last has run.
proc bench::afterZero {} {
    variable fired 0
    variable start [clock microseconds]
    for {set i 0} {$i < 1000} {incr i} {
        after 0 bench::AfterZeroFired
    }
}

proc bench::AfterZeroFired {} {
    variable fired
    variable start
    if {[incr fired] == 1000} {
        finish [list us [expr {[clock microseconds] - $start}]]
    }
}

# A toplevel with 500 labels, shown, then repacked 11 times, alternately
# from the top and from the bottom: the median time from the repack until
# the idle callbacks it caused (packing, then the toplevel's geometry) have run.
proc bench::repack {} {
    variable repacks {}
    toplevel .bench
    for {set i 0} {$i < 500} {incr i} {
        pack [label .bench.l$i -text "label $i"] -side top
    }
    bind .bench <Map> {
        bind .bench <Map> {}
        after idle bench::Repack
    }
}

proc bench::Repack {} {
    variable repacks
    variable start [clock microseconds]
    set side [expr {[llength $repacks] % 2 ? "top" : "bottom"}]
    set labels [winfo children .bench]
    pack forget {*}$labels
    pack {*}$labels -side $side
    after idle {after idle bench::Repacked}
}

proc bench::Repacked {} {
    variable repacks
    variable start
    lappend repacks [expr {[clock microseconds] - $start}]
    if {[llength $repacks] < 11} {
        after idle bench::Repack
    } else {
        destroy .bench
        finish [list us [median $repacks]]
    }
}
