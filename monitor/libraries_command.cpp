// The B command: the libraries of the image, or the commands of one.
#include "monitor/libraries_command.h"

#include <string>

#include "libraries/libraries.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/pager.h"
#include "platform/text.h"
#include "rom/rom.h"

namespace {

// Lists the libraries of the image, or one library and its commands, from the index that the
// workspace gives. The argument picks the path: none walks the whole index, a number is parsed,
// range-checked and looked up before anything is listed. Both paths share the line printer, which
// writes either text or a JSON record according to the output mode.
const char MSG_LIBRARY_COUNT[] = N_("Bibliothèques : %d\n");
const char MSG_COMMAND_COUNT[] = N_("%d commande%s\n");
const char MSG_UNKNOWN_LIBRARY[] = N_("Bibliothèque %s inconnue\n");
const char MSG_NOT_A_LIBRARY_NUMBER[] = N_("Erreur: %s n'est pas un numéro de bibliothèque (000 à FFF)\n");

// A negative address means the library has no such part; 0 is a real address and is written as
// one.
void address_or_null(JsonLine& record, const char* name, int32_t address) {
  if (address >= 0)
    record.address(name, address);
  else
    record.null(name);
}

// number, address, count of commands, title: one line.
void library_line(const Library& library) {
  if (json_output()) {
    JsonLine record("library");
    record.text("number", hex_text(library.number, 3))
        .address("address", library.address)
        .flag("object", library.is_object)
        .text("title", library.title)
        .number("commands", static_cast<long long>(library.commands.size()));
    address_or_null(record, "hash", library.hash);
    address_or_null(record, "links", library.links);
    address_or_null(record, "messages", library.messages);
    address_or_null(record, "config", library.config);
    record.print();
    return;
  }
  // A built-in library has no title: "(ROM)" stands in its place.
  const std::string title = library.is_object ? library.title : "(ROM)";
  // The separating space goes with the title, so an object library with an empty title leaves no
  // trailing blank.
  print_text("%03X %05lX %5zu%s%s\n", static_cast<unsigned>(library.number), static_cast<long>(library.address),
             library.commands.size(), title.empty() ? "" : " ", title.c_str());
}

}  // namespace

void libraries_command(const Workspace& workspace, const char* rest) {
  const LibraryIndex& index = workspace_libraries(workspace);
  const std::string word(next_word(rest));
  const bool paged = console_is_interactive();
  Pager pager = start_listing(true);
  if (word.empty()) {
    int count = 0;
    for (const Library& library : index.libraries()) {
      // When the pager stops the listing, the command ends at once and the total is not printed.
      if (paged && !pager_next_line(pager)) return;
      library_line(library);
      ++count;
    }
    if (!json_output()) print_message(MSG_LIBRARY_COUNT, count);
    return;
  }
  size_t used = 0;
  unsigned long number = 0;
  try {
    // Fails by exception when there is no leading digit or the value overflows. A partial read
    // passes: "12G" gives 0x12 with used = 2, which the comparison with the word's length of 3
    // then refuses.
    number = std::stoul(word, &used, 16);
  } catch (...) {
    used = 0;
  }
  if (used != word.size() || number > 0xFFF) {
    print_failure(MSG_NOT_A_LIBRARY_NUMBER, control_chars_escaped(word).c_str());
    return;
  }
  const Library* library = index.find(static_cast<int32_t>(number));
  if (library == nullptr) {
    // The number is shown in the three digits of the listing, whatever was typed: 7A comes back as
    // 07A.
    print_failure(MSG_UNKNOWN_LIBRARY, hex_text(static_cast<uint32_t>(number), 3).c_str());
    return;
  }
  library_line(*library);
  int count = 0;
  for (const LibraryCommand& command : library->commands) {
    if (paged && !pager_next_line(pager)) return;
    if (json_output()) {
      JsonLine record("command");
      record.text("library", hex_text(library->number, 3))
          .text("number", hex_text(command.number, 3))
          .address("address", command.address);
      // A command without a name keeps the field, as null, so that the records all have the same
      // fields.
      if (command.name.empty())
        record.null("name");
      else
        record.text("name", command.name);
      record.print();
    } else {
      const std::string name = command.name.empty() ? "" : std::string(" ") + LIBRARY_MARK + command.name;
      print_text("  %03X %05lX%s\n", static_cast<unsigned>(command.number), static_cast<long>(command.address),
                 name.c_str());
    }
    ++count;
  }
  // The total is text only, since the JSON output holds nothing but records; 1 gives "1 commande",
  // 2 gives "2 commandes".
  if (!json_output()) print_message(MSG_COMMAND_COUNT, count, plural_s(count));
}
