// The help text of the ? command and the usage of --help.
#include "monitor/monitor.h"
#include "platform/console.h"

namespace {

// Writes the help from a fixed table of French lines, top to bottom, so the order of the rows is
// the order on the screen.
const char* const HELP_LINES[] = {
    "D adr : désassemble\n",
    "M adr : affichage mémoire\n",
    "O adr : affichage objet\n",
    "R adr : affichage ROM\n",
    "S deb fin codes    : recherche d'une suite de codes hexa\n",
    "          \"chaine\" : ou d'une chaine ASCII entre deb et fin\n",
    "Q : quitte\n",
    "//: historique des 8 dernières commandes\n",
    "/ : ré-execution de la dernière commande\n",
    "? : aide\n",
    "  adr peut être une adresse hexa (ex: 679B)\n",
    "                ou un symbole (ex: SAVPTR)\n",
};

}  // namespace

void print_help() {
  // No line end is added here: a row without its own "\n" would run into the next.
  for (const char* line : HELP_LINES) write_text(line, __builtin_strlen(line));
}
