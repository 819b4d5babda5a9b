// The language of the messages. Every message is written in French where
// it is defined, marked with N_ so that xgettext finds it, and translated
// where it is printed (print_failure, print_info, print_message,
// write_message, the hint of a key wait): through gettext and the English
// catalog when the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) or --lang
// asks for English. Under the C locale, or wherever no catalog fits, the
// messages are the French texts themselves. Listing lines are never looked
// up.
#pragma once

#include <string>

#define N_(text) text

// Takes the language from the locale and binds the catalog: the folder
// named by ZARNIK_LOCALEDIR when set, else share/locale beside the
// program's bin folder (wherever it was installed).
void messages_init();

// The language asked for on the command line, "en" or "fr", over the
// locale's; false, with nothing changed, for any other word.
bool set_message_language(const char* language);

// A message in the language of the session.
const char* message_text(const char* text) __attribute__((format_arg(1)));

// A message in the language of the session, formatted.
std::string message_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Whether the messages are English (which decides the plural endings).
bool messages_in_english();
