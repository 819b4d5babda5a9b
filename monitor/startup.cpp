// Start-up: banner, ROM version letter, file names, ROM image, entry tables.
#include <cstdio>
#include <cstring>

#include "disasm/disasm.h"
#include "entries/entries.h"
#include "monitor/monitor.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

const char BANNER[] = "Zarnik V2.1\n";
const char USAGE[] =
    "Usage : zarnik [/lettre]\n"
    "  Examine l'image ROM48<lettre>.BIN du répertoire courant, avec les fichiers\n"
    "  d'entrées ENTR48S (lettres A à J) ou ENTR48G (lettres K à Z) et UENTR48S\n"
    "  ou UENTR48G ; sans lettre, ROM48.BIN, ENTR48 et UENTR48.\n"
    "  Tapez ? à l'invite pour la liste des commandes.\n"
    "  -l, --labels : les noms d'une adresse sur une ligne avant son instruction.\n"
    "  zarnik --help : cette aide ; zarnik --version : la version.\n";

}  // namespace

int run_monitor(int argc, char** argv) {
  // The labels option may stand anywhere; the other arguments keep their
  // order.
  int kept = 1;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "-l") == 0 || std::strcmp(argv[k], "--labels") == 0)
      set_listing_labels(true);
    else
      argv[kept++] = argv[k];
  }
  argc = kept;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    write_text(USAGE, sizeof USAGE - 1);
    return 0;
  }
  write_text(BANNER, sizeof BANNER - 1);
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) return 0;

  char letter[2] = "";
  if (argc > 1 && argv[1][0] == '/' && argv[1][1] != '\0') {
    char c = argv[1][1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    letter[0] = c;
  }

  char name[40];
  std::snprintf(name, sizeof name, "ROM48%s.BIN", letter);
  rom_open(name);

  // Series S for the versions up to J, G after; compared as signed
  // characters, so bytes from 0x80 up count as S.
  const char* suffix = "";
  if (letter[0] != '\0') suffix = static_cast<signed char>(letter[0]) <= 'J' ? "S" : "G";
  std::snprintf(name, sizeof name, "ENTR48%s", suffix);
  load_entry_table(name, TABLE_SUPPORTED);
  std::snprintf(name, sizeof name, "UENTR48%s", suffix);
  load_entry_table(name, TABLE_UNSUPPORTED);

  command_loop("Zarnik");
  return 0;
}
