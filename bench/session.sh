# Shared by the benchmark scripts of this folder (sourced, not run): the tray, the local
# service, the programs, the faked clock, first-run answers and a session's environment. The
# sourcing script sets bench_name (for messages), root, dir (the build folder) and work (its
# temporary folder) first.

# The menu-bar item needs a tray: xfce4-panel with its status tray (which is also the
# desktop's StatusNotifierWatcher and host), and the settings daemon it reads its panel from,
# started by hand because the private bus starts no services. Sets tray_pids.
tray_pids=()
start_tray() {
  /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >"$XDG_RUNTIME_DIR/xfconfd.log" 2>&1 &
  tray_pids+=($!)
  xfce4-panel --disable-wm-check >"$XDG_RUNTIME_DIR/panel.log" 2>&1 &
  tray_pids+=($!)
  for _ in $(seq 200); do
    if gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
      IsStatusNotifierHostRegistered 2>/dev/null | grep -q true; then
      return 0
    fi
    sleep 0.1
  done
  echo "$bench_name: the tray (xfce4-panel) did not start:" >&2
  cat "$XDG_RUNTIME_DIR/panel.log" >&2
  return 1
}
stop_tray() {
  local pid
  for pid in "${tray_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${tray_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# The programs of build folder $dir and the bare browser: sets app, service and minibrowser,
# or fails with what is missing.
find_programs() {
  app="$dir/src/nimbaro"
  service="$dir/tests/fixtures/service/nb_fixture_service"
  minibrowser=${MINIBROWSER:-$(pkg-config --variable=libdir webkitgtk-6.0 2>/dev/null ||
    echo /usr/lib/x86_64-linux-gnu)/webkitgtk-6.0/MiniBrowser}
  local program
  for program in "$app" "$service" "$minibrowser"; do
    if [ ! -x "$program" ]; then
      echo "$bench_name: $program is missing (make build; MINIBROWSER for another browser)" >&2
      return 1
    fi
  done
  command -v sqlite3 >/dev/null || { echo "$bench_name: sqlite3 is missing (scripts/install-deps)" >&2; return 1; }
  export FAKETIME_LIBRARY=${FAKETIME_LIBRARY:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
  [ -r "$FAKETIME_LIBRARY" ] || { echo "$bench_name: libfaketime is missing (scripts/install-deps)" >&2; return 1; }
  app_id=$(sed -n 's/^NB_BUNDLE_IDENTIFIER:[A-Z]*=//p' "$dir/CMakeCache.txt" | head -n 1)
  group_id=$(sed -n 's/^NB_APP_GROUP_IDENTIFIER:[A-Z]*=//p' "$dir/CMakeCache.txt" | head -n 1)
  app_id=${app_id:-app.nimbaro.desktop}
  group_id=${group_id:-group.app.nimbaro.shared}
}

# Starts the local service on a free port, its log in $work: sets service_pid, port, base and
# page (its dashboard page). stop_local_service ends it.
service_pid=""
start_local_service() {
  "$service" --port 0 --accept-page-tokens >"$work/service.log" 2>&1 &
  service_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^LISTENING \([0-9][0-9]*\).*/\1/p' "$work/service.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "$bench_name: the local service did not start" >&2; cat "$work/service.log" >&2; return 1; }
  base="http://127.0.0.1:$port"
  page="$base/stock-universe-dashboard"
}
stop_local_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null
    wait "$service_pid" 2>/dev/null
  fi
  service_pid=""
}

# The faked clock of a run in $1 (market or off): an offset from now, in seconds, to a
# Tuesday at 10:00 (inside market hours) or at 20:00 (outside) in New York.
clock_offset() {
  local target
  case $1 in
    market) target=$(TZ=America/New_York date -d "2026-12-15 10:00:00" +%s) ;;
    off) target=$(TZ=America/New_York date -d "2026-12-15 20:00:00" +%s) ;;
  esac
  local offset=$((target - $(date +%s)))
  if [ "$offset" -ge 0 ]; then echo "+$offset"; else echo "$offset"; fi
}

# One value into a defaults suite of the data folder $1, as the application stores it: the
# suite's kind numbers are 0 Bool, 1 integer, 3 string.
seed() {
  local data=$1 suite=$2 key=$3 kind=$4 value=$5
  mkdir -p "$data/$suite"
  sqlite3 "$data/$suite/defaults.sqlite3" >/dev/null <<SQL
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);
INSERT INTO defaults (key, kind, value) VALUES ('$key', $kind, $value)
  ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value;
SQL
}

# The environment of one program's session in run folder $1 (fresh data folders, the local
# service, the software renderer of the GUI tests).
session_environment() {
  local run_dir=$1
  export XDG_DATA_HOME="$run_dir/data" XDG_CONFIG_HOME="$run_dir/config" XDG_CACHE_HOME="$run_dir/cache"
  export XDG_RUNTIME_DIR="$run_dir/run"
  export NB_SERVICE_BASE_URL="$base" NB_UPDATE_FEED_URL="$base/updates/feed.xml"
  export GDK_BACKEND=x11 GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
  if ! bwrap --ro-bind / / --dev /dev --proc /proc true 2>/dev/null; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
  fi
}

# A fresh run folder for program $1 (nimbaro or minibrowser), with the data Nimbaro would
# otherwise ask for at its first start, the menu-bar item as $menu_bar says (with the tray's
# panel when on); prints its path.
prepare_run() {
  local which=$1 run_dir
  run_dir=$(mktemp -d "$work/run-XXXXXX")
  local data="$run_dir/data"
  mkdir -p "$data" "$run_dir/config" "$run_dir/cache" "$run_dir/run"
  chmod 700 "$run_dir/run"
  if [ "$menu_bar" = on ]; then
    local panel="$run_dir/config/xfce4/xfconf/xfce-perchannel-xml"
    mkdir -p "$panel"
    cp "$root/bench/idle-cost-panel.xml" "$panel/xfce4-panel.xml"
  fi
  if [ "$which" = nimbaro ]; then
    # Notifications allowed (else the first start waits for the answer), the menu-bar item as
    # asked.
    seed "$data" "$app_id" notifications.authorizationStatus 3 "'authorized'"
    seed "$data" "$group_id" nb.settings.menuBarEnabled 0 "$([ "$menu_bar" = on ] && echo 1 || echo 0)"
  fi
  echo "$run_dir"
}
