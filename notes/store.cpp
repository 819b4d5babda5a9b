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

std::atomic<uint64_t> last_version{0};

void publish(NotesStore& store, std::shared_ptr<NotesDocument> doc) {
  std::vector<uint64_t>& noted = doc->set.noted;
  if (!doc->set.notes.empty()) {
    constexpr size_t WORDS = NOTE_ADDRESS_END / 64;
    if (noted.size() != WORDS) index_noted(doc->set);
    const uint64_t* bits = store.maybe_noted.load(std::memory_order_relaxed);
    if (bits == nullptr) {
      // No reader sees them before they are published.
      store.maybe_noted_bits = std::move(noted);
      store.maybe_noted.store(store.maybe_noted_bits.data(), std::memory_order_release);
    } else {
      uint64_t* shared = const_cast<uint64_t*>(bits);
      for (size_t k = 0; k < WORDS; ++k)
        if (noted[k] != 0) __atomic_fetch_or(&shared[k], noted[k], __ATOMIC_RELAXED);
    }
  }
  std::vector<uint64_t>().swap(noted);
  // The bits before the set: a reader sent to the set by a bit finds its note.
  std::atomic_store(&store.current, std::shared_ptr<const NotesDocument>(std::move(doc)));
  // After the set: a reader that sees the new number finds the new set.
  store.version.store(++last_version, std::memory_order_release);
}

}  // namespace

std::shared_ptr<const NoteSet> notes_now(const NotesStore& store) {
  std::shared_ptr<const NotesDocument> doc = std::atomic_load(&store.current);
  if (!doc) {
    static const std::shared_ptr<const NoteSet> empty = std::make_shared<const NoteSet>();
    return empty;
  }
  // The set lives as long as its document.
  return std::shared_ptr<const NoteSet>(doc, &doc->set);
}

const NoteSet& notes_read(const NotesStore& store) {
  thread_local struct {
    const NotesStore* store = nullptr;
    uint64_t version = 0;
    std::shared_ptr<const NoteSet> set;
  } held;
  uint64_t version = store.version.load(std::memory_order_acquire);
  if (held.store != &store || held.version != version || !held.set) {
    held.set = notes_now(store);
    held.store = &store;
    held.version = version;
  }
  return *held.set;
}

LoadOutcome load_notes(NotesStore& store, const std::string& path, const NotesImage& image,
                       TableLookup tables, std::vector<LineProblem>* problems, const PrefixSet* table_prefixes) {
  std::lock_guard<std::mutex> guard(store.change_mutex);
  store.path = path;
  store.image = image;
  store.tables = std::move(tables);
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
  auto text = std::make_shared<std::string>();
  switch (read_notes_text(path, *text, &outcome.error, &outcome.failure)) {
    case READ_MISSING:
      outcome.missing = true;
      break;
    case READ_FAILED:
      outcome.unreadable = true;
      break;
    case READ_DONE:
      parse_notes(std::move(text), store.image, store.tables, *doc, problems, table_prefixes);
      outcome.other_image = notes_of_other_image(*doc, store.image);
      outcome.header_bytes = doc->header_bytes;
      outcome.header_crc = doc->header_crc;
      break;
  }
  publish(store, std::move(doc));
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
    auto text = std::make_shared<std::string>();
    switch (read_notes_text(target, *text, &error, &failure)) {
      case READ_DONE:
        parse_notes(std::move(text), store.image, store.tables, *doc, nullptr);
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
      for (const NoteChange& earlier : store.unsaved) apply_change(*doc, earlier, store.image, store.tables);
    }
  }

  ChangeOutcome outcome = apply_change(*doc, change, store.image, store.tables);
  if (outcome.refusal != CHANGE_DONE) {
    // Nothing of this change, but what the file holds is shown from now on.
    if (can_write) publish(store, std::move(doc));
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
  publish(store, std::move(doc));
  return outcome;
}
