// The atlas: the whole image as a static site of linked pages (the name
// index, a page per named address, the code listing cut into pages, the
// graphics), written into a folder and opened from the disk in a browser.
#pragma once

#include <cstdint>
#include <string>

#include "workspace/workspace.h"

// What the index page says about the files the monitor opened.
struct AtlasFiles {
  std::string image;       // the image's file name as the user named it
  std::string entries[2];  // the entries files of the two tables
  std::string notes;       // the notes file
};

// Writes the atlas of the workspace's image and entry tables into dir.
// Failures are reported with one line each; returns 0 when the atlas was
// written, 1 when it was not (dir is then as it was).
int write_atlas(const Workspace& workspace, const char* dir, const AtlasFiles& files);
