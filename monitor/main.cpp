#include "monitor/monitor.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  console_init();
  int status = run_monitor(argc, argv);
  console_exit(status);
}
