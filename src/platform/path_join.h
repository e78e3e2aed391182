// Bounded path composition. Paths inside the program use "/"; a folder name
// written with "\" (as stored by older files) is turned into "/".
#pragma once

#include <cstddef>

constexpr size_t kPathMax = 512;

// out = dir + "/" + name (no doubled separator). Returns false and leaves out
// empty when the result would not fit into outSize bytes with its terminator.
bool PathJoin(char* out, size_t outSize, const char* dir, const char* name);

// Turns every "\" of a path into "/" in place.
void NormalizeSlashes(char* path);
