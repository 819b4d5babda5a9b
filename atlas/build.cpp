// The build of the atlas: the folder made beside the one asked for, the
// pages written into it by a thread per core, and the whole swapped in at
// the end. What each page says is the pages' business (pages.h).
#include "atlas/atlas.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "atlas/pages.h"
#include "atlas/site.h"
#include "platform/cleanup.h"
#include "platform/console.h"
#include "platform/cores.h"
#include "platform/messages.h"
#include "platform/progress.h"

namespace {

void report(const std::string& failure) { print_failure("%s\n", failure.c_str()); }

// A signal that asked the program to end stops the build at the next page.
bool stopped() { return stop_signal() != 0; }

// The pages, written by as many threads as there are cores: each takes the
// next page not yet taken, so that a long page (a code page, an entry with
// thousands of references) holds up one thread only. The main thread shows
// the progress.
class PageWriter {
 public:
  PageWriter(Site& site, const AtlasModel& model, const std::vector<AtlasGraphic>& graphics)
      : site_(site), model_(model), graphics_(graphics) {
    code_pages_ = code_page_count(model);
  }

  bool run(std::string* failure) {
    const size_t jobs = 1 + code_pages_ + model_.named_addresses.size();
    const int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(usable_cores()), jobs));
    std::vector<std::thread> workers;
    for (int k = 0; k < threads; ++k)
      workers.emplace_back([this, jobs] {
        for (size_t job; !failed_ && !stopped() && (job = next_++) < jobs;) {
          std::string why;
          if (!write(job, &why)) fail(why);
          std::lock_guard<std::mutex> lock(mutex_);
          ++done_;
          progress_.notify_one();
        }
      });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (done_ < jobs && !failed_ && !stopped()) {
        size_t code = std::min(code_done_.load(), code_pages_);
        if (code < code_pages_)
          show_progress(message_format(N_("atlas : pages de code %d/%d"), static_cast<int>(code),
                                       static_cast<int>(code_pages_)));
        else
          show_progress(message_format(N_("atlas : pages des entrées %zu/%zu"), entries_done_.load(),
                                       model_.named_addresses.size()));
        progress_.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    for (std::thread& worker : workers) worker.join();
    end_progress();
    if (failed_) *failure = failure_;
    return !failed_;
  }

 private:
  // Job 0: the pictures and the gallery; then the code pages; then the
  // entries' pages.
  bool write(size_t job, std::string* failure) {
    if (job == 0) return write_graphics(site_, model_, graphics_, failure);
    if (job <= code_pages_) {
      int32_t page = static_cast<int32_t>(job - 1) * CODE_PAGE_NIBBLES;
      bool ok = built_folder_write(site_, code_page_of(page), code_page(model_, page), failure);
      ++code_done_;
      return ok;
    }
    int32_t address = model_.named_addresses[job - 1 - code_pages_];
    bool ok = true;
    for (const PageFile& page : entry_pages(model_, address, has_picture(graphics_, address)))
      if (!built_folder_write(site_, page.path, page.html, failure)) {
        ok = false;
        break;
      }
    ++entries_done_;
    return ok;
  }

  void fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) failure_ = why;
    failed_ = true;
  }

  Site& site_;
  const AtlasModel& model_;
  const std::vector<AtlasGraphic>& graphics_;
  size_t code_pages_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> code_done_{0};
  std::atomic<size_t> entries_done_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable progress_;
  size_t done_ = 0;  // under mutex_
  std::string failure_;
};

bool write_pages(Site& site, const AtlasModel& model, const AtlasFiles& files) {
  std::string failure;
  bool ok = built_folder_make(site, "code", &failure) && built_folder_make(site, "entry", &failure) &&
            built_folder_make(site, "graphic", &failure) && write_assets(site, &failure) &&
            built_folder_write(site, NAMES_SCRIPT, names_script(model), &failure);
  const std::string notes = notes_copy(model);
  if (ok && !notes.empty()) ok = built_folder_write(site, NOTES_COPY, notes, &failure);
  std::vector<AtlasGraphic> graphics;
  if (ok) graphics = find_graphics(model);
  if (ok && !stopped()) ok = PageWriter(site, model, graphics).run(&failure);
  if (ok && !stopped()) ok = built_folder_write(site, CODE_PAGES_PAGE, code_pages_page(model), &failure);
  if (ok && !stopped())
    ok = built_folder_write(site, INDEX_PAGE, index_page(model, files, graphics.size(), notes), &failure);
  if (!ok) report(failure);
  return ok && !stopped();
}

// "62,9 Mo": the size as the closing line gives it, in decimal megabytes
// with a decimal comma, as French writes them (in English "62.9 MB").
std::string size_text(uint64_t bytes) {
  uint64_t tenths = (bytes + 50000) / 100000;
  return message_format(N_("%llu,%llu Mo"), static_cast<unsigned long long>(tenths / 10),
                        static_cast<unsigned long long>(tenths % 10));
}

}  // namespace

int write_atlas(const Workspace& workspace, const char* dir, const AtlasFiles& files) {
  // Caught before the folder is made: from then on an interrupted build
  // removes it before it ends.
  catch_stop_signals();
  Site site;
  std::string failure;
  if (!site_open(site, dir, &failure)) {
    release_stop_signals();
    report(failure);
    return 1;
  }
  AtlasModel model;
  // The listing, like every read, sees the image's nibbles and zeros beyond
  // them; the atlas covers the nibbles, up to the 20-bit addresses.
  build_model(model, workspace, static_cast<int32_t>(workspace.image().studied_nibbles()));
  bool ok = write_pages(site, model, files);
  if (ok && !built_folder_commit(site, &failure)) {
    report(failure);
    ok = false;
  }
  built_folder_abandon(site);
  if (int sig = stop_signal(); sig != 0 && !site.committed) end_by_signal(sig);
  release_stop_signals();
  if (ok)
    finish_progress(message_format(N_("Atlas : %s (%llu fichiers, %s)"),
                                   (std::filesystem::path(site.target) / INDEX_PAGE).c_str(),
                                   static_cast<unsigned long long>(site.files.load()),
                                   size_text(site.bytes).c_str()));
  return ok ? 0 : 1;
}
