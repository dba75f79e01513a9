#!/usr/bin/env bash
# Runs the kit on this machine: a sender on the test-pattern camera and a client connected to
# it. With a display both windows open, and closing the client ends the sender too. Without a
# display both run on the offscreen platform and the client's status line is printed for ten
# seconds.
#
#   tools/run-kit.sh BUILD_DIR
#
# KIT_DEVICE overrides the device number of the test pattern (it follows the real cameras);
# KIT_PORT the sender's command port (2000); KIT_RATE the data rate the client asks for.
set -euo pipefail
build=${1:?usage: tools/run-kit.sh BUILD_DIR}
bin=$build/bin
for program in sender client; do
  [ -x "$bin/$program" ] || { echo "run-kit: $bin/$program is not built" >&2; exit 1; }
done

# The test pattern comes after the real cameras: one capture node (index 0) per camera.
cameras=0
for index in /sys/class/video4linux/video*/index; do
  [ -r "$index" ] && [ "$(cat "$index")" = 0 ] && cameras=$((cameras + 1))
done
device=${KIT_DEVICE:-$cameras}
port=${KIT_PORT:-2000}
rate=${KIT_RATE:-1000000}

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  headless=1
fi

"$bin/sender" --device "$device" --codec MJPG --stats --port "$port" >/dev/null &
sender_pid=$!
trap 'kill "$sender_pid" 2>/dev/null || true; wait "$sender_pid" 2>/dev/null || true' EXIT

# Wait until the sender listens for commands (a connection without a command is dropped).
for _ in $(seq 1 100); do
  kill -0 "$sender_pid" 2>/dev/null || { echo "run-kit: the sender did not start" >&2; exit 1; }
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

if [ "$headless" = 1 ]; then
  echo "run-kit: sender on device $device, client connected to localhost:$port (offscreen)"
  # The client's status line, once a second, for ten seconds; SIGTERM closes it, and the run
  # succeeds when the client then ends cleanly (not timeout's 124, which pipefail would pass on).
  timeout --preserve-status --signal=TERM 10 \
    "$bin/client" --connect "localhost:$port" --rate "$rate" --stats </dev/null | while IFS= read -r line; do
    case $line in
      status=*) line=${line#status=\"}; echo "Statuszeile: ${line%%\"*}  (${line#*\" })" ;;
      caption=*) line=${line#caption=\"}; echo "Video-Empfänger: ${line%\"}" ;;
    esac
  done
  exit 0
fi
"$bin/client" --connect "localhost:$port" --rate "$rate"
