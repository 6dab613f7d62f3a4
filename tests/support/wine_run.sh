#!/usr/bin/env bash
# Runs the Windows programs of a cross build under Wine, in the Wine prefix
# of that build:
#   wine_run.sh PREFIX --start          create or update the prefix, start its server
#   wine_run.sh PREFIX PROGRAM [ARGS]   run one program
#   wine_run.sh PREFIX --stop           stop the server and what runs in the prefix
# The server is started on its own, detached from the caller's output, and
# stays up between the programs (for at most a minute after the last one
# ends), so that no program pays for Wine's start-up, and ctest waits for
# no server holding its output open. Wine's own diagnostics are off.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made, and no
# window system: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

case "$1" in
  --start)
    mkdir -p "$WINEPREFIX"
    wineserver -p60 </dev/null >/dev/null 2>&1 || true  # or it runs already
    wineboot --init </dev/null >/dev/null 2>&1
    # The prefix is ready when a program runs in it.
    wine cmd /c ver </dev/null
    ;;
  --stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true  # no server left is fine
    ;;
  *) exec wine "$@" ;;
esac
