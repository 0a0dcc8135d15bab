#!/bin/sh
# Answers the program's window from the keyboard, as a person would: finds it by its title on
# $DISPLAY, focuses it and presses Return, then sees it go. Fails when none was answered within a
# minute. The search walks every window, and one that goes away meanwhile (the main window a
# failed set-up drops as its message shows) ends that walk with BadWindow: so it walks again.
end=$(($(date +%s) + 60))
while [ "$(date +%s)" -lt "$end" ]; do
  window=$(xdotool search --onlyvisible --name '^Kelvodrim$' 2>/dev/null | head -n 1)
  if [ -n "$window" ] && timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null &&
    xdotool key Return 2>/dev/null; then
    # A key that reached the window before it took the focus is lost: press again if it stays.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      xdotool search --onlyvisible --name '^Kelvodrim$' >/dev/null 2>&1 || exit 0
      sleep 0.5
    done
  fi
  sleep 0.2
done
exit 1
