#!/bin/sh
# audio_chain.sh N FILE: a line of N processes, each the child of the one before; each appends
# "LEVEL PID" to FILE. The last one sleeps; when it ends, the others follow.
level=${3:-1}
echo "$level $$" >> "$2"
if [ "$level" -ge "$1" ]; then
  exec sleep 60
fi
sh "$0" "$1" "$2" $((level + 1)) &
wait
