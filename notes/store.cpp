// The notes of a running monitor and their file: read under the lock of its
// folder, each change merged into what the file holds at that moment, the
// file replaced whole.
#include <cerrno>

#include "notes/notes.h"
#include "platform/file.h"
#include "platform/shared_file.h"

const char NOTES_TEMP_INFIX[] = ".zarnik-tmp-";

namespace {

// A notes file is text that a person writes: far below this.
constexpr size_t NOTES_LIMIT = size_t{256} << 20;
// Another monitor holds the lock only while it reads and writes the file.
constexpr int LOCK_WAIT_MS = 5000;

enum ReadStatus { READ_DONE, READ_MISSING, READ_FAILED };

ReadStatus read_notes_text(const std::string& path, std::string& text, int* error, std::string* failure) {
  FileKind kind = FILE_REGULAR;
  int handle = file_open_read(path.c_str(), error, &kind);
  if (handle < 0) return *error == ENOENT ? READ_MISSING : READ_FAILED;
  if (kind != FILE_REGULAR) {
    file_close(handle);
    *error = file_kind_error(kind);
    *failure = file_kind_words(kind);
    return READ_FAILED;
  }
  bool ok = file_read_whole(handle, text, NOTES_LIMIT, error);
  file_close(handle);
  return ok ? READ_DONE : READ_FAILED;
}

}  // namespace

NotesStore::NotesStore() : noted_(new std::atomic<uint64_t>[NOTE_ADDRESS_END / 64]()) {}

void NotesStore::publish(std::shared_ptr<const NotesDocument> doc) {
  constexpr size_t WORDS = NOTE_ADDRESS_END / 64;
  std::vector<uint64_t> bits(WORDS, 0);
  for (const Note& n : doc->set.notes) bits[static_cast<uint32_t>(n.address) >> 6] |= uint64_t{1} << (n.address & 63);
  // The new set's bits before the set, and only its bits after it: a
  // reader that a bit sends to the set finds a note there or none, never
  // misses one.
  for (size_t k = 0; k < WORDS; ++k)
    if (bits[k] != 0) noted_[k].fetch_or(bits[k], std::memory_order_release);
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

  std::string target;
  int error = 0;
  FolderLock lock;
  if (file_to_rewrite(path.c_str(), target, &error, nullptr) && lock.lock(target.c_str(), LOCK_WAIT_MS, &error))
    remove_stale_temporaries(target.c_str(), NOTES_TEMP_INFIX);
  // Without the lock the file is still read: a rename puts a whole file in
  // place, so even then no half-written one is seen.
  std::string text;
  switch (read_notes_text(path, text, &outcome.error, &outcome.failure)) {
    case READ_MISSING:
      outcome.missing = true;
      break;
    case READ_FAILED:
      outcome.unreadable = true;
      break;
    case READ_DONE:
      parse_notes(text, store.image, store.owner, *doc, problems);
      outcome.other_image = notes_of_other_image(*doc, store.image);
      outcome.header_bytes = doc->header_bytes;
      outcome.header_crc = doc->header_crc;
      break;
  }
  store.publish(std::move(doc));
  return outcome;
}

ChangeOutcome change_notes(NotesStore& store, const NoteChange& change) {
  std::lock_guard<std::mutex> guard(store.change_mutex);
  std::shared_ptr<const NotesDocument> now = std::atomic_load(&store.current);
  auto doc = std::make_shared<NotesDocument>(now ? *now : NotesDocument());

  int error = 0;
  std::string failure;
  std::string target;
  FileKind kind = FILE_REGULAR;
  FolderLock lock;
  bool can_write = file_to_rewrite(store.path.c_str(), target, &error, &kind);
  if (!can_write && kind != FILE_REGULAR && error == file_kind_error(kind)) failure = file_kind_words(kind);
  if (can_write) can_write = lock.lock(target.c_str(), LOCK_WAIT_MS, &error);
  if (can_write) {
    // What the file holds now, another monitor's changes included. A file
    // that is there but cannot be read is never written over.
    std::string text;
    switch (read_notes_text(target, text, &error, &failure)) {
      case READ_DONE:
        parse_notes(text, store.image, store.owner, *doc, nullptr);
        break;
      case READ_MISSING:
        *doc = NotesDocument();
        break;
      case READ_FAILED:
        can_write = false;
        break;
    }
    if (can_write) {
      // This session's changes that never reached the file. One that the
      // other monitor's notes now refuse is dropped.
      for (const NoteChange& earlier : store.unsaved) apply_change(*doc, earlier, store.image, store.owner);
    }
  }

  ChangeOutcome outcome = apply_change(*doc, change, store.image, store.owner);
  if (outcome.refusal != CHANGE_DONE) {
    // Nothing of this change, but what the file holds is shown from now on.
    if (can_write) store.publish(std::move(doc));
    return outcome;
  }
  if (can_write) {
    std::string text = format_notes(*doc, store.image);
    AtomicFile file;
    can_write = file.begin(target.c_str(), &error, NOTES_TEMP_INFIX) && file.write(text.data(), text.size(), &error) &&
                file.commit(&error);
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
