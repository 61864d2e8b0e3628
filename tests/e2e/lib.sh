# What every end-to-end test sources: a private X server, the game started
# from the repository root in a network namespace of its own, screenshots
# with pixel checks, mouse and key helpers, the game's screens, the captured
# sound, and exit-status checks. The parts live in tests/e2e/lib/:
#   harness.sh   logging, checks that fail the test, clean-up, waiting, Xvfb,
#                the game's start and end
#   window.sh    screenshots, pixel predicates and checks, mouse and keys
#   screens.sh   the menu, a match and its result, and the ways between them
#   audio.sh     the sound captured with SDL's disk audio driver
#
# A test script sources this file and calls `e2e_begin NAME BINARY [ARTDIR]`
# first. Every check prints "ok: ..." or fails the test with "FAIL: what -
# expected ..., got ..."; the screenshot that the failed check looked at is
# kept as ARTDIR/NAME-fail-N.png (ARTDIR defaults to e2e-failures next to the
# binary). Everything started here is stopped on exit, also on failure; a
# process the test starts itself is handed over with `e2e_cleanup_add PID`.

for _part in harness window screens audio; do
    . "$(dirname "${BASH_SOURCE[0]}")/lib/$_part.sh"
done
unset _part
