// dump2rom DUMP IMAGE: converts a text dump of the ROM into a ROM image.
#include <cstring>

#include "dump2rom/convert.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/messages.h"

namespace {

constexpr int STATUS_USAGE = 2;

const char MSG_ARGUMENTS[] = N_("erreur: pas assez d'arguments\n");
const char MSG_TOO_MANY[] = N_("erreur: trop d'arguments\n");
const char VERSION[] = "dump2rom V2.1\n";
const char USAGE[] =
    N_("Usage : dump2rom vidage image\n"
    "  Convertit le vidage texte de la ROM (six caractères, puis 16 chiffres\n"
    "  hexadécimaux par ligne) en l'image ROM que lit zarnik.\n"
    "  dump2rom --help : cette aide ; dump2rom --version : la version.\n");

}  // namespace

int main(int argc, char** argv) {
  messages_init();
  // Its messages under ulimit -f fail as writes, not as a signal.
  ignore_file_size_signal();
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    write_message(USAGE);
    console_exit(0);
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    write_text(VERSION, sizeof VERSION - 1);
    console_exit(0);
  }
  // A wrong command line: the message, the usage and status 2, as zarnik
  // answers one.
  if (argc < 3 || argc > 3) {
    print_message(argc < 3 ? MSG_ARGUMENTS : MSG_TOO_MANY);
    write_message(USAGE);
    console_exit(STATUS_USAGE);
  }
  console_exit(convert_dump(argv[1], argv[2]));
}
