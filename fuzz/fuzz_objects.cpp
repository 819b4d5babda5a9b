// show_object and rom_walk on arbitrary ROM images, also images that end in
// the middle of an object: every display ends, returns an address beyond
// the object's own, and writes bounded output. The same bytes behind a
// graphic's prolog are drawn as a picture: the drawing keeps to the rows
// that lie within the object and the image, and every picture encodes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "objects/objects.h"
#include "objects/picture.h"
#include "platform/console.h"
#include "rom/rom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enter_scratch_directory();
  // No keys: every wait for a key gets Esc, polls get nothing.
  feed_console(nullptr, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t span = static_cast<int32_t>(2 * (size - 2) + 16);
  int32_t start = static_cast<int32_t>(data[0] | data[1] << 8) % span;
  put_file("ROM.BIN", data + 2, size - 2);
  start_capture();
  rom_open("ROM.BIN");
  feed_console(nullptr, 0);
  int32_t next = show_object(start, true);
  std::string shown = take_capture();
  CHECK_PROPERTY(next > start);
  CHECK_PROPERTY(!shown.empty() && shown.back() == '\n');

  start_capture();
  rom_walk(start);
  std::string walked = take_capture();
  CHECK_PROPERTY(walked.rfind("(end ROM )\n") != std::string::npos ||
                 walked.find('\n') != std::string::npos);
  // The prolog's nibbles E1B20 and a zero, then the bytes from nibble 6 on.
  std::string graphic("\x1E\x2B\x00", 3);
  graphic.append(reinterpret_cast<const char*>(data), size);
  put_file("GROB.BIN", graphic);
  start_capture();
  rom_open("GROB.BIN");
  GraphicShape shape;
  CHECK_PROPERTY(graphic_shape(0, &shape));
  CHECK_PROPERTY(shape.whole_rows >= 0 && shape.whole_rows <= shape.height);
  CHECK_PROPERTY((shape.whole_rows == shape.height) == (shape.end == GRAPHIC_WHOLE));
  Picture picture = read_picture(0, shape);
  CHECK_PROPERTY(picture.empty() ||
                 static_cast<int64_t>(picture.width) * picture.height <= 4 * rom_image_nibbles());
  for (int32_t columns : {0, 80}) {
    std::vector<std::string> lines = picture_lines(picture, columns);
    CHECK_PROPERTY(lines.size() == static_cast<size_t>(picture.empty() ? 0 : (picture.height + 1) / 2));
    for (const std::string& line : lines)
      CHECK_PROPERTY(line.size() <= 3 * static_cast<size_t>(columns > 0 ? columns : picture.width));
  }
  std::string png;
  CHECK_PROPERTY(encode_png(picture, 1, &png) == !picture.empty());
  graphic_command(0, "");
  graphic_command(start, "");
  std::string drawn = take_capture();
  CHECK_PROPERTY(!drawn.empty() && drawn.back() == '\n');
  return 0;
}
