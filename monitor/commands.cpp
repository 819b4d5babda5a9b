// The command table. A new command is one row here and one function that
// runs it (in its own subsystem, or below when it only adapts arguments).
#include "monitor/commands.h"

#include <cstring>
#include <string>

#include "disasm/disasm.h"
#include "disasm/xref.h"
#include "flow/flow.h"
#include "flow/flow_command.h"
#include "libraries/libraries.h"
#include "monitor/libraries_command.h"
#include "monitor/monitor.h"
#include "navigator/navigator.h"
#include "names/names.h"
#include "objects/objects.h"
#include "objects/picture.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "rom/rom.h"
#include "view/view.h"

namespace {

const char MSG_UNKNOWN_SYMBOL[] = N_("Symbole %s inconnu\n");
const char MSG_OUTSIDE[] = N_("Adresse hors de la mémoire : affichage arrêté\n");
const char MSG_END_NOT_BEYOND[] = N_("Erreur: la fin %05lX n'est pas au-delà du début %05lX\n");

const char MSG_EXTRA_WORD[] = N_("Erreur: %s en trop, usage : %s\n");

// The forms of the commands that came after the first version, whose lines
// take no more words than these.
const char USAGE_D[] = N_("D adr [fin]");
const char USAGE_R[] = N_("R adr [fin]");
const char USAGE_G[] = N_("G adr [fichier.png [échelle]]");
const char USAGE_X[] = "X adr";
const char USAGE_N[] = N_("N [motif]");
const char USAGE_F[] = "F [adr]";
const char USAGE_B[] = N_("B [num]");

// Whether rest holds no more than count words; else the first word too many
// is refused with the command's usage.
bool at_most_words(const char* rest, int count, const char* usage) {
  for (int k = 0; k < count; ++k) next_word(rest);
  const std::string extra(next_word(rest));
  if (extra.empty()) return true;
  print_failure(MSG_EXTRA_WORD, typed_text_shown(extra.c_str()).c_str(), message_text(usage));
  return false;
}

// The end address that may follow the address of D and R, typed as the
// address is: NO_END when the rest of the line holds none. False, after the
// message, when it names nothing or does not lie beyond address.
bool read_end_address(const Session& session, int32_t address, const char* rest, int32_t* end) {
  const std::string token(next_word(rest));
  *end = NO_END;
  if (token.empty()) return true;
  if (!resolve_address(session.workspace, token.c_str(), end)) return false;
  if (*end <= address) {
    print_failure(MSG_END_NOT_BEYOND, static_cast<long>(*end), static_cast<long>(address));
    return false;
  }
  return true;
}

// A word after the end address is refused; without an end, the line stays
// what it has always been, its rest ignored.
void run_disassembly(const Session& session, int32_t address, const char* rest) {
  int32_t end;
  if (read_end_address(session, address, rest, &end) && at_most_words(rest, 1, USAGE_D))
    disassemble_pages(session.listing(), address, end);
}

void run_walk(const Session& session, int32_t address, const char* rest) {
  int32_t end;
  if (read_end_address(session, address, rest, &end) && at_most_words(rest, 1, USAGE_R))
    rom_walk(session.listing(), address, end);
}

void run_memory_view(const Session& session, int32_t address, const char*) {
  memory_view(session.workspace.image(), address);
}
void run_object(const Session& session, int32_t address, const char*) {
  DisplayState display(session.listing());
  if (json_output())
    print_object_records(display, address);
  else
    show_object(display, address, true);
}
void run_search(const Session& session, int32_t address, const char* rest) {
  search_memory(session.workspace.image(), address, rest);
}
void run_help(const Session&, int32_t, const char*) { print_help(); }
void run_graphic(const Session& session, int32_t address, const char* rest) {
  if (at_most_words(rest, 2, USAGE_G)) graphic_command(session.workspace.image(), address, rest);
}
void run_xref(const Session& session, int32_t address, const char* rest) {
  if (at_most_words(rest, 0, USAGE_X)) xref_command(session.listing(), address, &session.code_map);
}
void run_name_listing(const Session& session, int32_t, const char* rest) {
  const LibraryNames libraries(session.workspace);
  if (at_most_words(rest, 1, USAGE_N)) list_names(session.workspace.names(), rest, &libraries);
}
// F alone summarises the analysis; F adr shows a routine.
void run_flow(const Session& session, int32_t, const char* rest) {
  if (!at_most_words(rest, 1, USAGE_F)) return;
  const std::string token(next_word(rest));
  if (token.empty()) {
    flow_summary(session.workspace);
    return;
  }
  int32_t address;
  if (resolve_address(session.workspace, token.c_str(), &address) && address_in_memory(address))
    flow_command(session.workspace, address);
}

void run_libraries(const Session& session, int32_t, const char* rest) {
  if (at_most_words(rest, 1, USAGE_B)) libraries_command(session.workspace, rest);
}

// The navigator's listing has its labels, from the tables and the
// analysis, whatever -l says: the view is where one reads code.
void run_navigator(const Session& session, int32_t address, const char*) {
  const Listing listing{session.workspace, true, &session.code_map};
  const NavigatorHooks hooks{
      [&](const char* token, int32_t* at, std::string& failure) {
        return resolve_address(session.workspace, token, at, failure) && address_in_memory(*at, failure);
      },
      complete_answer_word,
      [&](const NoteChange& change) { return session.workspace.change_note(change); }};
  navigator_view(listing, address, hooks);
}

// The rest of the line without the blanks around it.
std::string rest_of_line(const char* rest) {
  std::string_view text(rest);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void report_failure(const std::string& failure) {
  if (!failure.empty()) print_failure("%s", failure.c_str());
}

// L takes its address itself: L alone lists the notes.
void run_note_name(const Session& session, int32_t, const char* rest) {
  Workspace& workspace = session.workspace;
  const std::string token(next_word(rest));
  if (token.empty()) {
    list_notes(workspace.notes());
    return;
  }
  int32_t address;
  if (!resolve_address(session.workspace, token.c_str(), &address)) return;
  // The name may come with the mark that it is typed with everywhere else,
  // as in the navigator: the mark is not part of the name.
  std::string name = rest_of_line(rest);
  if (name.size() > 1 && name[0] == '~') name.erase(0, 1);
  report_failure(workspace.change_note(NoteChange{name.empty() ? REMOVE_NAME : SET_NAME, address, name}));
}

void run_note_comment(const Session& session, int32_t address, const char* rest) {
  const std::string text = rest_of_line(rest);
  report_failure(session.workspace.change_note(NoteChange{text.empty() ? REMOVE_COMMENTS : SET_COMMENT, address, text}));
}

// clang-format off
const Command COMMANDS[] = {
    // Help lines stay as they have always been; the end addresses of D and R
    // are described in the manual page.
    {'D', true,  JSON_RECORDS, run_disassembly, N_("D adr : désassemble\n")},
    {'M', true,  NO_JSON,      run_memory_view, N_("M adr : affichage mémoire\n")},
    {'O', true,  JSON_RECORDS, run_object,      N_("O adr : affichage objet\n")},
    {'R', true,  JSON_RECORDS, run_walk,        N_("R adr : affichage ROM\n")},
    {'S', true,  JSON_RECORDS, run_search,      N_("S deb fin codes    : recherche d'une suite de codes hexa\n"
                                                "          \"chaine\" : ou d'une chaine ASCII entre deb et fin\n")},
    {'Q', false, JSON_RECORDS, end_session,     N_("Q : quitte\n")},
    // The history lines are taken by the loop before any command is looked up.
    {'\0', false, NO_JSON,      nullptr,        N_("//: historique des 8 dernières commandes\n")},
    {'\0', false, NO_JSON,      nullptr,        N_("/ : ré-execution de la dernière commande\n")},
    {'?', false, NO_JSON,      run_help,        N_("? : aide\n")},
    // The commands added since the monitor's first version follow the lines
    // about the address, so that the help of those days stays as it was.
    {'\0', false, NO_JSON,      nullptr,        N_("  adr peut être une adresse hexa (ex: 679B)\n"
                                                "                ou un symbole (ex: SAVPTR)\n")},
    {'G', true,  JSON_RECORDS, run_graphic,     N_("G adr : affichage graphique\n"
                                                "G adr fichier.png [échelle] : et écriture du graphique en PNG (échelle 1 à 16)\n")},
    {'X', true,  JSON_RECORDS, run_xref,        N_("X adr : références à adr (instructions et pointeurs)\n")},
    {'N', false, JSON_RECORDS, run_name_listing, N_("N motif : liste des symboles (motif avec * et ?, ex: SAV*)\n")},
    {'F', false, JSON_RECORDS, run_flow,        N_("F adr : routine qui contient adr (analyse du flot)\n"
                                                "F : résumé de l'analyse du flot\n")},
    {'V', true,  NO_JSON,      run_navigator,   N_("V adr : navigateur plein écran (? y donne les touches)\n")},
    {'L', false, JSON_RECORDS, run_note_name,   N_("L adr nom : nom de l'utilisateur pour adr (tapé nom ou ~nom)\n"
                                                "L adr : l'enlève ; L : liste des notes\n")},
    {'C', true,  JSON_RECORDS, run_note_comment, N_("C adr texte : commentaire de adr ; C adr : l'enlève\n")},
    {'B', false, JSON_RECORDS, run_libraries,   N_("B : liste des bibliothèques ; B num : commandes de la bibliothèque num\n")},
};
// clang-format on

}  // namespace

bool resolve_address(const Workspace& workspace, const char* token, int32_t* address, std::string& failure) {
  *address = parse_hex_address(token);
  // The analysis's labels only where the tables and the notes leave the
  // name unknown: it runs, the first time, only for a word that could be
  // one; the libraries' command names after them.
  struct Labels : NameSource {
    const Workspace& workspace;
    LibraryNames libraries;
    explicit Labels(const Workspace& workspace) : workspace(workspace), libraries(workspace) {}
    int32_t address_of(std::string_view name) const override {
      if (name.compare(0, 4, "SUB_") != 0 && name.compare(0, 2, "L_") != 0) return libraries.address_of(name);
      int32_t address = workspace_flow(workspace).label_address(name);
      return address >= 0 ? address : libraries.address_of(name);
    }
  } const labels(workspace);
  if (*address < 0 && token[0] != '\0') *address = workspace.names().address_of(token, &labels);
  if (*address >= 0) return true;
  failure = message_format(MSG_UNKNOWN_SYMBOL, typed_text_shown(token).c_str());
  return false;
}

bool resolve_address(const Workspace& workspace, const char* token, int32_t* address) {
  std::string failure;
  if (resolve_address(workspace, token, address, failure)) return true;
  print_failure("%s", failure.c_str());
  return false;
}

bool address_in_memory(int32_t address, std::string& failure) {
  if (address < ADDRESS_LIMIT) return true;
  failure = message_text(MSG_OUTSIDE);
  return false;
}

bool address_in_memory(int32_t address) {
  std::string failure;
  if (address_in_memory(address, failure)) return true;
  print_failure("%s", failure.c_str());
  return false;
}

const Command* find_command(char letter) {
  for (const Command& command : COMMANDS)
    if (command.run != nullptr && command.letter == letter) return &command;
  return nullptr;
}

void print_help() {
  for (const Command& command : COMMANDS) write_message(command.help);
}
