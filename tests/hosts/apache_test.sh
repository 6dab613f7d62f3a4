#!/usr/bin/env bash
# Apache httpd with mod_isapi_filter and the filter module, started from a
# private configuration on a free loopback port, with the sample
# configuration, capabilities file and page. One group of cases per run:
#
#   apache_test.sh GROUP ADAPTER FILTER SOURCE_DIR WORK_DIR
#
#   requests          user agents, none, too long, forged headers, an internal
#                     redirect: the exact headers the application saw, in order
#   load-failure      configtest and start fail, with one line naming the
#                     filter file and the reason
#   graceful-restart  graceful restarts while requests flow: none lost, the
#                     changed configuration and capabilities file take effect
#   load-in-child     IsapiFilterLoad child: every child loads its own copy
#                     and unloads it when it exits
#   chromium          headless Chromium opens the page, which names it
#
# Apache starts once per group and is stopped on every way out. Exit status
# 0 when every check passed, 1 otherwise, 77 (skipped) in sanitizer builds.
set -uo pipefail

group=$1 adapter=$2 filter=$3 source=$4 work=$5
if [[ $adapter == sanitized ]]; then
  echo "SKIP  a module built with sanitizers cannot load into Apache"
  exit 77
fi
# shellcheck source=../../hosts/apache/private_httpd.sh
source "$source/hosts/apache/private_httpd.sh"

checks=0 failures=0
pass() { ((++checks)); echo "PASS  $1"; }
fail() {
  ((++checks, ++failures))
  echo "FAIL  $1"
  shift
  local line
  # Long lines (user agents of 4 kB) are shortened.
  for line in "$@"; do
    while IFS= read -r line; do echo "      ${line:0:240}"; done <<<"$line"
  done
}
expect_eq() {  # NAME EXPECTED ACTUAL
  if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1" "expected:" "$2" "actual:" "$3"; fi
}
finish() {
  echo "== $group: $((checks - failures)) of $checks checks passed"
  ((failures == 0 && checks > 0))
}

server=$work/httpd
rm -rf "$work"
mkdir -p "$work/filter"
cp "$filter" "$source/examples/MARVOYFILTER.ini" "$source/examples/marvoy.ini" "$work/filter/"
chmod -R a+rX "$work"
trap 'private_httpd_stop "$server" >/dev/null 2>&1' EXIT

# Writes the configuration on a free port and starts Apache; a port taken
# in between by someone else gets another try.
start_apache() {
  local attempt
  for attempt in 1 2 3; do
    port=$(private_httpd_free_port)
    private_httpd_write_conf "$server" "$port" "$source/examples/caps_page.cgi" \
      "LoadModule isapi_filter_module $adapter" "IsapiFilter $work/filter/MARVOYFILTER.so" "$@"
    private_httpd_start "$server" && return 0
    grep -q "Address already in use" "$server/logs/error.log" 2>/dev/null || break
  done
  fail "Apache starts" "$(cat "$server/logs/error.log" 2>/dev/null)"
  finish
  exit 1
}

# The application's view of a request: its HTTP_ variables in order, then
# the filter's list of added headers.
fetch() {  # QUERY CURL_ARGS...
  local query=$1
  shift
  curl -sS --max-time 10 "$@" "http://127.0.0.1:$port/?$query"
}

# The six sample fields, as the application sees them.
caps() {  # BROWSER VERSION PLATFORM DEVICE_TYPE IS_MOBILE CRAWLER
  printf 'HTTP_X_CAPS_BROWSER=%s\nHTTP_X_CAPS_VERSION=%s\nHTTP_X_CAPS_PLATFORM=%s\n' "$1" "$2" "$3"
  printf 'HTTP_X_CAPS_DEVICE_TYPE=%s\nHTTP_X_CAPS_IS_MOBILE=%s\nHTTP_X_CAPS_CRAWLER=%s\n' "$4" "$5" "$6"
}
added="ISAPI_FILTER_HEADERS=X-Caps-Browser X-Caps-Version X-Caps-Platform X-Caps-Device-Type X-Caps-Is-Mobile X-Caps-Crawler"

# A request that carries only a user agent: the application sees the
# caller's $host and $accept, the user agent, the six fields and the list.
expect_agent() {  # NAME USER_AGENT BROWSER VERSION PLATFORM DEVICE_TYPE IS_MOBILE CRAWLER
  local name=$1 agent=$2
  shift 2
  expect_eq "$name" \
    "$(printf '%s\n' "$host" "HTTP_USER_AGENT=$agent" "$accept"; caps "$@"; echo "$added")" \
    "$(fetch text -A "$agent")"
}

group_requests() {
  # The server's own request headers of these names, every copy in order,
  # come back as response headers: CGI would not show a name spelled with
  # "_", nor two copies of one name.
  start_apache "LoadModule headers_module $PRIVATE_HTTPD_MODULES/mod_headers.so" \
    "Header echo ^X[-_]Caps"
  local host="HTTP_HOST=127.0.0.1:$port" accept="HTTP_ACCEPT=*/*"
  local chrome="Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 Safari/537.36"
  local iphone="Mozilla/5.0 (iPhone; CPU iPhone OS 18_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.2 Mobile/15E148 Safari/604.1"
  local googlebot="Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"
  local firefox="Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:144.0) Gecko/20100101 Firefox/144.0"
  local samsung="Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/28.0 Chrome/130.0.0.0 Safari/537.36"
  # 4096 bytes fit the filter's buffer with the terminating zero; 4097 do not.
  local fits longest
  fits="curl/8.5.0 $(printf '%*s' 4085 '' | tr ' ' x)"
  longest="${fits}x"

  expect_agent "Chrome on Windows" "$chrome" Chrome 143.0 Windows Desktop false false
  expect_agent "Safari on an iPhone" "$iphone" Safari 26.2 iOS "Mobile Phone" true false
  expect_agent "Samsung Internet on a tablet" "$samsung" "Samsung Internet" 0.0 Android Tablet true false
  expect_agent "Googlebot" "$googlebot" Googlebot 0.0 unknown Desktop false true
  expect_agent "curl" "curl/8.5.0" curl 0.0 unknown unknown false false
  expect_eq "no User-Agent: the fallback section" \
    "$(printf '%s\n' "$host" "$accept"; caps "Default Browser" 0.0 unknown unknown false false; echo "$added")" \
    "$(fetch text -H "User-Agent:")"
  expect_agent "a user agent of 4096 bytes is read whole" "$fits" curl 0.0 unknown unknown false false
  expect_agent "a user agent of 4097 bytes does not fit: the fallback section" "$longest" "Default Browser" 0.0 unknown unknown false false
  expect_eq "forged filter headers are replaced, other headers kept" \
    "$(printf '%s\n' "$host" "HTTP_USER_AGENT=$firefox" "$accept" "HTTP_X_CAPS_OTHER=kept"; caps Firefox 144.0 Linux Desktop false false; echo "$added")" \
    "$(fetch text -A "$firefox" -H "X-Caps-Browser: Chrome" -H "X_Caps_Browser: Chrome" -H "x-caps-is-mobile: true" \
       -H "X-Caps-Other: kept" -H "X-CAPS_CRAWLER: false")"
  expect_eq "the server holds the filter's headers once, and no forged copy in any spelling" \
    "$(printf '%s\n' "X-Caps-Other: kept" "X-Caps-Browser: Firefox" "X-Caps-Version: 144.0" "X-Caps-Platform: Linux" \
       "X-Caps-Device-Type: Desktop" "X-Caps-Is-Mobile: false" "X-Caps-Crawler: false")" \
    "$(curl -sS --max-time 10 -D - -o /dev/null -A "$firefox" -H "X-Caps-Browser: Chrome" -H "X_Caps_Browser: Chrome" \
       -H "x-caps-is-mobile: true" -H "X-Caps-Other: kept" -H "X-CAPS_CRAWLER: false" "http://127.0.0.1:$port/?text" |
       tr -d '\r' | grep -i '^X[-_]Caps')"
  expect_eq "an internal redirect is not filtered again" \
    "$(printf '%s\n' "$host" "HTTP_USER_AGENT=curl/8.5.0" "$accept"; caps curl 0.0 unknown unknown false false; echo "REDIRECT_$added")" \
    "$(fetch redirect -A "curl/8.5.0")"
  local page
  page=$(curl -sS --max-time 10 -A "$chrome" "http://127.0.0.1:$port/")
  if [[ $page == *"Your browser: <strong>Chrome</strong>"* && $page == *"<tr><th>X-Caps-Platform</th><td>Windows</td></tr>"* ]]; then
    pass "the page shows the browser and the added headers"
  else
    fail "the page shows the browser and the added headers" "$page"
  fi
  local crashes
  crashes=$(grep -E "exit signal|Segmentation|AH00052" "$server/logs/error.log")
  expect_eq "no child crashed" "" "$crashes"
}

group_load_failure() {
  # Each case: name, a change to the staged files, the reason expected.
  local cases=(
    "capabilities file missing|rm $work/filter/marvoy.ini|refused to load: MARVOYFILTER: load failed: the capabilities file \"$work/filter/marvoy.ini\" does not exist"
    "filter file missing|rm $work/filter/MARVOYFILTER.so|cannot open shared object file"
    "not an ISAPI filter|cp $PRIVATE_HTTPD_MODULES/mod_alias.so $work/filter/MARVOYFILTER.so|is not an ISAPI filter module"
  )
  local entry name change reason
  for entry in "${cases[@]}"; do
    IFS='|' read -r name change reason <<<"$entry"
    rm -rf "$work/filter" "$server"
    mkdir -p "$work/filter"
    cp "$filter" "$source/examples/MARVOYFILTER.ini" "$source/examples/marvoy.ini" "$work/filter/"
    $change
    port=$(private_httpd_free_port)
    private_httpd_write_conf "$server" "$port" "$source/examples/caps_page.cgi" \
      "LoadModule isapi_filter_module $adapter" "IsapiFilter $work/filter/MARVOYFILTER.so"
    local test_output status
    test_output=$("$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -t 2>&1)
    status=$?
    if ((status != 0)) && [[ $test_output == *"IsapiFilter: "*"$work/filter/MARVOYFILTER.so"*"$reason"* ]]; then
      pass "$name: configtest fails and says why"
    else
      fail "$name: configtest fails and says why" "status $status" "$test_output"
    fi
    if "$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -k start >/dev/null 2>&1; then
      fail "$name: start fails"
      private_httpd_stop "$server"
    else
      pass "$name: start fails"
    fi
    local lines
    lines=$(grep -F "IsapiFilter: " "$server/logs/error.log" 2>/dev/null)
    if [[ $(grep -c . <<<"$lines") == 1 && $lines == *"$work/filter/MARVOYFILTER.so"*"$reason"* ]]; then
      pass "$name: one line in the error log names the file and the reason"
    else
      fail "$name: one line in the error log names the file and the reason" "$(cat "$server/logs/error.log" 2>/dev/null)"
    fi
    if private_httpd_port_in_use "$port"; then fail "$name: nothing listens"; else pass "$name: nothing listens"; fi
  done
}

# Sends requests one after another until told to stop (bounded in count
# and time), writing one line per request: curl's status and the browser
# the application saw, or what went wrong.
request_loop() {  # OUTPUT STOP_FILE
  local i started=$SECONDS
  for ((i = 0; i < 2000 && SECONDS - started < 90; ++i)); do
    [[ -e $2 ]] && break
    local answer
    answer=$(curl -sS --max-time 10 -w '\nstatus=%{http_code}' -A "curl/8.5.0" "http://127.0.0.1:$port/?text" 2>&1)
    printf '%s|%s|%s\n' "$(grep '^status=' <<<"$answer")" \
      "$(grep '^HTTP_X_CAPS_BROWSER=' <<<"$answer")" "$(grep '^HTTP_X_CAPS_MAKER=' <<<"$answer")" >>"$1"
  done
}

# Waits (at most 30 s) until a request shows MATCH.
await_answer() {  # MATCH
  local i
  for ((i = 0; i < 300; ++i)); do
    [[ $(fetch text -A "curl/8.5.0") == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}

group_graceful_restart() {
  # The filter's own log shows its loads and unloads in the parent.
  mkdir -p "$work/log"
  sed -i "s|^debug=0\$|debug=1\nlogpath=$work/log/|" "$work/filter/MARVOYFILTER.ini"
  start_apache
  local parent
  parent=$(private_httpd_pid "$server")
  local stop=$work/stop
  request_loop "$work/requests.1" "$stop" &
  local loop1=$!
  request_loop "$work/requests.2" "$stop" &
  local loop2=$!
  sleep 1

  # A new field in the configuration.
  printf 'X-Caps-Maker=Browser_Maker\n' >>"$work/filter/MARVOYFILTER.ini"
  "$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -k graceful
  if await_answer "HTTP_X_CAPS_MAKER=curl"; then
    pass "a changed configuration takes effect at a graceful restart"
  else
    fail "a changed configuration takes effect at a graceful restart" "$(fetch text -A curl/8.5.0)"
  fi
  sleep 1
  # A changed capabilities file.
  sed -i 's/^Browser=curl$/Browser=curl (reloaded)/' "$work/filter/marvoy.ini"
  "$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -k graceful
  if await_answer "HTTP_X_CAPS_BROWSER=curl (reloaded)"; then
    pass "a changed capabilities file takes effect at a graceful restart"
  else
    fail "a changed capabilities file takes effect at a graceful restart" "$(fetch text -A curl/8.5.0)"
  fi
  sleep 1
  "$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -k graceful
  sleep 2
  touch "$stop"
  wait "$loop1" "$loop2"

  local all bad
  all=$(cat "$work/requests.1" "$work/requests.2")
  bad=$(grep -v -E '^status=200\|HTTP_X_CAPS_BROWSER=curl( \(reloaded\))?\|(HTTP_X_CAPS_MAKER=curl)?$' <<<"$all")
  if [[ -z $bad && $(grep -c . <<<"$all") -ge 50 ]]; then
    pass "every request during three graceful restarts answered and filtered ($(grep -c . <<<"$all") requests)"
  else
    fail "every request during three graceful restarts answered and filtered" "$(grep -c . <<<"$all") requests; failed:" "$(head -5 <<<"$bad")"
  fi
  expect_eq "the parent process stayed" "$parent" "$(private_httpd_pid "$server")"
  local loads
  loads=$(grep -c "IsapiFilter: loaded .* in process $parent" "$server/logs/error.log")
  # Once at start in the server's own process (after the first reading of
  # the configuration, before it goes into the background), once per restart.
  expect_eq "the filter was loaded again at every restart" 4 "$loads"
  expect_eq "no child crashed" "" "$(grep -E "exit signal|Segmentation|AH00052" "$server/logs/error.log")"

  private_httpd_stop "$server"
  # Five loads (two at start, one per restart), each ended by TerminateFilter
  # and the detach: at the next reading of the configuration, and at stop.
  local sequence
  sequence=$(cat "$work"/log/marvoy_*.log | tr -d '\r' | sed -n 's/^[0-9:]*|//p' |
    grep -E '^(initialization ISAPI Filter!|TerminateFilter: .*|finalization ISAPI Filter!)$' |
    sed 's/^initialization.*/L/; s/^TerminateFilter.*/T/; s/^finalization.*/F/' | tr -d '\n')
  expect_eq "every load ended by TerminateFilter and the detach, in order" "LTFLTFLTFLTFLTF" "$sequence"
}

group_load_in_child() {
  start_apache "IsapiFilterLoad child"
  local parent children=() child i
  parent=$(private_httpd_pid "$server")
  for ((i = 0; i < 300; ++i)); do
    mapfile -t children < <(pgrep -P "$parent")
    local loaded=0
    for child in "${children[@]}"; do
      grep -q "IsapiFilter: loaded .* in process $child\$" "$server/logs/error.log" && ((++loaded))
    done
    ((${#children[@]} == 2 && loaded == 2)) && break
    sleep 0.1
  done
  expect_eq "each of the two children loaded its own copy" "2 2" "${#children[@]} ${loaded:-0}"
  expect_eq "the parent only tried a load" 1 "$(grep -c "IsapiFilter: loaded .* in process $parent\$" "$server/logs/error.log")"
  local answer
  answer=$(fetch text -A "curl/8.5.0" | grep '^HTTP_X_CAPS_BROWSER=')
  expect_eq "a child's copy filters the request" "HTTP_X_CAPS_BROWSER=curl" "$answer"

  # A graceful restart replaces the children; each old one unloads its copy
  # as it exits.
  "$PRIVATE_HTTPD" -f "$server/conf/httpd.conf" -k graceful
  local unloads=0
  for ((i = 0; i < 300; ++i)); do
    unloads=0
    for child in "${children[@]}"; do
      grep -q "IsapiFilter: unloaded .* in process $child\$" "$server/logs/error.log" && ((++unloads))
    done
    ((unloads == 2)) && break
    sleep 0.1
  done
  expect_eq "each child unloaded its copy when it exited" 2 "$unloads"

  # New children that cannot load their copy (the capabilities file went
  # after the parent tried it) refuse requests rather than pass them
  # unfiltered.
  await_answer "HTTP_X_CAPS_BROWSER=curl"
  mv "$work/filter/marvoy.ini" "$work/filter/marvoy.ini.away"
  mapfile -t children < <(pgrep -P "$parent")
  kill -KILL "${children[@]}"
  local status=
  for ((i = 0; i < 100; ++i)); do
    status=$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/?text")
    [[ $status == 503 ]] && break
    sleep 0.1
  done
  expect_eq "a child without its copy answers 503" 503 "$status"
}

group_chromium() {
  start_apache
  local browser
  browser=$(command -v chromium || command -v chromium-browser)
  local page
  page=$(timeout 90 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/chromium-profile" --dump-dom "http://127.0.0.1:$port/" 2>"$work/chromium.log")
  if [[ $page == *"Your browser: <strong>Headless Chrome</strong>"* ]]; then
    pass "the page names the browser detected from Chromium's own user agent"
  else
    fail "the page names the browser detected from Chromium's own user agent" "$page" "$(tail -5 "$work/chromium.log")"
  fi
  if [[ $page == *"<tr><th>X-Caps-Platform</th><td>Linux</td></tr>"* && $page == *HeadlessChrome/* ]]; then
    pass "the page shows Chromium's user agent and its platform"
  else
    fail "the page shows Chromium's user agent and its platform"
  fi
}

case $group in
  requests) group_requests ;;
  load-failure) group_load_failure ;;
  graceful-restart) group_graceful_restart ;;
  load-in-child) group_load_in_child ;;
  chromium) group_chromium ;;
  *) echo "apache_test.sh: unknown group '$group'" >&2; exit 2 ;;
esac
finish
