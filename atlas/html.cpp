/*
 * Turns text and addresses into the pieces the atlas's pages are put together from. The append
 * functions add to the end of the caller's string, so a page grows in one buffer in the order of
 * the calls: page start, content, page end. File names and anchors all go through address_text,
 * which keeps a link and the file or id it points to spelled alike. The two escapers walk their
 * text a whole UTF-8 sequence at a time, one for HTML and one for script literals.
 */
#include "atlas/html.h"

#include <cstdio>
#include <utility>

#include "platform/messages.h"
#include "platform/text.h"

void append_html(std::string& out, std::string_view text) {
  for (size_t k = 0; k < text.size();) {
    char c = text[k];
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // A length of 0 means no valid sequence begins at k. Only one byte is then skipped, so the
      // bytes C0 AF give two replacement characters and decoding resumes at the very next byte.
      size_t n = utf8_length(text, k);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++k;
      } else {
        out.append(text.substr(k, n));
        k += n;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters other than the line's own are not allowed in
        // a page's text; the displays never print them raw.
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
    ++k;
  }
}

std::string html_text(std::string_view text) {
  std::string out;
  append_html(out, text);
  return out;
}

std::string address_text(int32_t address) {
  char text[16];
  // The cast to 32 bits keeps a negative address to eight digits: -1 gives FFFFFFFF, which fits
  // the buffer even where long has 64 bits.
  std::snprintf(text, sizeof text, "%05lX", static_cast<unsigned long>(static_cast<uint32_t>(address)));
  return text;
}

std::string code_page_of(int32_t address) {
  // The mask rounds down to the start of the page, 0x679B to 0x6000, and works only while
  // CODE_PAGE_NIBBLES is a power of two.
  return "code/" + address_text(address & ~(CODE_PAGE_NIBBLES - 1)) + ".html";
}

std::string code_link(int32_t line_address) {
  return code_page_of(line_address) + "#" + address_text(line_address);
}

std::string entry_page_of(int32_t address) { return "entry/" + address_text(address) + ".html"; }

std::string graphic_file_of(int32_t address) { return "graphic/" + address_text(address) + ".png"; }

void append_js_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t k = 0; k < text.size();) {
    unsigned char u = static_cast<unsigned char>(text[k]);
    if (u >= 0x80) {
      size_t n = utf8_length(text, k);
      if (n == 0) {
        out += "\\uFFFD";
        ++k;
        continue;
      }
      // U+2028 and U+2029 end a line in older scripts.
      if (n == 3 && u == 0xE2 && static_cast<unsigned char>(text[k + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[k + 2]) & 0xFE) == 0xA8) {
        // The two separators are E2 80 A8 and E2 80 A9; masking the last byte with FE lets one
        // test match both.
        out += static_cast<unsigned char>(text[k + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text.substr(k, n));
      }
      k += n;
      continue;
    }
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x20 || u == 0x7F || u == '<') {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", u);
      out += code;
    } else {
      out += static_cast<char>(u);
    }
    ++k;
  }
  out += '"';
}

void append_page_start(std::string& out, std::string_view title, const char* root) {
  // The page's texts are in the language of the messages, and say so.
  out += "<!DOCTYPE html>\n<html lang=\"";
  out += messages_in_english() ? "en" : "fr";
  out += "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_html(out, title);
  out += "</title>\n<link rel=\"stylesheet\" href=\"";
  // Unlike the title, root is written unescaped, so it must stay a plain path prefix.
  out += root;
  out += "style.css\">\n</head>\n<body data-root=\"";
  out += root;
  out += "\">\n<header class=\"bar\"><nav>";
  for (const auto& [page, text] : {std::pair{INDEX_PAGE, N_("Index")}, std::pair{CODE_PAGES_PAGE, N_("Pages de code")},
                                   std::pair{GRAPHICS_PAGE, N_("Graphiques")}})
    out += std::string("<a href=\"") + root + page + "\">" + message_text(text) + "</a>";
  // Without scripts the box still leads to the index, which lists what it
  // finds once its script runs.
  out += "</nav>\n<form class=\"find\" role=\"search\" action=\"";
  out += root;
  out += INDEX_PAGE;
  out += "\"><input id=\"find\" name=\"find\" type=\"search\" placeholder=\"";
  append_html(out, message_text(N_("Nom, SAV*, 0679B ou SUB_06076")));
  out += "\" aria-label=\"";
  append_html(out, message_text(N_("Chercher un nom, un motif, une adresse ou une étiquette")));
  out += "\" autocomplete=\"off\" spellcheck=\"false\"></form></header>\n";
}

void append_page_end(std::string& out, const char* root) {
  // The order matters: plain script elements run in sequence, so the names are loaded before the
  // find script starts, and the find box above is already parsed.
  for (const char* script : {NAMES_SCRIPT, FIND_SCRIPT})
    out += std::string("<script src=\"") + root + script + "\"></script>\n";
  out += "</body>\n</html>\n";
}
