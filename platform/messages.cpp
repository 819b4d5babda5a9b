#include "platform/messages.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char DOMAIN[] = "zarnik";
// Its translation names the language that the catalog speaks.
const char LANGUAGE_MARK[] = N_("fr");

bool french_forced = false;
bool english = false;

std::string program_folder() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool catalog_in(const std::string& folder) {
  std::string file = folder + "/en/LC_MESSAGES/" + DOMAIN + ".mo";
  return ::access(file.c_str(), R_OK) == 0;
}

// Where the catalogs lie: share/locale beside bin/ when installed, found from
// the program's own path so that any installation prefix works; or locale/
// beside the program in the build folder, so that a program tried where it
// was built speaks English too.
std::string catalog_folder() {
  std::string self = program_folder();
  if (self.empty()) return "";
  std::string installed = self + ZARNIK_LOCALEDIR_FROM_BIN;
  if (catalog_in(installed)) return installed;
  std::string built = self + "locale";
  return catalog_in(built) ? built : installed;
}

void note_language() { english = std::strcmp(message_text(LANGUAGE_MARK), "en") == 0; }

}  // namespace

void messages_init() {
  // Only the messages' category: the character classes and the numbers
  // stay those of the C locale that the listings were made under.
  setlocale(LC_MESSAGES, "");
  const char* chosen = std::getenv("ZARNIK_LOCALEDIR");
  std::string folder = chosen != nullptr && chosen[0] != '\0' ? chosen : catalog_folder();
  if (!folder.empty()) bindtextdomain(DOMAIN, folder.c_str());
  // The texts are written as UTF-8 whatever the locale's character set.
  bind_textdomain_codeset(DOMAIN, "UTF-8");
  note_language();
}

bool set_message_language(const char* language) {
  if (std::strcmp(language, "fr") == 0) {
    french_forced = true;
  } else if (std::strcmp(language, "en") == 0) {
    french_forced = false;
    // gettext reads LANGUAGE only outside the C locale; C.UTF-8 is the one
    // locale besides it that every system has.
    setenv("LANGUAGE", "en", 1);
    const char* current = setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
      setlocale(LC_MESSAGES, "C.UTF-8");
  } else {
    return false;
  }
  note_language();
  return true;
}

const char* message_text(const char* text) {
  // The empty text would give the catalog's header.
  if (french_forced || text[0] == '\0') return text;
  return dgettext(DOMAIN, text);
}

std::string message_format(const char* fmt, ...) {
  // message_text is called at each use, not kept in a variable, so that the
  // compiler still checks the arguments against the format it translates.
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, message_text(fmt), ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), message_text(fmt), again);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

bool messages_in_english() { return english; }
