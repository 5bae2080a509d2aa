puts "hello from a test"
set_title "tst_demo_screenshot"
add_toolbar_action "Again" {puts again}
