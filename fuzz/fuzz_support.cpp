#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"

void enter_scratch_directory() {
  static bool done = false;
  if (done) return;
  done = true;
  char templ[] = "/tmp/zarnik-fuzz-XXXXXX";
  if (!mkdtemp(templ) || chdir(templ) != 0) property_failed("no scratch directory");
}

void put_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) property_failed("cannot write a scratch file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void put_file(const char* name, const std::string& bytes) {
  put_file(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool read_whole_file(const char* name, std::string& bytes) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  bytes.clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return true;
}

void feed_console(const uint8_t* data, size_t size) {
  static int fd = -1;
  if (fd >= 0) close(fd);
  fd = memfd_create("input", 0);
  if (fd < 0) property_failed("no memfd");
  size_t done = 0;
  while (done < size) {
    ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) property_failed("cannot write the input");
    done += static_cast<size_t>(w);
  }
  lseek(fd, 0, SEEK_SET);
  console_use_input(fd, false);
}

void property_failed(const char* what) {
  take_capture();
  std::fprintf(stderr, "property does not hold: %s\n", what);
  std::abort();
}
