#include "workspace/workspace.h"

#include "platform/checksum.h"
#include "platform/file.h"

void Workspace::open_image(const char* file_name) {
  image_.open(file_name);
  forget_caches();
}

void Workspace::load_entries(const char* base_name, int table) {
  table_files_.push_back(std::string(base_name) + ".ADD");
  table_files_.push_back(std::string(base_name) + ".IDX");
  entries_.load(base_name, table);
  forget_caches();
}

void Workspace::forget_caches() {
  references.reset();
  flow.reset();
  analysed_references.reset();
  libraries.reset();
}

uint32_t Workspace::image_checksum() const {
  // The checksum of the file as it is on the disk, as another monitor that
  // opens the same image computes it.
  uint32_t result = 0;
  int error = 0;
  FileKind kind = FILE_REGULAR;
  int handle = file_open_read(image_.path().c_str(), &error, &kind);
  constexpr size_t LIMIT = size_t{64} << 20;
  if (handle >= 0 && kind == FILE_REGULAR) {
    // Piece by piece through one small buffer: the whole image would be
    // fresh memory that the kernel must provide, page by page.
    std::vector<char> piece(size_t{1} << 16);
    uint32_t crc = 0;
    size_t total = 0;
    long long got;
    while (total <= LIMIT && (got = file_read(handle, piece.data(), piece.size(), &error)) > 0) {
      crc = crc32_of(piece.data(), static_cast<size_t>(got), crc);
      total += static_cast<size_t>(got);
    }
    if (total <= LIMIT && got == 0) result = crc;
  } else if (handle >= 0) {
    std::string bytes;
    if (file_read_whole(handle, bytes, LIMIT, &error)) result = crc32_of(bytes.data(), bytes.size());
  }
  if (handle >= 0) file_close(handle);
  return result;
}

void Workspace::load_notes(const std::string& path) {
  NotesImage image;
  image.bytes = image_.file_bytes();
  image.nibbles = image_.nibbles();
  // Only a file that is there has a header to compare with the image; where
  // there is none yet, the checksum waits for the first change, which
  // writes it, and most sessions make none.
  checksum_known_ = file_stamp_of(path.c_str()).size >= 0;
  if (checksum_known_) image.crc = image_checksum();
  // A --notes that names the image or a table's file must never turn it
  // into notes.
  notes_.not_notes = table_files_;
  notes_.not_notes.push_back(image_.path());
  std::vector<LineProblem> problems;
  LoadOutcome outcome = ::load_notes(notes_, path, image, names_.owner_check(), &problems);
  report_notes_load(notes_, outcome, problems);
}

std::string Workspace::change_note(const NoteChange& change) {
  if (!checksum_known_) {
    notes_.image.crc = image_checksum();
    checksum_known_ = true;
  }
  return note_change_failure(notes_, change, change_notes(notes_, change));
}
