// The pieces of the atlas's pages: escaped text, addresses as names of files
// and anchors, and the frame of a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends text escaped for HTML: the five special characters as entities,
// and each byte that does not belong to valid UTF-8 as U+FFFD, so that no
// byte of the image or of an entries file can end an element or an
// attribute or make the page's text invalid.
void append_html(std::string& out, std::string_view text);
std::string html_text(std::string_view text);

// An address as the listing writes it: at least five upper-case hexadecimal
// digits. The only variable part of any file name or anchor of the atlas.
std::string address_text(int32_t address);

// The code page that holds the line at address, and the link to that line,
// both from the atlas's folder.
constexpr int32_t CODE_PAGE_NIBBLES = 0x1000;
std::string code_page_of(int32_t address);
std::string code_link(int32_t line_address);
std::string entry_page_of(int32_t address);
std::string graphic_file_of(int32_t address);

// Appends text as a JavaScript string literal in double quotes: quotes,
// backslashes, control characters, "<" and the line separators escaped, and
// bytes that are not UTF-8 replaced as append_html replaces them, so that no
// text of the image or of an entries file can end the literal or the script.
void append_js_string(std::string& out, std::string_view text);

// The pages of the atlas's top folder that every page links to.
constexpr const char* INDEX_PAGE = "index.html";
constexpr const char* CODE_PAGES_PAGE = "code.html";
constexpr const char* GRAPHICS_PAGE = "graphics.html";
// The scripts of every page: the names as data, and the find box.
constexpr const char* NAMES_SCRIPT = "names.js";
constexpr const char* FIND_SCRIPT = "find.js";

// The start of a page down to its <body> and the bar of links and the find
// box that every page has, with the title (escaped here) and the path from
// the page to the atlas's folder ("" or "../"); and its end.
void append_page_start(std::string& out, std::string_view title, const char* root);
void append_page_end(std::string& out, const char* root);
