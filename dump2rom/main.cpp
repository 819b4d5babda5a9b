// dump2rom DUMP IMAGE: converts a text dump of the ROM into a ROM image.
#include "dump2rom/convert.h"
#include "platform/console.h"

namespace {
const char MSG_ARGUMENTS[] = "erreur: pas assez d'arguments\n";
}

int main(int argc, char** argv) {
  if (argc < 3) {
    print_text(MSG_ARGUMENTS);
    console_exit(1);
  }
  console_exit(convert_dump(argv[1], argv[2]));
}
