# The showcase that scripts/demo.sh runs: each command is echoed as if typed.
puts "Hello from Tcl [info patchlevel], hosted by [dict get [host_info] application]"
puts stderr "this line went to stderr"
foreach {name value} [host_info] { puts [format "%-12s %s" $name $value] }
proc greet {who} {
    puts "Hello, $who!"
    return [string length $who]
}
greet world
catch {expr {1 / 0}} message
puts stderr "caught: $message"
no_such_command
add_toolbar_separator
add_toolbar_action "Greet" {greet toolbar}
set_prompt "demo %"
set_title "zolvanTcl demo: showcase"
status_message "Click Greet on the toolbar, or type a command"
help
