// The user's own names and comments of addresses, kept in a plain text file
// beside the image: one note a line, ADDR<TAB>NAME<TAB>COMMENT.
//
// The shape: a NoteSet is a sorted vector of notes with a sorted vector of
// their names beside it, built whole and never changed, handed to readers
// by shared pointer; its notes are views into the file's text and the
// texts of the changes, which the set keeps. The NotesStore holds the
// current set, the file's path and one bit per address for the listings'
// per-line test; every change is merged, under the folder's lock, into
// what the file holds at that moment and the file is replaced whole by a
// rename. Nothing here knows where
// other names come from: whoever loads the notes passes a NameOwner that
// says which address another source gives to a name (names/names.h makes
// one of the tables), and the displays of the notes are written there too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The addresses that notes may name.
constexpr int32_t NOTE_ADDRESS_END = 0x100000;

// ---- The notes of one moment --------------------------------------------

// The comment lines of a note, one by one: for (std::string_view line : lines).
class CommentLines {
 public:
  class iterator {
   public:
    explicit iterator(std::string_view rest) : rest_(rest) {}
    std::string_view operator*() const { return rest_.substr(0, rest_.find('\n')); }
    iterator& operator++() {
      const size_t newline = rest_.find('\n');
      rest_ = newline == std::string_view::npos ? std::string_view() : rest_.substr(newline + 1);
      return *this;
    }
    // No comment line is empty, so the rest shrinks at every step and its
    // size alone tells the places of one range apart.
    bool operator!=(const iterator& other) const { return rest_.size() != other.rest_.size(); }

   private:
    std::string_view rest_;  // from the current line on
  };
  explicit CommentLines(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_); }
  iterator end() const { return iterator(std::string_view()); }

 private:
  std::string_view text_;
};

// A note is views into the texts of its set: the file's text it was read
// from, or a text that a change made. No note owns memory of its own.
struct Note {
  int32_t address = 0;
  std::string_view name;      // empty when the address has none
  std::string_view comments;  // its comment lines in the order of the file, joined by '\n'; empty when none

  CommentLines comment_lines() const { return CommentLines(comments); }
};

// A set of notes as readers see it: built whole, never changed afterwards,
// so that any thread may read it while the command thread builds the next.
// A copy shares the texts, which never change either, so that the copy's
// notes stay valid whatever becomes of the set it was made from.
struct NoteSet {
  std::vector<Note> notes;        // by address, one per address
  std::vector<uint32_t> by_name;  // the places of the named notes, by name
  std::vector<int32_t> named;     // the addresses that have a name, ascending
  std::vector<std::shared_ptr<const std::string>> texts;  // what the notes' views lie in

  // Makes text one of the set's texts and gives the view of it.
  std::string_view keep(std::string text);
};

// Rebuilds by_name and named from the notes, which must be sorted by
// address.
void index_notes(NoteSet& set);

// The note of an address, or nullptr.
const Note* note_at(const NoteSet& set, int32_t address);
// The address that has this user's name (case counts, the whole name), or -1.
int32_t note_address_of(const NoteSet& set, std::string_view name);
// The highest address at or below address that has a user's name, or -1.
int32_t named_note_at_or_below(const NoteSet& set, int32_t address);

// ---- Names ----------------------------------------------------------------

// Why a name can never be a user's name, whatever the other names are.
enum NameFault {
  NAME_FINE,
  NAME_EMPTY,
  NAME_TOO_LONG,      // more than 40 characters
  NAME_BLANK,         // a blank, a separator or a control character in it
  NAME_HEXADECIMAL,   // it reads as an address
  NAME_NOT_UTF8,
  NAME_FORMAT,        // an invisible format character in it (U+200B, U+FEFF, U+202E)
  NAME_LABEL,         // shaped as the analysis's labels (SUB_xxxxx, L_xxxxx)
  NAME_MARK,          // it begins with a table's mark (=, _) or the user's (~)
};
constexpr int NAME_MAX_CHARS = 40;
NameFault name_fault(std::string_view name);

// The address that some other source of names gives to a name, -1 for a
// name that none gives: a user's name may not be another address's name
// there. A NameOwner starts a walk, and a walk is asked its names in
// ascending order (a name may come again), so that a source with sorted
// names passes them once beside a whole file's names instead of
// searching for each one.
using OwnerWalk = std::function<int32_t(std::string_view name)>;
using NameOwner = std::function<OwnerWalk()>;

// The owner of one name, -1 without an owner.
int32_t owner_of(const NameOwner& owner, std::string_view name);
// An owner that answers a name at a time, in any order, for sources
// without sorted names.
NameOwner owner_of_each(std::function<int32_t(std::string_view name)> one);

// ---- The file ----------------------------------------------------------------

// The image that notes belong to, as the file's first line names it.
struct NotesImage {
  int64_t bytes = 0;     // the image file's size
  uint32_t crc = 0;      // CRC-32 of its bytes
  int64_t nibbles = 0;   // addresses below this lie in the image
};

// A notes file as read: what it says, and what must be written back
// unchanged.
struct NotesDocument {
  NoteSet set;
  std::vector<std::string> top;    // its "#" lines (and the blank lines among the first ones)
  std::vector<std::string> kept;   // the lines that could not be used, as they were
  bool has_header = false;         // a first line "# zarnik notes: image SIZE CRC"
  int64_t header_bytes = 0;
  uint32_t header_crc = 0;
};

// Why a line of the file was not used.
enum LineFault {
  LINE_NO_TAB,
  LINE_BAD_ADDRESS,
  LINE_OUTSIDE_IMAGE,
  LINE_BAD_NAME,         // with the NameFault
  LINE_SECOND_NAME,      // the address has another name on an earlier line
  LINE_NAME_TAKEN,       // another address has the name
  LINE_NAME_OWNED,       // the NameOwner gives the name to another address
  LINE_BAD_COMMENT,      // a control character, or not UTF-8
};
struct LineProblem {
  int line;              // from 1
  LineFault fault;
  NameFault name_fault;  // for LINE_BAD_NAME
  int32_t other;         // the other address, for the name clashes
};

// Reads the text of a notes file line by line. Every line it cannot use
// goes to kept and, when problems is given, is reported there; the rest
// loads. The names are kept in sorted structures, so that any file costs
// at most n log n comparisons of names, which it counts into comparisons
// when given. The notes are views into the text, which the set keeps; the
// first form makes one copy of it for that.
void parse_notes(std::string_view text, const NotesImage& image, const NameOwner& owner, NotesDocument& doc,
                 std::vector<LineProblem>* problems, uint64_t* comparisons = nullptr);
void parse_notes(std::shared_ptr<const std::string> text, const NotesImage& image, const NameOwner& owner,
                 NotesDocument& doc, std::vector<LineProblem>* problems, uint64_t* comparisons = nullptr);

// The file's text: the first line naming the image, the "#" lines, the
// notes by address (five digits), then the kept lines.
std::string format_notes(const NotesDocument& doc, const NotesImage& image);

// Whether the header names another image than this one.
bool notes_of_other_image(const NotesDocument& doc, const NotesImage& image);

// ---- Changes ----------------------------------------------------------------

enum ChangeKind { SET_NAME, REMOVE_NAME, SET_COMMENT, REMOVE_COMMENTS };
struct NoteChange {
  ChangeKind kind;
  int32_t address;
  std::string text;  // the name or the comment
};

enum ChangeRefusal {
  CHANGE_DONE,
  CHANGE_BAD_NAME,       // see the NameFault
  CHANGE_NAME_TAKEN,     // another address has it as its user's name
  CHANGE_NAME_OWNED,     // the NameOwner gives it to another address
  CHANGE_OUTSIDE_IMAGE,
  CHANGE_BAD_COMMENT,    // a control character, or not UTF-8
};
struct ChangeOutcome {
  ChangeRefusal refusal = CHANGE_DONE;
  NameFault name_fault = NAME_FINE;
  int32_t other = -1;        // the address that has the name
  bool written = false;      // the file holds the change
  int error = 0;             // why it does not, when written is false
  std::string failure;       // the words for a file that is no regular file, or no notes file
};

// Applies one change to a document; nothing changes when it is refused.
ChangeOutcome apply_change(NotesDocument& doc, const NoteChange& change, const NotesImage& image,
                           const NameOwner& owner);

// ---- The notes of a running monitor -------------------------------------

// The notes of one image and their file. Changes come from one thread at a
// time; readers of any thread take the current set with notes_now().
class NotesStore {
 public:
  NotesStore();
  NotesStore(const NotesStore&) = delete;
  NotesStore& operator=(const NotesStore&) = delete;

  // Whether the address may have a note: false for nearly every address of
  // a listing, at the cost of one load and no snapshot taken.
  bool may_have(int32_t address) const {
    if (static_cast<uint32_t>(address) >= static_cast<uint32_t>(NOTE_ADDRESS_END)) return false;
    return noted_[static_cast<uint32_t>(address) >> 6].load(std::memory_order_acquire) >> (address & 63) & 1;
  }

  std::string path;
  NotesImage image;
  NameOwner owner;
  std::mutex change_mutex;
  std::shared_ptr<const NotesDocument> current;  // read and swapped atomically
  // Changes that no write has put in the file yet: they are applied again
  // at every later change, to what the file then holds.
  std::vector<NoteChange> unsaved;

  // Files that are never notes, whatever the notes' path leads to (the
  // image, the entries files and their index files, which may not exist
  // yet): set before the load, checked then and at every change.
  std::vector<std::string> not_notes;
  // Why the file is not written (one of the files above, or a file that
  // does not read as notes); empty when it may be.
  std::string refusal;
  // Waits this long for another monitor's lock.
  int lock_wait_ms = 5000;
  // Called with the file's path after the new text is ready and before
  // the check that the file is still the one read: where a test makes a
  // hand edit come at the worst moment.
  std::function<void(const std::string& path)> before_replace;

  // Makes doc the current document, its addresses' bits set first, so that
  // a reader sent to the set by a bit finds its note. With change_mutex
  // held.
  void publish(std::shared_ptr<const NotesDocument> doc);

 private:
  std::unique_ptr<std::atomic<uint64_t>[]> noted_;
};

// The temporary files of a rewrite are named the file, this and six
// characters.
extern const char NOTES_TEMP_INFIX[];

// What loading found beside the line problems.
struct LoadOutcome {
  bool missing = false;      // no file yet
  bool unreadable = false;   // a file that cannot be read (error, failure)
  bool refused = false;      // a file that is no notes file (failure): nothing is loaded or written
  int error = 0;
  std::string failure;
};

// Opens the notes of path: removes the temporary files that killed writers
// left, then reads the file under the lock.
LoadOutcome load_notes(NotesStore& store, const std::string& path, const NotesImage& image, NameOwner owner,
                       std::vector<LineProblem>* problems);

// The current notes; never null (an empty set before the load).
std::shared_ptr<const NoteSet> notes_now(const NotesStore& store);
// The current document, the same way.
std::shared_ptr<const NotesDocument> notes_document(const NotesStore& store);

// Applies a change to what the file holds at this moment (the changes of
// another monitor included) and writes the file whole. When the file cannot
// be read or written, or is no notes file, the change is kept for this
// session and the outcome says why. A file that changed between its read
// and the rename (a hand edit appended without the lock) is read again and
// the change applied to what it then holds.
ChangeOutcome change_notes(NotesStore& store, const NoteChange& change);

// A notes file is text that a person writes: far below this. A larger one
// is not read (EFBIG).
constexpr size_t NOTES_SIZE_LIMIT = size_t{256} << 20;

// Whether a file's text may be rewritten as notes: it has the notes'
// header, or most of its lines read as notes (doc is what it parsed to).
bool reads_as_notes(std::string_view text, const NotesDocument& doc);
