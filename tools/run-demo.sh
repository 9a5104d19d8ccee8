#!/bin/sh
# What `make run` shows: the database in a data folder put to use by the logbook tool.
#
#   run-demo.sh BIN DATA
#
# BIN holds mklogbook and logbook; DATA is made when missing. A DATA whose LOGBOOK.dat
# holds records (more than its 10-byte header) is a log someone has filled: it is left
# as it is, and said so, and `logbook check` shows it. Otherwise a first run shows the
# tool at work: mklogbook builds the log (printing what it always prints), `logbook
# init` adds the prefix files, `logbook prefixes load` fills them from the country file
# of Debian's hamradio-files when it is installed, the project's sample log is imported,
# `logbook stats` counts it and `logbook check` ends the run; its exit status is the
# script's.
set -eu
bin=$(cd "$1" && pwd)
sample=$(cd "$(dirname "$0")/../examples" && pwd)/sample-log.adi
data=${2%/}
mkdir -p "$data"
cd "$data"
if [ -f LOGBOOK.dat ] && [ "$(wc -c <LOGBOOK.dat)" -gt 10 ]; then
  echo "$data/ already holds a log; it is left as it is"
  exec "$bin/logbook" check
fi
"$bin/mklogbook"
echo  # mklogbook's last message ends without a newline
"$bin/logbook" init
if [ -f /usr/share/hamradio-files/cty.dat ]; then
  "$bin/logbook" prefixes load
else
  echo "No country file: apt-get install hamradio-files, then logbook prefixes load"
fi
cp "$sample" sample-log.adi
"$bin/logbook" import sample-log.adi
"$bin/logbook" stats
exec "$bin/logbook" check
