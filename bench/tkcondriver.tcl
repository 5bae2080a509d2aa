# wish tkcondriver.tcl <script file> <result file> <lines>
# Starts tkcon, evaluates the script as if typed at its prompt and writes the
# time until the console has redrawn, in microseconds, to the result file.
lassign $argv scriptFile resultFile lines
set channel [open $scriptFile]
set script [read $channel]
close $channel

# tkcon reads its options from argv when it starts.
set argv {}
set argc 0
package require tkcon
tkcon show
# By default tkcon keeps only its last 512 lines; the Qt pane keeps all.
tkcon buffer 512
wm geometry $::tkcon::PRIV(root) 800x600
update
after 200
update

set console $::tkcon::PRIV(console)
set start [clock microseconds]
::tkcon::EvalCmd $console $script
$console see end
update
set elapsed [expr {[clock microseconds] - $start}]

set channel [open $resultFile w]
puts $channel "us $elapsed"
puts $channel "lines [lindex [split [$console index end] .] 0]"
close $channel
exit
