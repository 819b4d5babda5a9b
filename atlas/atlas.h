// The atlas: the whole image as a static site of linked pages (the name
// index, a page per named address, the code listing cut into pages, the
// graphics), written into a folder and opened from the disk in a browser.
//
// Three parts, each reading only the one before it:
// - The model (atlas_internal.h, model.cpp, layout.cpp): what every page
//   shares, made once before any page: the names of both tables and the
//   user's in index order and in address order, one moment's notes, the
//   flow analysis, and the layout of the code pages (their spans of code,
//   objects and unknown nibbles, where each of their lines begins). The
//   renderers of listing lines, object displays and references as HTML
//   (listing_html.cpp, references.cpp) work from it and the workspace.
// - The pages (pages.h, atlas.cpp; graphics.cpp for the pictures, assets.cpp
//   for the style sheet and the find box): each a function from the model
//   to the HTML of one kind of page, with the file it goes to; they write no
//   file and share nothing but the model, so any thread may make any page.
// - The build (build.cpp, site.cpp): the folder made beside the one asked
//   for, the pages handed to a thread per core, each written as it is made,
//   the progress, and the folder swapped in whole at the end (or removed
//   when the build fails or is interrupted).
//
// A new kind of page is a function in pages.h, a job of the build's page
// writer (or a file that write_pages writes once, for a page of the whole
// atlas), and a link from the index or from the pages that lead to it. A new
// section of an entry's page goes into entry_pages, from what the model or
// the workspace gives; a fact that several pages need goes into the model.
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
