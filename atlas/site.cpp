// The atlas's folder: checked, built beside, swapped in.
#include "atlas/site.h"

#include "platform/file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The messages, in French like every message of the monitor.
std::string not_an_atlas(const std::string& target, const std::string& holding) {
  return "Erreur : " + target + " n'est pas un atlas (il contient " + holding + ") : rien n'est écrit";
}
std::string not_a_folder(const std::string& target) {
  return "Erreur : " + target + " n'est pas un répertoire";
}
// The number is the error number the file operation left, as in the
// monitor's other messages about files.
std::string cannot(const std::string& path, int error) {
  return "Erreur : écriture de " + path + " impossible (" + std::to_string(error) + ")";
}

// What an atlas holds at its top; anything else is the user's.
const char* const ATLAS_NAMES[] = {ATLAS_MARK, "index.html", "style.css", "graphics.html",
                                   "entry",    "code",       "graphic"};

bool is_atlas_name(const std::string& name) {
  for (const char* atlas_name : ATLAS_NAMES)
    if (name == atlas_name) return true;
  return false;
}

// A name beside target that no one uses yet, made as a folder.
bool make_beside(const fs::path& target, const char* tag, fs::path* made, std::error_code& ec) {
  std::random_device seed;
  std::mt19937 random(seed());
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%s-%06x", tag, static_cast<unsigned>(random() & 0xFFFFFF));
    fs::path candidate = parent / ("." + target.filename().string() + suffix);
    if (fs::create_directory(candidate, ec)) {
      *made = candidate;
      return true;
    }
    if (ec) return false;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

}  // namespace

bool site_open(Site& site, const std::string& target, std::string* failure) {
  site = Site();
  // A trailing slash would make the folder's own name empty.
  fs::path path = fs::path(target).lexically_normal();
  if (path.has_filename() == false && path.has_parent_path()) path = path.parent_path();
  site.target = path.string();
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      *failure = not_a_folder(target);
      return false;
    }
    bool marked = fs::exists(path / ATLAS_MARK, ec);
    bool empty = true;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      empty = false;
      if (!is_atlas_name(name)) {
        *failure = not_an_atlas(target, name);
        return false;
      }
    }
    if (ec) {
      *failure = cannot(target, ec.value());
      return false;
    }
    if (!empty && !marked) {
      *failure = not_an_atlas(target, "des fichiers sans la marque " + std::string(ATLAS_MARK));
      return false;
    }
  }
  fs::path building;
  if (!make_beside(path, "new", &building, ec)) {
    *failure = cannot((path.parent_path().empty() ? fs::path(".") : path.parent_path()).string(),
                       ec.value());
    return false;
  }
  site.building = building.string();
  return true;
}

std::string site_path(const Site& site, const std::string& relative) {
  return (fs::path(site.building) / relative).string();
}

bool site_make_folder(const Site& site, const std::string& relative, std::string* failure) {
  std::error_code ec;
  fs::create_directories(site_path(site, relative), ec);
  if (ec) *failure = cannot((fs::path(site.target) / relative).string(), ec.value());
  return !ec;
}

bool site_write(const Site& site, const std::string& relative, const std::string& content,
                std::string* failure) {
  std::string path = site_path(site, relative);
  int error = 0;
  if (write_whole_file(path.c_str(), content.data(), content.size(), &error)) return true;
  // Named as the user will know it, inside the folder asked for.
  *failure = cannot((fs::path(site.target) / relative).string(), error);
  return false;
}

bool site_commit(Site& site, std::string* failure) {
  if (!site_write(site, ATLAS_MARK,
                  "This folder is an atlas written by zarnik --atlas; the next atlas written\n"
                  "to it replaces it whole.\n",
                  failure))
    return false;
  fs::path target(site.target);
  std::error_code ec;
  fs::path previous;
  if (fs::exists(fs::symlink_status(target, ec))) {
    // The previous atlas steps aside first; if the new one cannot take its
    // place, it comes back.
    if (!make_beside(target, "old", &previous, ec)) {
      *failure = cannot(site.target, ec.value());
      return false;
    }
    fs::remove(previous, ec);
    fs::rename(target, previous, ec);
    if (ec) {
      *failure = cannot(site.target, ec.value());
      return false;
    }
  }
  fs::rename(site.building, target, ec);
  if (ec) {
    *failure = cannot(site.target, ec.value());
    std::error_code ignored;
    if (!previous.empty()) fs::rename(previous, target, ignored);
    return false;
  }
  site.committed = true;
  if (!previous.empty()) fs::remove_all(previous, ec);
  return true;
}

void site_abandon(Site& site) {
  if (site.committed || site.building.empty()) return;
  std::error_code ignored;
  fs::remove_all(site.building, ignored);
  site.building.clear();
}
