# tclsh|wish eventdriver.tcl <eventscripts.tcl> <result file> <measurement>
# Runs one measurement of eventscripts.tcl in the shell's own event loop and
# writes its "key value" lines to the result file.
lassign $argv scriptFile resultFile measurement
if {[info commands wm] ne {}} {
    wm withdraw .
}
source $scriptFile
bench::$measurement
vwait ::bench::result

set channel [open $resultFile w]
foreach {key value} $::bench::result {
    puts $channel "$key $value"
}
close $channel
exit
