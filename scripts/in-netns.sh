#!/bin/sh
# Runs a command in a private network namespace with only loopback up, so
# tests can use the fixed port 127.0.0.1:8080 and play other peers from
# 127.0.0.2 without touching the host's network.
set -e
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
  exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
