// The messages about notes: warnings while their file loads, and the
// answer to a change that was refused or could not be written.
#include <cerrno>
#include <cstdio>

#include "names/names.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

const char MSG_LINE_UNUSED[] = N_("Notes %s, ligne %d : %s ; ligne gardée telle quelle\n");
const char MSG_OTHER_IMAGE[] =
    N_("Notes %s faites sur une autre image (%lld octets, somme %08X ; celle-ci : %lld octets, somme %08X)\n");
const char MSG_UNREADABLE[] = N_("Notes %s illisibles (%s)\n");
const char MSG_REFUSED[] = N_("Notes %s non lues (%s) : les notes ne seront gardées que pour cette session\n");
const char MSG_LOADED[] = N_("Chargement de %s ... %d note%s\n");
const char MSG_NAME_REFUSED[] = N_("Erreur: nom refusé : %s\n");
const char MSG_NAME_TAKEN[] = N_("Erreur: nom refusé : déjà donné à %05lX\n");
const char MSG_TABLE_NAME[] = N_("Erreur: nom refusé : nom des tables d'entrées pour %05lX\n");
const char MSG_OUTSIDE[] = N_("Erreur: adresse %05lX hors de l'image\n");
const char MSG_BAD_COMMENT[] = N_("Erreur: commentaire refusé : caractère de contrôle ou texte hors UTF-8\n");
const char MSG_NOT_WRITTEN[] = N_("Erreur: écriture des notes %s impossible (%s) : la note est gardée pour cette session\n");

// Why the file could not be read or written, in words: the two waits and
// bounds of the notes themselves, else the system's text.
std::string error_words(int error, const std::string& failure) {
  if (!failure.empty()) return failure;
  if (error == EWOULDBLOCK)
    return message_text(N_("un autre programme garde le verrou du répertoire depuis plus de 5 s"));
  if (error == EFBIG) return message_format(N_("plus de %zu Mio, trop pour des notes"), NOTES_SIZE_LIMIT >> 20);
  return file_error_text(error);
}

const char* name_fault_text(NameFault fault) {
  switch (fault) {
    case NAME_FINE: break;
    case NAME_EMPTY: return N_("nom vide");
    case NAME_TOO_LONG: return N_("plus de 40 caractères");
    case NAME_BLANK: return N_("blanc ou caractère de contrôle");
    case NAME_HEXADECIMAL: return N_("il se lit comme une adresse hexa");
    case NAME_NOT_UTF8: return N_("texte hors UTF-8");
    case NAME_FORMAT: return N_("caractère de format invisible");
    case NAME_LABEL: return N_("forme d'une étiquette de l'analyse (SUB_xxxxx, L_xxxxx)");
    case NAME_MARK: return N_("il commence par une marque (=, _ ou ~)");
  }
  return "";
}
const char* name_fault_words(NameFault fault) { return message_text(name_fault_text(fault)); }

// Why a line of the file was not used: the words as they are, or, for the
// faults that name something, formatted into buf.
const char* line_fault_words(const LineProblem& p, char* buf, size_t size) {
  switch (p.fault) {
    case LINE_NO_TAB: return message_text(N_("pas de tabulation après l'adresse"));
    case LINE_BAD_ADDRESS: return message_text(N_("adresse illisible"));
    case LINE_OUTSIDE_IMAGE: return message_text(N_("adresse hors de l'image"));
    case LINE_SECOND_NAME: return message_text(N_("second nom pour la même adresse"));
    case LINE_BAD_COMMENT: return message_text(N_("commentaire avec un caractère de contrôle ou hors UTF-8"));
    case LINE_BAD_NAME:
      std::snprintf(buf, size, message_text(N_("nom refusé (%s)")), name_fault_words(p.name_fault));
      return buf;
    case LINE_NAME_TAKEN:
      std::snprintf(buf, size, message_text(N_("nom déjà donné à %05lX")), static_cast<long>(p.other));
      return buf;
    case LINE_NAME_OWNED:
      std::snprintf(buf, size, message_text(N_("nom des tables d'entrées pour %05lX")), static_cast<long>(p.other));
      return buf;
  }
  return "";
}

// A path as typed may hold control characters; they are shown escaped.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "\\%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void report_notes_load(const NotesStore& store, const LoadOutcome& outcome, const std::vector<LineProblem>& problems) {
  const std::string& path = store.path;
  std::string file = shown(path);
  // On a terminal, where the tables' loads are told too; a pipe's output
  // and the batch's stay as they were.
  if (!outcome.missing && !outcome.unreadable && !outcome.refused && console_is_interactive()) {
    const int count = static_cast<int>(notes_now(store).get()->notes.size());
    print_info(MSG_LOADED, file.c_str(), count, plural_s(count));
  }
  if (outcome.unreadable) print_warning(MSG_UNREADABLE, file.c_str(), error_words(outcome.error, outcome.failure).c_str());
  if (outcome.refused) print_warning(MSG_REFUSED, file.c_str(), outcome.failure.c_str());
  // What was loaded: a file refused or not read left no header.
  const std::shared_ptr<const NotesDocument> doc = notes_document(store);
  if (notes_of_other_image(*doc, store.image))
    print_warning(MSG_OTHER_IMAGE, file.c_str(), static_cast<long long>(doc->header_bytes),
                  static_cast<unsigned>(doc->header_crc), static_cast<long long>(store.image.bytes),
                  static_cast<unsigned>(store.image.crc));
  for (const LineProblem& p : problems) {
    char words[96];
    print_warning(MSG_LINE_UNUSED, file.c_str(), p.line, line_fault_words(p, words, sizeof words));
  }
}

std::string note_change_failure(const NotesStore& store, const NoteChange& change, const ChangeOutcome& outcome) {
  switch (outcome.refusal) {
    case CHANGE_DONE: break;
    case CHANGE_BAD_NAME: return message_format(MSG_NAME_REFUSED, name_fault_words(outcome.name_fault));
    case CHANGE_NAME_TAKEN: return message_format(MSG_NAME_TAKEN, static_cast<long>(outcome.other));
    case CHANGE_NAME_OWNED: return message_format(MSG_TABLE_NAME, static_cast<long>(outcome.other));
    case CHANGE_OUTSIDE_IMAGE: return message_format(MSG_OUTSIDE, static_cast<long>(change.address));
    case CHANGE_BAD_COMMENT: return message_text(MSG_BAD_COMMENT);
  }
  if (outcome.written) return "";
  std::string file = shown(store.path);
  return message_format(MSG_NOT_WRITTEN, file.c_str(), error_words(outcome.error, outcome.failure).c_str());
}
