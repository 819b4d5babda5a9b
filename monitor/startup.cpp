// Start-up: the command line, banner, ROM version letter, file names, ROM
// image, entry tables; then the command loop or the batch.
#include <cstring>
#include <string>
#include <vector>

#include "atlas/atlas.h"
#include "source/source.h"
#include "disasm/disasm.h"
#include "entries/entries.h"
#include "monitor/monitor.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/file.h"
#include "platform/json.h"
#include "rom/rom.h"
#include "workspace/workspace.h"

namespace {

const char BANNER[] = "Zarnik V2.1\n";
const char USAGE[] =
    N_("Usage : zarnik [/lettre] [-l]\n"
    "        zarnik [/lettre] [-l] [CHEMIN] [-e COMMANDE]... [-f FICHIER]...\n"
    "        zarnik [/lettre] [CHEMIN] --atlas RÉPERTOIRE\n"
    "        zarnik [/lettre] [CHEMIN] --source RÉPERTOIRE\n"
    "  Examine l'image ROM48<lettre>.BIN du répertoire courant, avec les fichiers\n"
    "  d'entrées ENTR48S (lettres A à J) ou ENTR48G (lettres K à Z) et UENTR48S\n"
    "  ou UENTR48G ; sans lettre, ROM48.BIN, ENTR48 et UENTR48.\n"
    "  CHEMIN : l'image elle-même (les fichiers d'entrées sont cherchés à côté,\n"
    "  la lettre tirée de /lettre ou d'un nom ROM48<lettre>.BIN), ou un répertoire.\n"
    "  -e COMMANDE : exécute la ligne de commande ; -f FICHIER : les lignes du\n"
    "  fichier (- : l'entrée standard ; lignes vides et # ignorées). Sans invite\n"
    "  ni attente ; les erreurs vont sur la sortie d'erreur ; statut 0 si tout a\n"
    "  réussi, 1 si une commande a échoué, 2 pour une erreur d'usage.\n"
    "  Tapez ? à l'invite pour la liste des commandes.\n"
    "  -l, --labels : les noms d'une adresse sur une ligne avant son instruction.\n"
    "  --lang en|fr : les messages en anglais ou en français, quelle que soit la\n"
    "  langue de l'environnement (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).\n"
    "  --json : avec -e et -f, chaque commande écrit des lignes JSON (une par\n"
    "  instruction, objet, référence, nom, adresse trouvée, graphique, routine).\n"
    "  --color=QUAND : couleurs du navigateur V, always, auto (sur un terminal,\n"
    "  sans NO_COLOR) ou never ; always colore aussi les listings de D, O, R, X.\n"
    "  --notes FICHIER : le fichier des noms et commentaires de l'utilisateur\n"
    "  (commandes L et C) ; par défaut l'image suivie de .notes.\n"
    "  --atlas RÉPERTOIRE : écrit l'atlas de l'image, un site HTML à ouvrir dans\n"
    "  un navigateur, dans le répertoire (créé, ou remplacé s'il tient un atlas).\n"
    "  --source RÉPERTOIRE : écrit l'image en source, que zarnik-asm assemble en\n"
    "  la même image, dans le répertoire (créé, ou remplacé s'il tient une source).\n"
    "  zarnik --help : cette aide ; zarnik --version : la version.\n");

const char MSG_UNKNOWN_OPTION[] = N_("zarnik: option inconnue %s\n");
const char MSG_MISSING_ARGUMENT[] = N_("zarnik: %s sans argument\n");
const char MSG_SECOND_PATH[] = N_("zarnik: un seul chemin, %s en trop\n");
const char MSG_SOURCE_ALONE[] = N_("zarnik: --source ne se combine pas avec --atlas, -e ni -f\n");
const char MSG_ATLAS_AND_SCRIPT[] = N_("zarnik: --atlas ne se combine pas avec -e ni -f\n");
const char MSG_UNKNOWN_LANGUAGE[] = N_("zarnik: langue « %s » inconnue (en ou fr)\n");
const char MSG_JSON_WITHOUT_SCRIPT[] = N_("zarnik: --json ne va qu'avec -e ou -f\n");
const char MSG_UNREADABLE_SCRIPT[] = N_("zarnik: fichier de commandes %s illisible (%d)\n");
const char MSG_BAD_COLOR[] = N_("zarnik: valeur %s de --color inconnue (always, auto ou never)\n");

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

struct Arguments {
  bool help = false;
  char letter = '\0';
  bool have_letter_option = false;
  const char* path = nullptr;
  const char* atlas = nullptr;  // the folder to write the atlas into
  const char* source = nullptr;  // the folder to write the source into
  const char* notes = nullptr;  // the notes file, when not the image's
  bool batch = false;
  bool labels = false;  // -l
  bool json = false;
  std::vector<ScriptSource> scripts;
};

// After the line that says what is wrong, the usage.
int usage_error() {
  print_failure("%s", message_text(USAGE));
  return STATUS_USAGE;
}

// The letter as the file names use it: lowercase a to z become uppercase,
// every other character stays.
char version_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A word that begins with "/" is the version letter and what follows it
// ("/" alone gives none), unless it is an absolute path: one that holds a
// second "/" or names a file or folder that exists.
bool is_letter_option(const char* arg) {
  if (arg[0] != '/') return false;
  if (std::strchr(arg + 1, '/') != nullptr) return false;
  int error = 0;
  int handle = arg[1] != '\0' ? file_open_read(arg, &error) : -1;
  if (handle < 0) return true;
  file_close(handle);
  return false;
}

// The options whose value is the argument after them: that value is no
// option, whatever it reads.
bool takes_value(const char* arg) {
  for (const char* option : {"-e", "-f", "--atlas", "--source", "--notes", "--lang"})
    if (std::strcmp(arg, option) == 0) return true;
  return false;
}

// The value of the option at argv[k] into value, k moved onto it; a usage
// status, after the message, when the option is the last argument, else 0.
int take_value(int argc, char** argv, int& k, const char*& value) {
  if (k + 1 >= argc) {
    print_failure(MSG_MISSING_ARGUMENT, argv[k]);
    return usage_error();
  }
  value = argv[++k];
  return 0;
}

// The language of --lang, before anything else, so that every message after
// it speaks that language; a usage status when it is wrong, else 0.
int take_language(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    if (std::strcmp(arg, "--lang") == 0) {
      const char* language = nullptr;
      if (int status = take_value(argc, argv, k, language)) return status;
      if (!set_message_language(language)) {
        print_failure(MSG_UNKNOWN_LANGUAGE, language);
        return usage_error();
      }
    } else if (takes_value(arg)) {
      // The other values are read in their turn, with the other options.
      ++k;
    }
  }
  return 0;
}

// Reads the arguments into args; a usage status when they are wrong, else 0.
// Usage errors go to standard error in every mode, so the parsing reports
// as batch mode does; the caller then sets the mode that the arguments ask.
int parse_arguments(int argc, char** argv, Arguments& args) {
  set_batch_mode(true);
  if (int status = take_language(argc, argv)) return status;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    // An option's value comes with it, whatever it reads.
    const char* value = nullptr;
    if (takes_value(arg)) {
      if (int status = take_value(argc, argv, k, value)) return status;
    }
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      args.help = true;
    } else if (std::strcmp(arg, "-l") == 0 || std::strcmp(arg, "--labels") == 0) {
      args.labels = true;
    } else if (std::strcmp(arg, "--lang") == 0) {
      // taken above
    } else if (std::strcmp(arg, "--json") == 0) {
      args.json = true;
    } else if (std::strcmp(arg, "--color") == 0 || std::strncmp(arg, "--color=", 8) == 0) {
      // --color alone asks for colour, as in the common tools.
      const char* when = arg[7] == '=' ? arg + 8 : "always";
      if (std::strcmp(when, "always") == 0) {
        set_color_choice(COLOR_ALWAYS);
      } else if (std::strcmp(when, "never") == 0) {
        set_color_choice(COLOR_NEVER);
      } else if (std::strcmp(when, "auto") == 0) {
        set_color_choice(COLOR_AUTO);
      } else {
        print_failure(MSG_BAD_COLOR, when);
        return usage_error();
      }
    } else if (std::strcmp(arg, "--atlas") == 0) {
      args.atlas = value;
    } else if (std::strcmp(arg, "--source") == 0) {
      args.source = value;
    } else if (std::strcmp(arg, "--notes") == 0) {
      args.notes = value;
    } else if (std::strcmp(arg, "-e") == 0 || std::strcmp(arg, "-f") == 0) {
      args.batch = true;
      if (arg[1] == 'e') {
        args.scripts.push_back({ScriptSource::COMMAND_LINE, value});
      } else if (std::strcmp(value, "-") == 0) {
        args.scripts.push_back({ScriptSource::STANDARD_INPUT, ""});
      } else {
        // A missing or unreadable script is a usage error before anything
        // runs; it is opened only when its turn comes, so that a FIFO meets
        // its writer then, as with a shell.
        int error = 0;
        if (!file_readable(value, &error)) {
          print_failure(MSG_UNREADABLE_SCRIPT, value, error);
          return usage_error();
        }
        args.scripts.push_back({ScriptSource::SCRIPT_FILE, value});
      }
    } else if (arg[0] == '-') {
      print_failure(MSG_UNKNOWN_OPTION, arg);
      return usage_error();
    } else if (is_letter_option(arg)) {
      // The first gives the letter, as it always has; any other is ignored.
      if (!args.have_letter_option) args.letter = version_letter(arg[1]);
      args.have_letter_option = true;
    } else if (args.path == nullptr) {
      args.path = arg;
    } else {
      print_failure(MSG_SECOND_PATH, arg);
      return usage_error();
    }
  }
  if (args.atlas && args.batch) {
    print_failure(MSG_ATLAS_AND_SCRIPT);
    return usage_error();
  }
  if (args.source && (args.batch || args.atlas)) {
    print_failure(MSG_SOURCE_ALONE);
    return usage_error();
  }
  if (args.json && !args.batch) {
    print_failure(MSG_JSON_WITHOUT_SCRIPT);
    return usage_error();
  }
  return 0;
}

// The letter of an image named ROM48L.BIN (in any case), or '\0'.
char letter_of_image_name(const std::string& name) {
  if (name.size() != 10) return '\0';
  std::string upper = name;
  for (char& c : upper) c = version_letter(c);
  if (upper.compare(0, 5, "ROM48") != 0 || upper.compare(6, 4, ".BIN") != 0) return '\0';
  return upper[5];
}

// Where the files are: the image's name, and the folder prefix (empty for
// the current folder, else ending in "/") of the entries files.
struct Files {
  std::string image;
  std::string folder;
  char letter;
};

// A PATH that names a folder is a folder; anything else is the image, so
// that the image's messages report it (missing, unreadable, a device) with
// the path as given.
Files files_of(const Arguments& args) {
  Files files{"", "", args.letter};
  if (args.path == nullptr) {
    files.image = std::string("ROM48") + (args.letter ? std::string(1, args.letter) : "") + ".BIN";
    return files;
  }
  std::string path = args.path;
  int error = 0;
  FileKind kind = FILE_OTHER;
  int handle = file_open_read(args.path, &error, &kind);
  bool is_image = handle < 0 || kind != FILE_DIRECTORY;
  if (handle >= 0) file_close(handle);
  if (is_image) {
    size_t slash = path.rfind('/');
    files.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    if (!args.have_letter_option) files.letter = letter_of_image_name(path.substr(files.folder.size()));
    files.image = path;
  } else {
    files.folder = path.back() == '/' ? path : path + "/";
    files.image = files.folder + "ROM48" + (args.letter ? std::string(1, args.letter) : "") + ".BIN";
  }
  return files;
}

}  // namespace

int run_monitor(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    write_text(BANNER, sizeof BANNER - 1);
    return 0;
  }
  Arguments args;
  if (int status = parse_arguments(argc, argv, args)) return status;
  if (args.help) {
    set_batch_mode(false);
    write_message(USAGE);
    return 0;
  }
  // The atlas is written under the batch rules: no banner, no notes,
  // failures on standard error.
  set_batch_mode(args.batch || args.atlas || args.source);
  set_json_output(args.json);
  if (!batch_mode()) write_text(BANNER, sizeof BANNER - 1);

  Files files = files_of(args);
  Workspace workspace;
  workspace.open_image(files.image.c_str());

  // Series S for the versions up to J, G after; compared as signed
  // characters, so bytes from 0x80 up count as S.
  const char* suffix = "";
  if (files.letter != '\0') suffix = static_cast<signed char>(files.letter) <= 'J' ? "S" : "G";
  const std::string entries[2] = {files.folder + "ENTR48" + suffix, files.folder + "UENTR48" + suffix};
  workspace.load_entries(entries[TABLE_SUPPORTED].c_str(), TABLE_SUPPORTED);
  workspace.load_entries(entries[TABLE_UNSUPPORTED].c_str(), TABLE_UNSUPPORTED);
  const std::string notes = args.notes ? std::string(args.notes) : files.image + ".notes";
  workspace.load_notes(notes);

  if (args.atlas) {
    AtlasFiles atlas{files.image, {entries[0] + ".ADD", entries[1] + ".ADD"}, notes};
    return write_atlas(workspace, args.atlas, atlas) == 0 ? 0 : STATUS_FAILED;
  }

  // The source names its labels as -l does.
  if (args.source) return write_source(workspace, args.source) == 0 ? 0 : STATUS_FAILED;

  const Session session{workspace, args.labels};
  if (args.batch) return run_batch(session, args.scripts) ? 0 : STATUS_FAILED;
  command_loop(session, "Zarnik");
  return 0;
}
