# Apache httpd with a configuration of its own, for the main job, the tests
# and the benchmarks: its configuration, logs and runtime files live under
# one directory, and nothing of the system's Apache setup is used.
#
#   source hosts/apache/private_httpd.sh
#   private_httpd_write_conf DIR PORT APP [DIRECTIVE...]
#   private_httpd_start DIR           starts it in the background (apache2 -k start)
#   private_httpd_await DIR [PID]     waits until it serves
#   private_httpd_stop DIR            stops it and waits for the processes to go
#   private_httpd_free_port           prints a free loopback port
#   private_httpd_stage_filter DIR MODULE CAPS
#                                     copies the filter module into DIR with a
#                                     configuration that reads CAPS and the
#                                     sample's fields
#
# DIR gets conf/httpd.conf, logs/error.log, run/ (pid file, mutexes). APP
# is the CGI program that answers every URL, or a directory of static files
# to serve (for benchmarks). The DIRECTIVEs are added at the end, for
# instance "LoadModule isapi_filter_module .../mod_isapi_filter.so" and
# "IsapiFilter .../MARVOYFILTER.so".

PRIVATE_HTTPD=${PRIVATE_HTTPD:-$(command -v apache2 || echo /usr/sbin/apache2)}
PRIVATE_HTTPD_MODULES=${PRIVATE_HTTPD_MODULES:-/usr/lib/apache2/modules}

private_httpd_stage_filter() {
  local dir=$1 module=$2 caps=$3 root
  root=$(dirname "${BASH_SOURCE[0]}")/../..
  mkdir -p "$dir"
  cp "$module" "$dir/"
  { echo "[marvoy]"; echo "path=$caps"; sed -n '/^\[fields\]/,$p' "$root/examples/MARVOYFILTER.ini"; } \
    >"$dir/MARVOYFILTER.ini"
}

private_httpd_free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0, ReuseAddr => 1)
      or die "no free port: $!\n";
    print $s->sockport, "\n";'
}

# Nonzero when something already listens on 127.0.0.1:PORT.
private_httpd_port_in_use() {
  perl -MIO::Socket::INET -e '
    exit(IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => $ARGV[0], Timeout => 2) ? 0 : 1)' "$1"
}

private_httpd_write_conf() {
  local dir=$1 port=$2 app=$3
  shift 3
  mkdir -p "$dir/conf" "$dir/logs" "$dir/run"
  local user_lines=""
  # Apache refuses to serve as root: its children become another user,
  # which must be able to reach the application. A checkout under a private
  # home directory is out of that user's reach; the application is then
  # served from a copy in a directory of its own under /tmp, removed at stop.
  if [[ $(id -u) -eq 0 ]]; then
    local user=www-data group=www-data
    id www-data >/dev/null 2>&1 || { user=nobody; group=nogroup; }
    user_lines="User $user"$'\n'"Group $group"
    chmod 755 "$dir" "$dir/run"
    if ! runuser -u "$user" -- test -x "$app" 2>/dev/null; then
      local reachable
      reachable=$(mktemp -d /tmp/private-httpd-app.XXXXXX)
      cp -R "$app" "$reachable/"
      chmod -R a+rX "$reachable"
      app=$reachable/$(basename "$app")
      echo "$reachable" >"$dir/run/app-copy"
    fi
  fi
  {
    cat <<CONF
# Written by private_httpd.sh; everything lives under $dir.
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/run/httpd.pid"
DefaultRuntimeDir "$dir/run"
Mutex file:$dir/run default
ErrorLog "$dir/logs/error.log"
LogLevel warn
$user_lines

LoadModule mpm_event_module $PRIVATE_HTTPD_MODULES/mod_mpm_event.so
LoadModule authz_core_module $PRIVATE_HTTPD_MODULES/mod_authz_core.so
LoadModule alias_module $PRIVATE_HTTPD_MODULES/mod_alias.so
# mod_cgi, not mod_cgid: the CGI daemon of mod_cgid is replaced at a
# graceful restart, and requests that reach it meanwhile fail with 503.
LoadModule cgi_module $PRIVATE_HTTPD_MODULES/mod_cgi.so

# Two children of 16 threads; room for two more that finish their requests
# during a graceful restart.
ServerLimit 4
StartServers 2
ThreadsPerChild 16
MaxRequestWorkers 32
MinSpareThreads 8
MaxSpareThreads 32
Timeout 30

<Directory />
  Require all denied
  AllowOverride None
</Directory>
CONF
    if [[ -d $app ]]; then
      printf 'DocumentRoot "%s"\n<Directory "%s">\n  Require all granted\n</Directory>\n' "$app" "$app"
    else
      printf '<Directory "%s">\n  Require all granted\n</Directory>\n' "$(dirname "$app")"
      printf 'ScriptAliasMatch "^/" "%s"\n' "$app"
    fi
    local directive
    for directive in "$@"; do
      printf '%s\n' "$directive"
      # The adapter's load and unload lines, once it is there.
      if [[ $directive == "LoadModule isapi_filter_module "* ]]; then
        printf 'LogLevel warn isapi_filter:info\n'
      fi
    done
  } > "$dir/conf/httpd.conf"
}

private_httpd_pid() {
  local pid_file="$1/run/httpd.pid"
  [[ -s $pid_file ]] && cat "$pid_file"
}

# Starts Apache in the background and waits (at most 60 s) until it serves.
# Returns nonzero, with Apache's own words on standard error, when it
# does not start.
private_httpd_start() {
  local dir=$1
  "$PRIVATE_HTTPD" -f "$dir/conf/httpd.conf" -k start || return 1
  private_httpd_await "$dir"
}

# Waits (at most 60 s) until the server writes its pid file, which it does
# once its configuration is read and the filter loaded, and answers on its
# port; the port itself accepts connections earlier. Fails at once when
# PROCESS (the foreground server, if given) ends meanwhile.
private_httpd_await() {
  local dir=$1 process=${2:-} port i
  port=$(sed -n 's/^Listen 127.0.0.1:\([0-9]*\)$/\1/p' "$dir/conf/httpd.conf")
  for ((i = 0; i < 600; ++i)); do
    if [[ -s $dir/run/httpd.pid ]] && private_httpd_port_in_use "$port"; then return 0; fi
    if [[ -n $process ]] && ! kill -0 "$process" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  echo "private_httpd: Apache did not answer on 127.0.0.1:$port within 60 s" >&2
  return 1
}

private_httpd_remove_app_copy() {
  local copy
  if [[ -s $1/run/app-copy ]]; then
    copy=$(cat "$1/run/app-copy")
    [[ $copy == /tmp/private-httpd-app.* ]] && rm -rf "$copy"
    rm -f "$1/run/app-copy"
  fi
}

# The server of this configuration while it starts and has no pid file yet
# (it writes one once the filter is loaded): its oldest process.
private_httpd_starting_pid() {
  pgrep -o -f -x -- "$PRIVATE_HTTPD -f $1/conf/httpd.conf -k start"
}

# Stops Apache (at most 30 s) and waits until its parent process is gone,
# also when it is still starting.
private_httpd_stop() {
  local dir=$1 pid status=0
  pid=$(private_httpd_pid "$dir") || pid=$(private_httpd_starting_pid "$dir") || pid=
  if [[ -n $pid ]]; then
    private_httpd_stop_pid "$pid"
    status=$?
  fi
  private_httpd_remove_app_copy "$dir"
  return $status
}

private_httpd_stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 300; ++i)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "private_httpd: Apache ($pid) did not stop within 30 s; killing it" >&2
  # Its own process group: the parent and its children.
  kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
  return 1
}
