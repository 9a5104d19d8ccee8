// main() of `logbook`: runs the command line it was given (dispatch.h).
#include "tools/logbook/dispatch.h"

int main(int argc, char** argv) {
  return logbook::run_command_line(argc, argv, logbook::RunPlace::own);
}
