// zarnik-asm SOURCE -o IMAGE: assembles a source (its index file, or the
// folder that holds it) into a ROM image, written whole or not at all.
#include <cstring>
#include <string>

#include "asm/assembler.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/messages.h"

namespace {

// Covers both a source with errors and an image that could not be written; only the command line
// itself gives STATUS_USAGE.
constexpr int STATUS_ERRORS = 1;
constexpr int STATUS_USAGE = 2;

// An array rather than a pointer, because main takes its length with sizeof.
const char VERSION[] = "zarnik-asm V2.1\n";
const char USAGE[] =
    N_("Usage : zarnik-asm source -o image\n"
       "  Assemble la source (son fichier index.zas, ou le dossier qui le tient)\n"
       "  en une image ROM ; une source qui a des erreurs n'écrit aucune image.\n"
       "  zarnik-asm --help : cette aide ; zarnik-asm --version : la version.\n");
const char MSG_ARGUMENTS[] = N_("erreur: arguments incorrects\n");
// A translation of this text or of MSG_WARNING must keep its "%s": main finds the place with find,
// and replace throws when given npos.
const char MSG_ERROR[] = N_("erreur: %s\n");
const char MSG_WARNING[] = N_("attention : %s\n");
const char MSG_NO_IMAGE[] = N_("%d erreur(s) : aucune image écrite\n");
const char MSG_WRITE[] = N_("écriture impossible de %s : %s\n");

}  // namespace

// Every path ends in console_exit, and the code counts on it not returning: after the usage
// message, control would otherwise reach assemble_index_file with a null source or go on without
// an image name.
int main(int argc, char** argv) {
  messages_init();
  // The diagnostics go to standard error, as a compiler's do.
  set_batch_mode(true);
  // With that signal ignored, a write past the process's file size limit comes back on POSIX as an
  // error, which the write branch at the end can report, instead of ending the program.
  ignore_file_size_signal();
  // Only the first argument is tried as --help, -h or --version. Further on, as in "zarnik-asm src
  // --help", the loop below meets a word that begins with '-' and counts it as a usage error.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    write_message(USAGE);
    console_exit(0);
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    // The length leaves out the terminating null that sizeof counts.
    write_text(VERSION, sizeof VERSION - 1);
    console_exit(0);
  }
  const char* source = nullptr;
  const char* image = nullptr;
  bool usage_error = false;
  // The source and "-o image" may come in either order. The word after -o is taken as it stands,
  // even if it begins with '-'. A second -o, a -o with nothing after it, an unknown option or a
  // second source falls through to the last branch.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && image == nullptr)
      image = argv[++i];
    else if (argv[i][0] != '-' && source == nullptr)
      source = argv[i];
    else
      usage_error = true;
  }
  if (usage_error || source == nullptr || image == nullptr) {
    print_message(MSG_ARGUMENTS);
    write_message(USAGE);
    console_exit(STATUS_USAGE);
  }
  AsmOutput out;
  bool ok = assemble_index_file(source, out);
  std::string report;
  // The diagnostics are read whatever ok says, since a source that assembles may still have
  // warnings. They are gathered into one report and printed at once.
  for (const AsmDiagnostic& d : out.diagnostics) {
    report += d.file;
    if (d.line > 0) report += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    report += ": ";
    std::string line = message_text(d.warning ? MSG_WARNING : MSG_ERROR);
    // The text is put in by replacement and not by formatting, so a percent sign quoted from the
    // source stays as it is.
    line.replace(line.find("%s"), 2, d.text);
    report += line;
  }
  if (!ok) report += message_format(message_text(MSG_NO_IMAGE), out.errors);
  // The report goes in as an argument, never as the format, because it may hold percent signs from
  // the source or from a file name.
  if (!report.empty()) print_warning("%s", report.c_str());
  // Leaving here, before the write, is what keeps an image already at that path untouched when the
  // source has errors.
  if (!ok) console_exit(STATUS_ERRORS);
  int error = 0;
  if (!write_file_atomically(image, out.bytes.data(), out.bytes.size(), &error)) {
    print_failure(MSG_WRITE, image, file_error_text(error));
    console_exit(STATUS_ERRORS);
  }
  console_exit(0);
}
