#pragma once
// Reading and writing the text values of design dictionaries and level nodes (string keys to string values).
// A missing key takes the caller's default, and so does a value that is not a number where one is read, or whose
// number does not fit the type: outside input never turns into an overflowed or not-a-number value here.

class KaDictionary;
class KaString;

namespace design {

// Borrowed; null when the key is missing or its value is not a string.
KaString* text(const KaDictionary* d, const char* key);
// The leading decimal number of the value (leading space skipped), else the default.
float number(const KaDictionary* d, const char* key, float fallback);
int integer(const KaDictionary* d, const char* key, int fallback);
// Only the word "true" is true; any other text is false; a missing key is the default.
bool flag(const KaDictionary* d, const char* key, bool fallback);
// Whether the value is exactly this text.
bool is(const KaDictionary* d, const char* key, const char* value);

void setText(KaDictionary* d, const char* key, const char* value);
void setText(KaDictionary* d, const char* key, KaString* value);
// Written with the engine's "%1" form of a float.
void setNumber(KaDictionary* d, const char* key, float value);

// The same readings of a text value, for attributes already in hand.
float numberOf(const KaString* value, float fallback);
int integerOf(const KaString* value, int fallback);

} // namespace design
