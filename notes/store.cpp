// The notes of a running monitor and their file: read under the lock of its
// folder, each change merged into what the file holds at that moment, the
// file replaced whole.
#include <cerrno>
#include <filesystem>

#include "notes/notes.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "platform/shared_file.h"

const char NOTES_TEMP_INFIX[] = ".zarnik-tmp-";

namespace {

// A rewrite that finds the file changed under it reads it again; a file
// that keeps changing faster than it can be rewritten is left to its
// writer after this many tries, the change kept for the session.
constexpr int REWRITE_TRIES = 16;

enum ReadStatus { READ_DONE, READ_MISSING, READ_FAILED };

// The words for a file of this kind where notes are wanted: a FIFO is a
// pipe, with a writer or not.
std::string kind_words(FileKind kind) {
  return kind == FILE_PIPE ? file_error_text(FILE_REFUSED_PIPE) : file_kind_words(kind);
}

// The file's text and the stamp of what was read (the default stamp when
// it is missing).
ReadStatus read_notes_text(const std::string& path, std::string& text, int* error, std::string* failure,
                           FileStamp* stamp = nullptr) {
  FileKind kind = FILE_REGULAR;
  int handle = file_open_read(path.c_str(), error, &kind);
  if (handle < 0) return *error == ENOENT ? READ_MISSING : READ_FAILED;
  if (kind != FILE_REGULAR) {
    file_close(handle);
    *error = file_kind_error(kind);
    *failure = kind_words(kind);
    return READ_FAILED;
  }
  // Taken before the read: a change during it shows in the later check.
  if (stamp) *stamp = file_stamp(handle);
  bool ok = file_read_whole(handle, text, NOTES_SIZE_LIMIT, error);
  file_close(handle);
  return ok ? READ_DONE : READ_FAILED;
}

bool same_path(const std::string& a, const std::string& b) {
  const FileStamp sa = file_stamp_of(a.c_str()), sb = file_stamp_of(b.c_str());
  // Two files that are there are one file or two, whatever their paths
  // say: their paths need no resolving, a link at a time.
  if (sa.size >= 0 && sb.size >= 0) return sa.device == sb.device && sa.inode == sb.inode;
  // A file that does not exist yet (an index file the tables will build)
  // is told by its path, its folder's links resolved.
  std::error_code ea, eb;
  std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

// Why path is one of the files that are never notes, or "".
std::string never_notes(const NotesStore& store, const std::string& path) {
  for (const std::string& other : store.not_notes)
    if (same_path(path, other)) return message_text(N_("c'est un fichier de l'image ou des tables d'entrées"));
  return "";
}

const char* not_notes_words() { return message_text(N_("ce n'est pas un fichier de notes")); }

}  // namespace

bool reads_as_notes(std::string_view text, const NotesDocument& doc) {
  if (doc.has_header) return true;
  // The lines that are meant as notes: neither blank nor "#" lines.
  size_t meant = 0;
  for (size_t at = 0; at < text.size();) {
    size_t newline = text.find('\n', at);
    std::string_view line = text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
    at = newline == std::string_view::npos ? text.size() : newline + 1;
    if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t\r") != std::string_view::npos) ++meant;
  }
  // A line with an address and nothing else is meant but loads nothing;
  // it is no more a fault than a line that loads.
  return doc.kept.size() * 2 < meant || meant == 0;
}

NotesStore::NotesStore() : noted_(new std::atomic<uint64_t>[NOTE_ADDRESS_END / 64]()) {}

void NotesStore::publish(std::shared_ptr<const NotesDocument> doc) {
  constexpr size_t WORDS = NOTE_ADDRESS_END / 64;
  std::vector<uint64_t> bits(WORDS, 0);
  for (const Note& n : doc->set.notes) bits[static_cast<uint32_t>(n.address) >> 6] |= uint64_t{1} << (n.address & 63);
  // The new set's bits before the set, and only its bits after it: a
  // reader that a bit sends to the set finds a note there or none, never
  // misses one. The change lock keeps other writers out, so that a load
  // and a store serve.
  for (size_t k = 0; k < WORDS; ++k) {
    const uint64_t before = noted_[k].load(std::memory_order_relaxed);
    if ((before | bits[k]) != before) noted_[k].store(before | bits[k], std::memory_order_release);
  }
  std::atomic_store(&current, std::move(doc));
  for (size_t k = 0; k < WORDS; ++k)
    if (noted_[k].load(std::memory_order_relaxed) != bits[k]) noted_[k].store(bits[k], std::memory_order_release);
}

std::shared_ptr<const NotesDocument> notes_document(const NotesStore& store) {
  std::shared_ptr<const NotesDocument> doc = std::atomic_load(&store.current);
  if (doc) return doc;
  static const std::shared_ptr<const NotesDocument> empty = std::make_shared<const NotesDocument>();
  return empty;
}

std::shared_ptr<const NoteSet> notes_now(const NotesStore& store) {
  std::shared_ptr<const NotesDocument> doc = notes_document(store);
  // The set lives as long as its document.
  return std::shared_ptr<const NoteSet>(doc, &doc->set);
}

LoadOutcome load_notes(NotesStore& store, const std::string& path, const NotesImage& image, NameOwner owner,
                       std::vector<LineProblem>* problems) {
  std::lock_guard<std::mutex> guard(store.change_mutex);
  store.path = path;
  store.image = image;
  store.owner = std::move(owner);
  store.unsaved.clear();
  LoadOutcome outcome;
  auto doc = std::make_shared<NotesDocument>();

  store.refusal.clear();
  std::string target;
  int error = 0;
  FolderLock lock;
  const bool rewritable = file_to_rewrite(path.c_str(), target, &error, nullptr);
  store.refusal = never_notes(store, rewritable ? target : path);
  if (!store.refusal.empty()) {
    // Not even read: its lines would only be warnings.
    outcome.refused = true;
    outcome.failure = store.refusal;
    store.publish(std::move(doc));
    return outcome;
  }
  if (rewritable && lock.lock(target.c_str(), store.lock_wait_ms, &error))
    remove_stale_temporaries(target.c_str(), NOTES_TEMP_INFIX);
  // Without the lock the file is still read: a rename puts a whole file in
  // place, so even then no half-written one is seen.
  std::string text;
  std::vector<LineProblem> found;
  switch (read_notes_text(path, text, &outcome.error, &outcome.failure)) {
    case READ_MISSING:
      outcome.missing = true;
      break;
    case READ_FAILED:
      outcome.unreadable = true;
      break;
    case READ_DONE: {
      // The notes are views into the text: the set keeps it, uncopied.
      auto kept = std::make_shared<const std::string>(std::move(text));
      parse_notes(kept, store.image, store.owner, *doc, problems ? &found : nullptr);
      if (!reads_as_notes(*kept, *doc)) {
        store.refusal = not_notes_words();
        outcome.refused = true;
        outcome.failure = store.refusal;
        *doc = NotesDocument();
        break;
      }
      if (problems) problems->insert(problems->end(), found.begin(), found.end());
      break;
    }
  }
  store.publish(std::move(doc));
  return outcome;
}

ChangeOutcome change_notes(NotesStore& store, const NoteChange& change) {
  std::lock_guard<std::mutex> guard(store.change_mutex);
  std::shared_ptr<const NotesDocument> now = std::atomic_load(&store.current);
  // The change goes into what the file holds, read below; the current
  // notes are copied only where the file is not read.
  auto doc = std::make_shared<NotesDocument>();
  auto current_notes = [&] { *doc = now ? *now : NotesDocument(); };

  int error = 0;
  std::string failure = store.refusal;
  std::string target;
  FileKind kind = FILE_REGULAR;
  FolderLock lock;
  bool can_write = failure.empty() && file_to_rewrite(store.path.c_str(), target, &error, &kind);
  if (!can_write && failure.empty() && kind != FILE_REGULAR && error == file_kind_error(kind))
    failure = kind_words(kind);
  if (can_write) {
    // A link planted since the load may lead to the image.
    failure = never_notes(store, target);
    can_write = failure.empty();
  }
  if (can_write) can_write = lock.lock(target.c_str(), store.lock_wait_ms, &error);
  if (!can_write) current_notes();

  ChangeOutcome outcome;
  for (int tries = 0;; ++tries) {
    FileStamp read_stamp;
    if (can_write) {
      // What the file holds now, another monitor's changes included. A
      // file that is there but cannot be read, or is no notes file, is
      // never written over.
      std::string text;
      switch (read_notes_text(target, text, &error, &failure, &read_stamp)) {
        case READ_DONE: {
          auto kept = std::make_shared<const std::string>(std::move(text));
          parse_notes(kept, store.image, store.owner, *doc, nullptr);
          if (!reads_as_notes(*kept, *doc)) {
            failure = not_notes_words();
            can_write = false;
            current_notes();
          }
          break;
        }
        case READ_MISSING:
          *doc = NotesDocument();
          break;
        case READ_FAILED:
          can_write = false;
          // A retry keeps the file as the try before read it.
          if (tries == 0) current_notes();
          break;
      }
      if (can_write) {
        // This session's changes that never reached the file. One that the
        // other monitor's notes now refuse is dropped.
        for (const NoteChange& earlier : store.unsaved) apply_change(*doc, earlier, store.image, store.owner);
      }
    }

    outcome = apply_change(*doc, change, store.image, store.owner);
    if (outcome.refusal != CHANGE_DONE) {
      // Nothing of this change, but what the file holds is shown from now on.
      if (can_write) store.publish(std::move(doc));
      return outcome;
    }
    if (!can_write) break;
    std::string text = format_notes(*doc, store.image);
    AtomicFile file;
    can_write = file.begin(target.c_str(), &error, NOTES_TEMP_INFIX) && file.write(text.data(), text.size(), &error);
    if (!can_write) break;
    if (store.before_replace) store.before_replace(target);
    // Other monitors wait for the lock; a hand edit does not. One that came
    // since the read (an append, an editor's save) is read in again, so
    // that the rename does not throw it away.
    if (file_stamp_of(target.c_str()) != read_stamp) {
      file.discard();
      if (tries + 1 < REWRITE_TRIES) continue;
      can_write = false;
      failure = message_text(N_("il a changé pendant chaque écriture"));
      break;
    }
    can_write = file.commit(&error);
    break;
  }
  if (can_write) {
    store.unsaved.clear();
  } else {
    store.unsaved.push_back(change);
    outcome.error = error;
    outcome.failure = failure;
  }
  outcome.written = can_write;
  store.publish(std::move(doc));
  return outcome;
}
