# Sourced by the scripts that run the programs on a store of their own. use_own_state <folder>
# points the registry files, the programs' endpoints and every per-user folder (settings, log-in
# start, service unit, desktop, caches, data, logs) into the folder, so that nothing the programs
# write meets the user's real settings or a Chronoarchive set up for real.
use_own_state() {
  local state=$1
  mkdir -p "$state/runtime" "$state/config" "$state/desktop"
  chmod 700 "$state" "$state/runtime"
  export TALVO_HKCU_DB=$state/hkcu.db TALVO_HKLM_DB=$state/hklm.db
  export XDG_RUNTIME_DIR=$state/runtime XDG_CONFIG_HOME=$state/config XDG_DESKTOP_DIR=$state/desktop
  export XDG_CACHE_HOME=$state/cache XDG_DATA_HOME=$state/data XDG_STATE_HOME=$state/logs
}

# The programs still running on the folder's store (the scheduler and the progress display keep
# running after the main window closes, as they do for real): their process ids. One grep reads
# the environment of every process (entries end in NUL, each matched whole): a command per process
# would take a minute on a busy desktop. This shell, its subshells and the grep itself (gone by
# then) are left out.
own_state_processes() {
  local db=$1/hkcu.db file pid
  for file in $(grep -lszxF "TALVO_HKCU_DB=$db" /proc/[0-9]*/environ); do
    pid=${file#/proc/}; pid=${pid%/environ}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] || [ ! -e "/proc/$pid" ] && continue
    echo "$pid"
  done
  return 0
}

# The drive form of an absolute Linux path, as the system keeps paths: Z: is the root folder.
drive_form() {
  case "$1" in *[\\\"*:\<\>?\|]*)
    echo "the path >$1< holds a character a backup path cannot hold (\\ \" * : < > ? |)" >&2
    return 1 ;;
  esac
  local p=${1//\//\\}
  printf 'Z:%s\\' "${p%\\}"
}

# New jobs on a store of its own are proposed destinations in its folder (<folder>/backups/...),
# never the ones a Chronoarchive set up for real proposes: a trial must not write into real
# backups. Only a store without settings yet gets it; later the last destination chosen counts.
propose_destinations_in_own_state() {
  local state=$1 bin=$2 config
  [ -e "$state/hkcu.db" ] && return 0
  mkdir -p "$state/backups"
  config=$state/destinations.CXC
  printf -- '-- Chronoarchive Registry Configuration --\r\n\r\n[Settings]\r\nLastZielPre=%s\r\n' \
    "$(drive_form "$state/backups")" >"$config"
  "$bin/Chronoarchive" /L "$config"
}
