/*
 * Sets up console and messages, then exits with the monitor's status.
 */
#include "monitor/monitor.h"
#include "platform/console.h"
#include "platform/messages.h"

int main(int argc, char** argv) {
  console_init();
  messages_init();
  int status = run_monitor(argc, argv);
  console_exit(status);
}
