# tclsh tclshdriver.tcl <script file> <result file>
# Runs the script with the shell's own stdout and stderr (bench/run.sh sends
# them to /dev/null) and writes the time it took, flushing included, in
# microseconds to the result file.
lassign $argv scriptFile resultFile
set channel [open $scriptFile]
set script [read $channel]
close $channel

set start [clock microseconds]
uplevel #0 $script
flush stdout
flush stderr
set elapsed [expr {[clock microseconds] - $start}]

set channel [open $resultFile w]
puts $channel "us $elapsed"
close $channel
