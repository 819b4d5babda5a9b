// Small text helpers shared by the commands.
#pragma once

// The plural ending of a French count: none for 0 and 1 ("0 pointeur",
// "1 entrée"), "s" from 2 on.
inline const char* plural_s(long count) { return count >= -1 && count <= 1 ? "" : "s"; }
