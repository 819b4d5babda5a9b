// The object kinds: one row per fixed prolog, read by the display (what a
// line shows, what a pointer to the kind shows, what a record calls it), by
// the sizes and by the flow's walk of the objects (how far an object
// reaches, and whether the walk enters it). A new kind is one row here.
#pragma once

#include <cstdint>

#include "objects/prologs.h"

struct DisplayState;

// How an object's end follows from its fields.
enum class ObjectShape : uint8_t {
  FIXED,     // the prolog fixes the size (ObjectKind::size)
  SIZED,     // a length field after the prolog counts itself and the body
  SEQUENCE,  // objects and pointers up to the end marker
  NAMED,     // a count of characters after the prolog, then the characters
  TAGGED,    // a name as NAMED, then the object it tags
  DIRECTORY, // a chain of entries by offsets: no field gives the end
};

struct ObjectKind {
  int32_t prolog;
  ObjectShape shape;
  // FIXED: the object's size in nibbles.
  int32_t size;
  // Whether the flow's walk of the objects enters one as an object.
  bool walked;
  // The display: shows the object at the address given (the columns are
  // already shown) and returns the address after it.
  int32_t (*show)(DisplayState&, int32_t);
  // What a pointer to an object of this kind shows after its arrow; nullptr
  // for the kinds shown whole there (no composite is ever expanded).
  const char* pointer_text;
  // What the records of --json call the kind.
  const char* record_name;
};

// The rows, 0 to object_kind_count() - 1, in the order the display has
// always tested the prologs.
int object_kind_count();
const ObjectKind& object_kind_row(int k);

// The kind of the prolog, or nullptr when the prolog is none of the fixed
// ones (a pointer, a primitive's code, data).
const ObjectKind* object_kind(int32_t prolog);

// The size of an object of a FIXED kind, else 0.
inline int32_t fixed_object_size(int32_t prolog) {
  const ObjectKind* kind = object_kind(prolog);
  return kind != nullptr && kind->shape == ObjectShape::FIXED ? kind->size : 0;
}
