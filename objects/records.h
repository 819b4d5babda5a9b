// The records of the object display and the renderers that write them.
//
// A display does not print: it hands what it shows, in order, to an
// ObjectSink that its caller owns. For each line of an object it gives the
// object's head (address, prolog, depth, kind) and, once the object is
// shown, its end; the text of a line comes as parts, each of a kind (the
// kind word, a name, an address that a pointer holds, plain text, line
// ends); the code that code objects and primitives hold comes as "an
// instruction at this address", which the sink writes (or only steps over)
// as the listing does; a note that breaks the display off comes as its
// message. Nothing is kept per line unless a sink keeps it, so the walk
// costs what printing costs.
//
// The renderers: ObjectPrinter writes the text of O and R (in colour from
// the parts' kinds when styled output is on), ObjectTextBuilder collects
// the same text with the address of each line and the styled parts of each
// (the same styles, with the addresses they stand for) for the views that
// place lines (the atlas, the navigator), and ObjectEndFinder keeps nothing but
// steps over the code, for the callers that want an object's end alone.
// The records of --json are a renderer of their own, in dispatch.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disasm/disasm.h"
#include "platform/console.h"

// What a part of a line is.
enum class ObjectPartKind : uint8_t {
  TEXT,     // anything else, line ends included
  KIND,     // the word that says the object's kind ("::", "CHR", "PTR")
  NAME,     // a name of the tables or the user's for the address a pointer holds
  ADDRESS,  // an address: the one a pointer holds, a line's own
};

struct ObjectPart {
  std::string_view text;
  ObjectPartKind kind;
  // NAME and ADDRESS: the address meant; -1 for the others.
  int32_t target;
};

// The columns of a line of the display: an object, or the end marker of a
// composite, begins there.
struct ObjectHead {
  int32_t address;
  int32_t prolog;
  int16_t depth;
  const char* kind;  // as the records call it ("program", "pointer", "end")
};

class ObjectSink {
 public:
  // An object's line begins; returns what ended() is told with.
  virtual size_t begin(const ObjectHead& head) = 0;
  // The object of that begin() ends before end.
  virtual void ended(size_t object, int32_t end) = 0;
  virtual void part(const ObjectPart& part) = 0;
  // The listing's line for the instruction at address; returns the address
  // after it, as the listing steps.
  virtual int32_t instruction(int32_t address) = 0;
  // The message (messages.h, untranslated) of a note that breaks the
  // display off.
  virtual void stop(const char* message) = 0;
  // Whether a primitive's code is listed after its line, a page of it as
  // the listing pages; without, the primitive ends after its prolog.
  virtual bool lists_primitive_code() const { return true; }

 protected:
  ~ObjectSink() = default;
};

// The address after the listing's line at address, without printing it.
int32_t instruction_end(const Listing& listing, int32_t address);

// The text of O and R on the console.
class ObjectPrinter final : public ObjectSink {
 public:
  explicit ObjectPrinter(const Listing& listing) : listing_(listing) {}
  size_t begin(const ObjectHead& head) override;
  void ended(size_t, int32_t) override {}
  void part(const ObjectPart& part) override;
  int32_t instruction(int32_t address) override;
  void stop(const char* message) override;

  // The walk's own parts: the comments of address and its address in front
  // of the object's line that follows.
  void walk_line(int32_t address);


 private:
  void comments(int32_t address);
  const Listing listing_;
  // The address whose comments the walk printed before the line it began.
  int32_t walk_line_ = -1;
};

// The same text collected, each line with the address it begins with (the
// address of an object's or an instruction's line, the address in front of
// a link table's entry) or -1, and its parts in the styles that O gives
// them in colour: an object line's address, prolog, kind word, names and
// the addresses that pointers hold; a code line's parts as its record
// gives them; a comment line and a label line whole.
class ObjectTextBuilder final : public ObjectSink {
 public:
  struct TextPart {
    size_t start;  // in text()
    size_t length;
    TextStyle style;
    int32_t target;  // the address it shows or names; -1 for none
  };
  // An operand of a code line that stands for an address or a value: where
  // it shows, what it stands for, and whether by its names.
  struct OperandLink {
    size_t start;  // in text()
    size_t length;
    int32_t target;
    bool named;
  };
  struct TextLine {
    int32_t address;
    size_t start;   // in text()
    size_t length;  // without its line end
    bool code;      // a line of the listing, of the code that an object holds
    size_t first_part;  // its parts: parts()[first_part] on
    size_t part_count;
    size_t first_link;  // its operands' links: operand_links()[first_link] on
    size_t link_count;
  };
  // Without code_lines, the code of code objects and primitives is
  // stepped over and left out.
  explicit ObjectTextBuilder(const Listing& listing, bool code_lines = true)
      : listing_(listing), code_lines_(code_lines) {}
  size_t begin(const ObjectHead& head) override;
  void ended(size_t, int32_t) override {}
  void part(const ObjectPart& part) override;
  int32_t instruction(int32_t address) override;
  void stop(const char* message) override;
  bool lists_primitive_code() const override { return code_lines_; }

  const std::string& text() const { return text_; }
  // The lines of text(); a last one without its line end counts too.
  std::vector<TextLine> lines() const;
  // Every line's parts, in the order of the text.
  const std::vector<TextPart>& parts() const { return parts_; }
  // The code lines' operands that stand for something, in the order of the
  // text.
  const std::vector<OperandLink>& operand_links() const { return links_; }
  // Address of each line that begins with one, in the order of the lines.
  const std::vector<std::pair<size_t, int32_t>>& line_addresses() const { return addresses_; }

 private:
  void line_address(int32_t address);
  void add_part(size_t start, size_t length, TextStyle style, int32_t target = -1) {
    parts_.push_back({start, length, style, target});
  }
  // The comment lines appended from start on, each a part.
  void comment_parts(size_t start);
  const Listing listing_;
  bool code_lines_;
  std::string text_;
  std::vector<std::pair<size_t, int32_t>> addresses_;  // (line start, address)
  std::vector<TextPart> parts_;
  std::vector<OperandLink> links_;
  std::vector<size_t> code_starts_;     // where each code line begins
  std::vector<StyledPart> code_parts_;  // a code line's, reused
};

// Keeps nothing: for the end of an object alone.
class ObjectEndFinder final : public ObjectSink {
 public:
  explicit ObjectEndFinder(const Listing& listing) : listing_(listing) {}
  size_t begin(const ObjectHead&) override { return 0; }
  void ended(size_t, int32_t) override {}
  void part(const ObjectPart&) override {}
  int32_t instruction(int32_t address) override { return instruction_end(listing_, address); }
  void stop(const char*) override {}

 private:
  const Listing listing_;
};
