// What an atlas's folder holds, and what is said of one that holds more.
#include "atlas/site.h"

#include "platform/messages.h"

namespace {

// What an atlas holds at its top; anything else is the user's.
const char* const ATLAS_NAMES[] = {ATLAS_MARK, "index.html", "style.css", "graphics.html", "code.html", "names.js", "find.js",
                                   NOTES_COPY, "entry", "code", "graphic"};

bool is_atlas_name(const std::string& name) {
  for (const char* atlas_name : ATLAS_NAMES)
    if (name == atlas_name) return true;
  return false;
}

}  // namespace

const FolderKind ATLAS_FOLDER = {
    ATLAS_MARK,
    "This folder is an atlas written by zarnik --atlas; the next atlas written\n"
    "to it replaces it whole.\n",
    is_atlas_name,
    "zarnik-atlas-building.lock",
    N_("Erreur : %s n'est pas un atlas (il contient %s) : rien n'est écrit"),
    N_("Erreur : pendant la construction, %s est devenu autre chose qu'un répertoire : "
       "l'atlas n'y est pas écrit"),
    N_("Erreur : pendant la construction, %s est devenu autre chose qu'un atlas (il contient "
       "%s) : l'atlas n'y est pas écrit"),
};
