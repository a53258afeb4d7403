#pragma once
// The current context's GL extensions, read once and kept. Main (GL) thread.

namespace GLExtensions {

bool has(const char* name);
// Makes the renderer behave as on a context without the extension (tests of the fallback paths).
void setHidden(const char* name, bool hidden);
// Reads the list again at the next question (a new context).
void forget();

} // namespace GLExtensions
