// The user's own names and comments of addresses, kept in a plain text file
// beside the image: one note a line, ADDR<TAB>NAME<TAB>COMMENT.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "notes/name_index.h"
#include "platform/lazy.h"

// ---- The notes of one moment --------------------------------------------

struct NoteSet;
// Rebuilds the indexes of a set from its notes, which must be sorted by
// address.
void index_notes(NoteSet& set);
// Rebuilds only its indexes of names (to their notes, and the named
// addresses), after its notes have moved or changed.
void index_names(NoteSet& set);
// Rebuilds only its bits of noted addresses.
void index_noted(NoteSet& set);

// A name or a comment of a note: a view into one of the blocks of text that
// its set keeps (the file's text as read, or a change's), so that a set of
// many notes is a few blocks and no string of its own per note. It reads as
// a std::string wherever one is wanted.
struct NoteText : std::string_view {
  constexpr NoteText() = default;
  constexpr NoteText(std::string_view text) : std::string_view(text) {}
  operator std::string() const { return std::string(data(), size()); }
};

// The comments of an address in the order of the file, as a note gives
// them: a view, valid while the note is.
class NoteComments {
 public:
  NoteComments() = default;
  NoteComments(NoteText one) : one_(one), count_(1) {}
  NoteComments(const NoteText* several, uint32_t count) : several_(several), count_(count) {}
  const NoteText* begin() const { return several_ ? several_ : &one_; }
  const NoteText* end() const { return begin() + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const NoteText& operator[](size_t k) const { return begin()[k]; }

 private:
  NoteText one_;
  const NoteText* several_ = nullptr;
  uint32_t count_ = 0;
};

// The note of one address: 20 bytes, as a file of many notes has many of
// them. Nearly every note is one line of the file, its name followed a few
// bytes on by its only comment: the note keeps one pointer to that text.
// Any other note (several comments, a name and a comment apart, a long
// comment) has a block of its own.
class Note {
 public:
  explicit Note(int32_t address) : address(address) {}
  Note(const Note& other) : address(other.address) { *this = other; }
  Note(Note&& other) noexcept : address(other.address) { *this = std::move(other); }
  Note& operator=(const Note& other);
  Note& operator=(Note&& other) noexcept;
  ~Note() {
    if (has_block()) delete block();
  }

  // Empty when the address has none.
  NoteText name() const {
    if (has_block()) return block()->name;
    return NoteText(std::string_view(text(), name_size()));
  }
  // A name is at most 40 characters, and so 160 bytes.
  void set_name(std::string_view name) { set_name(name, PlaceIndex::place_hash(::name_hash(name))); }
  void set_name(std::string_view name, uint32_t place_hash) {
    name_hash_ = place_hash;
    // Nearly every name comes first to a note of its own line.
    if (layout_ == 0 && name.size() <= MAX_NAME) {
      set_text(name.data());
      layout_ = static_cast<uint32_t>(name.size());
    } else {
      set_name_elsewhere(name);
    }
  }
  // The name's hash as the index of names takes it.
  uint32_t name_hash() const { return name_hash_; }
  NoteComments comments() const {
    if (has_block()) return NoteComments(block()->comments.data(), static_cast<uint32_t>(block()->comments.size()));
    const uint32_t size = comment_size();
    if (size == 0) return NoteComments();
    return NoteComments(NoteText(std::string_view(comment_text(), size)));
  }
  void add_comment(std::string_view comment) {
    // The comment that follows the name in its line, nearly always.
    const uintptr_t name_end = address_of_text() + name_size();
    if ((layout_ & ~MAX_NAME) == 0 && name_size() != 0 && follows(name_end, comment))
      layout_ |= static_cast<uint32_t>(comment.size()) << 16 |
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(comment.data()) - name_end) << 8;
    else
      add_comment_elsewhere(comment);
  }
  void clear_comments();
  // Brings the note's texts towards the cache.
  void prefetch_text() const {
    if (has_block() || text() == nullptr) return;
    __builtin_prefetch(text());
    __builtin_prefetch(comment_text() + comment_size());
  }

 private:
  struct Block {
    NoteText name;
    std::vector<NoteText> comments;
  };
  // The layout's fields: the name's size, the bytes from the name's end to
  // the comment, whether the text is a Block, the comment's size.
  static constexpr uint32_t MAX_NAME = 0xFF, MAX_GAP = 0x7F, BLOCK = 0x8000, MAX_COMMENT = 0xFFFF;

  // The pointer in two halves, so that the note needs no alignment of
  // eight bytes and its size is not rounded up to 24.
  uintptr_t address_of_text() const { return static_cast<uintptr_t>(uint64_t{text_high_} << 32 | text_low_); }
  const char* text() const { return reinterpret_cast<const char*>(address_of_text()); }
  // The comment's place, reckoned as an address: the name and the comment
  // lie in one text nearly always, but by chance a change's name may end
  // just before another text's comment.
  const char* comment_text() const { return reinterpret_cast<const char*>(address_of_text() + name_size() + gap()); }
  void set_text(const void* at) {
    const uint64_t value = reinterpret_cast<uintptr_t>(at);
    text_low_ = static_cast<uint32_t>(value);
    text_high_ = static_cast<uint32_t>(value >> 32);
  }
  bool has_block() const { return (layout_ & BLOCK) != 0; }
  Block* block() const { return reinterpret_cast<Block*>(const_cast<char*>(text())); }
  uint32_t name_size() const { return layout_ & MAX_NAME; }
  uint32_t gap() const { return layout_ >> 8 & MAX_GAP; }
  uint32_t comment_size() const { return layout_ >> 16; }
  // Whether a comment at comment may follow a name ending at name_end in
  // this note's one pointer.
  static bool follows(uintptr_t name_end, std::string_view comment) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(comment.data());
    return at >= name_end && at - name_end <= MAX_GAP && comment.size() >= 1 && comment.size() <= MAX_COMMENT;
  }
  // The texts moved into a block of the note's own.
  void to_block();
  // set_name and add_comment where the text is not the common one.
  void set_name_elsewhere(std::string_view name);
  void add_comment_elsewhere(std::string_view comment);
  // Everything of other's but the ownership of a block, after this note's
  // own block is freed.
  void take_fields_of(const Note& other);

  uint32_t text_low_ = 0, text_high_ = 0;
  uint32_t name_hash_ = 0;
  uint32_t layout_ = 0;

 public:
  int32_t address;
};
static_assert(sizeof(void*) != 8 || sizeof(Note) == 20, "a note of a large file stays small");

// A set of notes as readers see it: built whole, never changed afterwards,
// so that any thread may read it while the command thread builds the next.
// A copy shares the blocks of text with its original, which never change.
struct NoteSet {
  std::vector<Note> notes;         // by address, one per address
  PlaceIndex by_name;              // the user's names to their notes' places
  // One bit per address below 0x100000 that has a note, for the store:
  // the store takes them over when it publishes its first set, and a set
  // that it publishes has them no longer. The lookups need only rank.
  std::vector<uint64_t> noted;
  // Per 64 addresses, and one past the last: the notes of the addresses
  // below them.
  std::vector<uint32_t> rank;
  // The addresses that have a name, ascending: made when first asked for,
  // as only a few commands ask.
  Lazy<std::vector<int32_t>> named;
  // What the names and comments are views of.
  std::vector<std::shared_ptr<const std::string>> texts;
};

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
  NAME_BLANK,         // a blank or a control character in it
  NAME_HEXADECIMAL,   // it reads as an address
  NAME_NOT_UTF8,
};
constexpr int NAME_MAX_CHARS = 40;
NameFault name_fault(std::string_view name);

// The address that one of the entry tables gives to a name, -1 when none
// does: the notes know the tables only through this.
// Given the name and its name_hash(), for the tables' index that uses the
// same hash.
using TableLookup = std::function<int32_t(std::string_view name, uint64_t hash)>;

// ---- The file ----------------------------------------------------------------

// The image that notes belong to, as the file's first line names it.
struct NotesImage {
  int64_t bytes = 0;     // the image file's size
  uint32_t crc = 0;      // CRC-32 of its bytes
  int64_t nibbles = 0;   // addresses below this lie in the image
};
uint32_t crc32_of(const void* data, size_t size, uint32_t crc = 0);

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
  LINE_TABLE_NAME,       // a table gives the name to another address
  LINE_BAD_COMMENT,      // a control character, or not UTF-8
};
struct LineProblem {
  int line;              // from 1
  LineFault fault;
  NameFault name_fault;  // for LINE_BAD_NAME
  int32_t other;         // the other address, for the name clashes
};

// Reads the text of a notes file. Every line it cannot use goes to kept and,
// when problems is given, is reported there; the rest loads.
void parse_notes(std::string_view text, const NotesImage& image, const TableLookup& tables,
                 NotesDocument& doc, std::vector<LineProblem>* problems);
// The same, the notes viewing the text itself instead of a copy. Where
// table_prefixes holds the first four bytes (name_prefix) of all the tables'
// names, tables is asked only about the names that begin as one of them
// does: a large file's names then cost no call each.
void parse_notes(std::shared_ptr<const std::string> text, const NotesImage& image, const TableLookup& tables,
                 NotesDocument& doc, std::vector<LineProblem>* problems, const PrefixSet* table_prefixes = nullptr);
// The same without the quick reading of ordinary lines: every line read by
// the general reading, every name checked against the others as it comes.
// Slower; what the quick reading must always agree with.
void parse_notes_line_by_line(std::string_view text, const NotesImage& image, const TableLookup& tables,
                              NotesDocument& doc, std::vector<LineProblem>* problems);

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
  CHANGE_TABLE_NAME,     // a table gives it to another address
  CHANGE_OUTSIDE_IMAGE,
  CHANGE_BAD_COMMENT,    // a control character, or not UTF-8
};
struct ChangeOutcome {
  ChangeRefusal refusal = CHANGE_DONE;
  NameFault name_fault = NAME_FINE;
  int32_t other = -1;        // the address that has the name
  bool written = false;      // the file holds the change
  int error = 0;             // why it does not, when written is false
  std::string failure;       // the words for a file that is no regular file
};

// Applies one change to a set; nothing changes when it is refused.
ChangeOutcome apply_change(NotesDocument& doc, const NoteChange& change, const NotesImage& image,
                           const TableLookup& tables);

// ---- The notes of a running monitor -------------------------------------

// The notes of one image and their file. Changes come from one thread at a
// time; readers of any thread take the current set with notes_now().
struct NotesStore {
  std::string path;
  NotesImage image;
  TableLookup tables;

  std::mutex change_mutex;
  std::shared_ptr<const NotesDocument> current;  // read and swapped atomically
  // Grows with every new current set, across all stores, so that a reader
  // can tell cheaply whether the set it holds is still the current one.
  std::atomic<uint64_t> version{0};
  // Changes that no write has put in the file yet: they are applied again
  // at every later change, to what the file then holds.
  std::vector<NoteChange> unsaved;

  // A bit for every address that has or had a note since the load, so that
  // the listings, which ask about every line, skip the others with one
  // load; a set bit sends them to the current set. The first set's own
  // bits, taken over when it is published (a large file's load makes them
  // once), the later sets' bits added before each is published, never
  // cleared. Readers of any thread load them, and the command thread adds
  // to them, with the compiler's atomic operations: the block is plain
  // memory because it comes from the set.
  std::vector<uint64_t> maybe_noted_bits;  // its size set once, before maybe_noted points to it
  std::atomic<const uint64_t*> maybe_noted{nullptr};
  NotesStore() = default;
  NotesStore(const NotesStore&) = delete;
  NotesStore& operator=(const NotesStore&) = delete;
};

// The addresses that notes may name.
constexpr int32_t NOTE_ADDRESS_END = 0x100000;

// Whether the address may have a note: false for nearly every address of a
// listing, at the cost of one load.
inline bool notes_may_have(const NotesStore* store, int32_t address) {
  if (store == nullptr || static_cast<uint32_t>(address) >= static_cast<uint32_t>(NOTE_ADDRESS_END)) return false;
  const uint64_t* bits = store->maybe_noted.load(std::memory_order_acquire);
  return bits != nullptr && (__atomic_load_n(&bits[address >> 6], __ATOMIC_RELAXED) >> (address & 63) & 1);
}

// The temporary files of a rewrite are named the file, this and six
// characters.
extern const char NOTES_TEMP_INFIX[];

// What loading found beside the line problems.
struct LoadOutcome {
  bool missing = false;      // no file yet
  bool unreadable = false;   // a file that cannot be read (error, failure)
  int error = 0;
  std::string failure;
  bool other_image = false;
  int64_t header_bytes = 0;
  uint32_t header_crc = 0;
};

// Opens the notes of path: removes the temporary files that killed writers
// left, then reads the file under the lock, with the tables' prefixes for
// that reading only (see parse_notes): the tables may be loaded again
// later, and the store keeps only tables.
LoadOutcome load_notes(NotesStore& store, const std::string& path, const NotesImage& image,
                       TableLookup tables, std::vector<LineProblem>* problems,
                       const PrefixSet* table_prefixes = nullptr);

// The current notes; never null once loaded (an empty set before).
std::shared_ptr<const NoteSet> notes_now(const NotesStore& store);
// The same for the lookups of a listing, which ask for every line: the
// set this thread took last, while it is still the current one. Valid
// until this thread's next call after a change.
const NoteSet& notes_read(const NotesStore& store);

// Applies a change to what the file holds at this moment (the changes of
// another monitor included) and writes the file whole. When the file cannot
// be read or written, the change is kept for this session and the outcome
// says why.
ChangeOutcome change_notes(NotesStore& store, const NoteChange& change);

// ---- Displays ---------------------------------------------------------------

// The comments of an address, each on a line of its own after "; ", as the
// listings show them above the address's line; nothing without notes.
void print_noted_comments(const NotesStore* store, int32_t address);
inline void print_note_comments(const NotesStore* store, int32_t address) {
  if (notes_may_have(store, address)) print_noted_comments(store, address);
}
// The same into a text, for displays that build their lines.
bool append_note_comments(const NotesStore* store, int32_t address, std::string& text);
// The same in a record of --json: "comments", only when the address has
// some, so that the records without notes stay as they were.
class JsonLine;
void add_note_comments(JsonLine& record, const NotesStore* store, int32_t address);

// The L command's listing: every note by address (its address, its name
// with its mark, "; " and each comment on a line of its own), then the
// count. Paged on a terminal. Under --json, one record an address.
void list_notes(const NotesStore& store);
// The L and C commands: the change, its message when refused or not
// written; true when it is in the file.
bool name_note(NotesStore& store, int32_t address, const std::string& name);
// The same, the message given back in failure instead of printed.
bool name_note(NotesStore& store, int32_t address, const std::string& name, std::string& failure);
bool comment_note(NotesStore& store, int32_t address, const std::string& text);
bool comment_note(NotesStore& store, int32_t address, const std::string& text, std::string& failure);

// ---- Messages ---------------------------------------------------------------

// The warnings of a load, on standard error: a file that cannot be read,
// notes made on another image, each line that was not used.
void report_notes_load(const std::string& path, const NotesImage& image, const LoadOutcome& outcome,
                       const std::vector<LineProblem>& problems);
// The message of a change that was refused or not written; true when it
// was neither.
bool report_note_change(const NotesStore& store, const NoteChange& change, const ChangeOutcome& outcome);
// The same message given back (with its line end), "" when there is none.
std::string note_change_failure(const NotesStore& store, const NoteChange& change, const ChangeOutcome& outcome);
