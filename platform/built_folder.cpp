// A folder written whole or not at all: checked, built beside, swapped in.
#include "platform/built_folder.h"

#include "platform/cleanup.h"
#include "platform/file.h"
#include "platform/messages.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A message of the kind with its words put in for its "%s", in order.
std::string with_words(const char* fmt, const std::string& first, const std::string& second = "") {
  std::string text = message_text(fmt);
  size_t at = text.find("%s");
  if (at != std::string::npos) {
    text.replace(at, 2, first);
    at = text.find("%s", at + first.size());
    if (at != std::string::npos) text.replace(at, 2, second);
  }
  return text;
}

std::string not_ours(const FolderKind& kind, const std::string& target, const std::string& holding) {
  return with_words(kind.not_ours, target, holding);
}
std::string not_a_folder(const std::string& target) {
  return message_format(N_("Erreur : %s n'est pas un répertoire"), target.c_str());
}
// The number is the error number the file operation left, as in the
// monitor's other messages about files.
std::string cannot(const std::string& path, int error) {
  return message_format(N_("Erreur : écriture de %s impossible (%d)"), path.c_str(), error);
}

// Why a folder may not be replaced by a new one of its kind: it is no folder, it holds
// something of the user's (named in holding), or it could not be read.
struct Refusal {
  bool not_folder = false;
  std::string holding;
  int error = 0;
};

// Whether path holds nothing, an empty folder or a folder of the kind: only
// then may a new one take its place.
bool ours_or_nothing(const FolderKind& kind, const fs::path& path, Refusal* refusal) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return true;
  if (!fs::is_directory(status)) {
    refusal->not_folder = true;
    return false;
  }
  bool marked = fs::exists(path / kind.mark, ec);
  bool empty = true;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    empty = false;
    if (!kind.owns(name)) {
      refusal->holding = name;
      return false;
    }
  }
  if (ec) {
    refusal->error = ec.value();
    return false;
  }
  if (!empty && !marked) {
    refusal->holding = message_format(N_("des fichiers sans la marque %s"), kind.mark);
    return false;
  }
  return true;
}

// The folders beside target are named ".NAME.TAG-XXXXXX": six hexadecimal
// digits after the tag.
constexpr int SUFFIX_DIGITS = 6;

bool is_beside_name(const std::string& name, const fs::path& target, const char* tag) {
  std::string stem = "." + target.filename().string() + "." + tag + "-";
  if (name.size() != stem.size() + SUFFIX_DIGITS || name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t k = stem.size(); k < name.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

// A build makes its lock a moment after its folder: a folder still empty
// long after that was made by a build killed in between.
constexpr auto EMPTY_FOR = std::chrono::seconds(10);

bool empty_for_long(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_empty(folder, ec) || ec) return false;
  auto made = fs::last_write_time(folder, ec);
  return !ec && fs::file_time_type::clock::now() - made > EMPTY_FOR;
}

// What builds killed outright left beside target: a folder being built
// whose lock no living build holds (or that never got its lock), and a
// previous folder set aside by a commit that did not get to remove it.
// Nothing else is touched: not a folder of that name that holds other
// files without the lock or the mark, not a symbolic link.
void remove_stale_builds(const FolderKind& kind, const fs::path& target) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code error;
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    if ((is_beside_name(name, target, "new") &&
         (job_lock_abandoned((it->path() / kind.building_lock).c_str()) || empty_for_long(it->path()))) ||
        (is_beside_name(name, target, "old") && fs::is_regular_file(it->path() / kind.mark, error)))
      stale.push_back(it->path());
  }
  for (const fs::path& folder : stale) fs::remove_all(folder, ec);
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

bool built_folder_open(BuiltFolder& site, const FolderKind& kind, const std::string& target, std::string* failure) {
  site.kind = &kind;
  site.target.clear();
  site.building.clear();
  site.committed = false;
  site.lock = -1;
  site.files = 0;
  site.bytes = 0;
  // A trailing slash would make the folder's own name empty.
  fs::path path = fs::path(target).lexically_normal();
  if (path.has_filename() == false && path.has_parent_path()) path = path.parent_path();
  std::error_code ec;
  // A symbolic link to a folder names that folder: the folder is built and
  // swapped in where the link leads, and the link stays as it is.
  if (fs::is_symlink(fs::symlink_status(path, ec)) && fs::is_directory(fs::status(path, ec))) {
    fs::path real = fs::canonical(path, ec);
    if (!ec) path = real;
  }
  site.target = path.string();
  Refusal refusal;
  if (!ours_or_nothing(kind, path, &refusal)) {
    *failure = refusal.not_folder ? not_a_folder(target)
               : refusal.error    ? cannot(target, refusal.error)
                                  : not_ours(kind, target, refusal.holding);
    return false;
  }
  remove_stale_builds(kind, path);
  fs::path building;
  if (!make_beside(path, "new", &building, ec)) {
    *failure = cannot((path.parent_path().empty() ? fs::path(".") : path.parent_path()).string(),
                       ec.value());
    return false;
  }
  site.building = building.string();
  int error = 0;
  site.lock = hold_job_lock((building / kind.building_lock).c_str(), &error);
  if (site.lock < 0) {
    *failure = cannot(site.target, error);
    built_folder_abandon(site);
    return false;
  }
  return true;
}

std::string built_folder_path(const BuiltFolder& site, const std::string& relative) {
  return (fs::path(site.building) / relative).string();
}

bool built_folder_make(const BuiltFolder& site, const std::string& relative, std::string* failure) {
  std::error_code ec;
  fs::create_directories(built_folder_path(site, relative), ec);
  if (ec) *failure = cannot((fs::path(site.target) / relative).string(), ec.value());
  return !ec;
}

bool built_folder_write(BuiltFolder& site, const std::string& relative, const std::string& content,
                std::string* failure) {
  std::string path = built_folder_path(site, relative);
  int error = 0;
  if (write_whole_file(path.c_str(), content.data(), content.size(), &error)) {
    ++site.files;
    site.bytes += content.size();
    return true;
  }
  // Named as the user will know it, inside the folder asked for.
  *failure = cannot((fs::path(site.target) / relative).string(), error);
  return false;
}

namespace {

// What the build says when the folder it is to take the place of stopped
// being one it may replace while it was being built.
std::string changed(const FolderKind& kind, const std::string& target, const Refusal& refusal) {
  if (refusal.error) return cannot(target, refusal.error);
  if (refusal.not_folder) return with_words(kind.became_no_folder, target);
  return with_words(kind.became_not_ours, target, refusal.holding);
}

void committed(BuiltFolder& site) {
  site.committed = true;
  drop_job_lock(site.lock);
  site.lock = -1;
}

}  // namespace

bool built_folder_commit(BuiltFolder& site, std::string* failure) {
  const FolderKind& kind = *site.kind;
  if (kind.mark_text != nullptr && !built_folder_write(site, kind.mark, kind.mark_text, failure)) return false;
  const fs::path target(site.target);
  const std::string& building = site.building;
  std::error_code ec;
  // Still held: a build that starts now sees a folder without a lock, which
  // it leaves alone.
  fs::remove(fs::path(building) / kind.building_lock, ec);
  // What built_folder_open found at the target may have changed since, at any
  // moment up to the swap itself: the new folder takes a free name only
  // while it is free, and what stands there is looked at again once it has
  // been swapped out, in one step, and swapped back unless it is of the kind.
  if (site.before_swap) site.before_swap();
  int error = 0;
  if (file_rename_new(building.c_str(), site.target.c_str(), &error)) {
    committed(site);
    return true;
  }
  if (error != EEXIST) {
    *failure = cannot(site.target, error);
    return false;
  }
  Refusal refusal;
  if (!ours_or_nothing(kind, target, &refusal)) {
    *failure = changed(kind, site.target, refusal);
    return false;
  }
  if (site.before_swap) site.before_swap();
  fs::path previous;
  if (file_exchange(building.c_str(), site.target.c_str(), &error)) {
    previous = building;
    if (!ours_or_nothing(kind, previous, &refusal)) {
      *failure = changed(kind, site.target, refusal);
      // Should the swap back fail, the folder that holds the user's files
      // is no longer the one to remove.
      if (!file_exchange(building.c_str(), site.target.c_str(), &error)) site.building.clear();
      return false;
    }
  } else if (error == EINVAL || error == ENOTSUP) {
    // A file system that cannot swap: the previous folder steps aside, is
    // looked at there, and comes back unless the new one can take its place.
    if (!make_beside(target, "old", &previous, ec)) {
      *failure = cannot(site.target, ec.value());
      return false;
    }
    fs::rename(target, previous, ec);  // over the empty folder just made
    if (ec) {
      fs::remove(previous, ec);
      *failure = cannot(site.target, ec.value());
      return false;
    }
    bool ours = ours_or_nothing(kind, previous, &refusal);
    if (!ours || !file_rename_new(building.c_str(), site.target.c_str(), &error)) {
      *failure = ours ? cannot(site.target, error) : changed(kind, site.target, refusal);
      file_rename_new(previous.c_str(), site.target.c_str(), &error);
      return false;
    }
  } else {
    *failure = cannot(site.target, error);
    return false;
  }
  committed(site);
  fs::remove_all(previous, ec);
  return true;
}

void built_folder_abandon(BuiltFolder& site) {
  if (site.committed || site.building.empty()) return;
  std::error_code ignored;
  fs::remove_all(site.building, ignored);
  site.building.clear();
  // Only once the folder is gone: a build that started meanwhile must not
  // take it for one that was killed while this one still removes it.
  drop_job_lock(site.lock);
  site.lock = -1;
}
