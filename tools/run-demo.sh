#!/bin/sh
# What `make run` shows: the database in a data folder put to use by the logbook tool.
#
#   run-demo.sh BIN DATA
#
# BIN holds mklogbook and logbook; DATA is made when missing. A DATA whose LOGBOOK.dat
# holds records (more than its 10-byte header) is a log someone has filled: it is left
# as it is, and said so. Otherwise mklogbook builds an empty database there, printing
# what it always prints. Either way `logbook check` then shows the database, and its
# exit status is the script's.
set -eu
bin=$(cd "$1" && pwd)
data=${2%/}
mkdir -p "$data"
cd "$data"
if [ -f LOGBOOK.dat ] && [ "$(wc -c <LOGBOOK.dat)" -gt 10 ]; then
  echo "$data/ already holds a log; it is left as it is"
else
  "$bin/mklogbook"
  echo  # mklogbook's last message ends without a newline
fi
exec "$bin/logbook" check
