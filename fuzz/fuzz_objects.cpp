// show_object and rom_walk on arbitrary ROM images, also images that end in
// the middle of an object: every display ends and returns an address beyond
// the object's own; a walk steps upwards, stops within the image, and ends
// with its end line. The same bytes behind a graphic's prolog are drawn as
// a picture: the drawing keeps to the rows that lie within the object and
// the image, and every picture encodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "objects/fields.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "objects/picture.h"
#include "platform/console.h"
#include "rom/rom.h"

namespace {

bool is_hex_word(const std::string& text, size_t from, size_t to) {
  if (to - from < 5) return false;
  for (size_t k = from; k < to; ++k)
    if (!((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'A' && text[k] <= 'F'))) return false;
  return true;
}

// The walk prints a header, then a line "A A  PROLOG  ..." for every object
// it steps on (nested objects show one address only), and last its end line
// "A (end ROM )". Every step goes past the one before, and the walk stops at
// the first zero field, so past the image (which reads as zeros) it takes no
// step: it steps at most once per nibble from start to the image's end, and
// once at start.
void check_walk(const std::string& walked, int32_t start, int32_t image_nibbles) {
  const std::string header = "      ROM : \n";
  CHECK_PROPERTY(walked.compare(0, header.size(), header) == 0);
  CHECK_PROPERTY(!walked.empty() && walked.back() == '\n');
  size_t last_line = walked.rfind('\n', walked.size() - 2) + 1;
  const std::string end_mark = " (end ROM )\n";
  size_t mark_at = walked.size() - end_mark.size();
  CHECK_PROPERTY(walked.size() >= header.size() + end_mark.size() &&
                 walked.compare(mark_at, end_mark.size(), end_mark) == 0);
  CHECK_PROPERTY(is_hex_word(walked, last_line, mark_at));
  long end_address = std::strtol(walked.c_str() + last_line, nullptr, 16);

  long steps = 0;
  long previous = -1;
  for (size_t line = header.size(); line < last_line;) {
    size_t eol = walked.find('\n', line);
    size_t blank = walked.find(' ', line);
    if (blank < eol && is_hex_word(walked, line, blank)) {
      size_t width = blank - line;
      size_t second = blank + 1;
      if (walked.compare(second, width, walked, line, width) == 0 &&
          walked.compare(second + width, 2, "  ") == 0) {
        long address = std::strtol(walked.c_str() + line, nullptr, 16);
        CHECK_PROPERTY(address > previous);
        CHECK_PROPERTY(steps > 0 || address == start);
        previous = address;
        ++steps;
      }
    }
    line = eol + 1;
  }
  CHECK_PROPERTY(steps >= 1);
  CHECK_PROPERTY(end_address >= previous);
  CHECK_PROPERTY(steps <= 1 + (image_nibbles > start ? image_nibbles - start : 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  // No keys: every wait for a key gets Esc, polls get nothing.
  feed_input("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t span = static_cast<int32_t>(2 * (size - 2) + 16);
  int32_t start = static_cast<int32_t>(data[0] | data[1] << 8) % span;
  write_file("ROM.BIN", std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  // What the opening says is no part of the display that the records must
  // agree with: a capture of its own, thrown away.
  start_capture();
  test_workspace().open_image("ROM.BIN");
  take_capture();
  start_capture();
  feed_input("");
  DisplayState display(test_listing());
  int32_t next = show_object(display, start, true);
  std::string shown = take_capture();
  CHECK_PROPERTY(next > start);
  CHECK_PROPERTY(!shown.empty() && shown.back() == '\n');
  // The renderers of the records agree with the printed display.
  ObjectTextBuilder built(test_listing());
  CHECK_PROPERTY(show_object(display, built, start) == next);
  CHECK_PROPERTY(built.text() == shown);
  ObjectEndFinder end(test_listing());
  CHECK_PROPERTY(show_object(display, end, start) == next);

  start_capture();
  rom_walk(test_listing(), start);
  std::string walked = take_capture();
  check_walk(walked, start, static_cast<int32_t>(2 * (size - 2)));
  // The prolog's nibbles E1B20 and a zero, then the bytes from nibble 6 on.
  std::string graphic("\x1E\x2B\x00", 3);
  graphic.append(reinterpret_cast<const char*>(data), size);
  write_file("GROB.BIN", graphic);
  start_capture();
  test_workspace().open_image("GROB.BIN");
  GraphicShape shape;
  CHECK_PROPERTY(graphic_shape(test_workspace().image(), 0, &shape));
  CHECK_PROPERTY(shape.whole_rows >= 0 && shape.whole_rows <= shape.height);
  // Whole only with every row, and with the size fields themselves within
  // the image and the object.
  const bool fields_held = test_workspace().image().nibbles() >= 20 && read_field(test_workspace().image(), 5) >= 15;
  CHECK_PROPERTY((fields_held && shape.whole_rows == shape.height) == (shape.end == GRAPHIC_WHOLE));
  Picture picture = read_picture(test_workspace().image(), 0, shape);
  CHECK_PROPERTY(picture.empty() ||
                 static_cast<int64_t>(picture.width) * picture.height <= 4 * test_workspace().image().nibbles());
  for (int32_t columns : {0, 80}) {
    std::vector<std::string> lines = picture_lines(picture, columns);
    CHECK_PROPERTY(lines.size() == static_cast<size_t>(picture.empty() ? 0 : (picture.height + 1) / 2));
    for (const std::string& line : lines)
      CHECK_PROPERTY(line.size() <= 3 * static_cast<size_t>(columns > 0 ? columns : picture.width));
  }
  std::string png;
  CHECK_PROPERTY(encode_png(picture, 1, &png) == !picture.empty());
  graphic_command(test_workspace().image(), 0, "");
  graphic_command(test_workspace().image(), start, "");
  std::string drawn = take_capture();
  CHECK_PROPERTY(!drawn.empty() && drawn.back() == '\n');
  return 0;
}
